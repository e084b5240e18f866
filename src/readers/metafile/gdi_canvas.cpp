/*
 * Carries the GDI device context that metafile records change (pen, brush, font, palette, mapping,
 * world transform, clip, current position, path bracket) and turns each drawing call into QPainter
 * work. Logical coordinates pass through logicalToDevice into device units, and m_deviceToPainter
 * then places those within the target on the caller's painter. The constructor saves the painter
 * twice. applyClip restores and re-saves the inner level whenever the clip is dirty, so drawing
 * methods call it before setting a transform. Between beginPath and the fill or stroke calls,
 * shapes gather in m_path in device units instead of being drawn.
 */
#include "readers/metafile/gdi_canvas.h"

#include "painting/text_guard.h"
#include "readers/metafile/dib.h"
#include "readers/picture/bmp_decoder.h"
#include "readers/picture/byte_cursor.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillary::readers::metafile {

namespace {

// [MS-WMF] 2.1.1 enumerations, shared by EMF.
constexpr quint32 kPsNull = 5;
constexpr quint32 kBsSolid = 0, kBsNull = 1, kBsHatched = 2;
constexpr int kOpaque = 2;
constexpr int kWinding = 2;
constexpr int kR2Black = 1, kR2NotCopyPen = 4, kR2Nop = 11, kR2White = 16;
constexpr quint32 kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24;
constexpr quint32 kEtoOpaque = 2, kEtoClipped = 4;
constexpr int kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5;
constexpr quint32 kStockObject = 0x80000000u;

// Non-finite values become 0, and the rest are held within ±kMaxCoordinate, so a mapped point
// never reaches the painter as NaN or infinity; for example 1e300 becomes kMaxCoordinate.
double clampCoordinate(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

// Rejects a transform with any entry that is non-finite or larger than 1e12 in size; callers then
// keep the old transform, fall back to identity or skip the draw.
bool finite(const QTransform &t)
{
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) {
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    }
    return true;
}

// Negates each channel and drops alpha, since the three-argument QColor is opaque; for example
// (255, 128, 0) becomes (0, 127, 255). Used for the NOTCOPYPEN mix mode.
QColor inverted(const QColor &colour)
{
    return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
}

// Hatch numbers 0 to 5 map to Qt patterns; any other number falls back to a solid fill in the
// brush colour.
Qt::BrushStyle hatchStyle(quint32 hatch)
{
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// The parametric angle, in degrees, of where the line from the centre of
// `box` towards `point` meets the ellipse: GDI's arcs start and end there.
double ellipseAngle(const QRectF &box, QPointF point)
{
    // The y difference is negated because device y grows downwards while the angle runs
    // counter-clockwise. Dividing by the half-width and half-height makes the angle parametric:
    // for a 200×100 box centred at the origin, the point (100, -50) gives atan2(1, 1) = 45
    // degrees, not the ray's own 26.6. arcPath checks for a zero-size box before calling this.
    const QPointF c = box.center();
    return qRadiansToDegrees(
        std::atan2(-(point.y() - c.y()) / (box.height() / 2), (point.x() - c.x()) / (box.width() / 2)));
}

} // namespace

GdiCanvas::GdiCanvas(QPainter &painter, const QRectF &deviceFrame, const QRectF &target, const PlayOptions &options,
                     double devicePixelsPerMm)
    : m_painter(painter), m_frame(deviceFrame), m_options(options), m_pixelsPerMm(devicePixelsPerMm)
{
    // Moves the frame's top-left to the origin, scales by target size over frame size, then moves
    // to the target's top-left. For example, frame (100, 100, 200×100) and target (0, 0, 400×200)
    // take device point (150, 150) to (50, 50) and then to (100, 100).
    const QTransform frameToTarget =
        QTransform::fromTranslate(-deviceFrame.left(), -deviceFrame.top())
        * QTransform::fromScale(target.width() / deviceFrame.width(), target.height() / deviceFrame.height())
        * QTransform::fromTranslate(target.left(), target.top());
    // Composed with the painter's world transform as it is now, so the later setTransform calls,
    // which replace the world transform, still land in the caller's coordinates.
    m_deviceToPainter = frameToTarget * painter.worldTransform();
    // One level keeps the caller's state; the inner one is reset for each
    // change of the clip.
    m_painter.save();
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

GdiCanvas::~GdiCanvas()
{
    // The two restores match the constructor's two saves; applyClip pairs each restore with a
    // save, so the count stays balanced.
    m_painter.restore();
    m_painter.restore();
}

// ---------------------------------------------------------------------------
// Objects

void GdiCanvas::addObject(GdiObject object)
{
    // A freed slot is taken before a new index. Once kMaxObjects indices have been handed out and
    // none is free, the play stops.
    int slot;
    if (!m_freedSlots.empty()) {
        slot = *m_freedSlots.begin();
        m_freedSlots.erase(m_freedSlots.begin());
    } else if (m_nextUnusedSlot < kMaxObjects) {
        slot = m_nextUnusedSlot++;
    } else {
        throw LimitReached{"object table"};
    }
    m_objects[quint32(slot)] = std::move(object);
}

void GdiCanvas::setObject(quint32 index, GdiObject object)
{
    // Indices at or beyond kMaxObjects are ignored. An object already at the index is replaced.
    // The slot counter and the free list are left untouched.
    if (index < quint32(kMaxObjects))
        m_objects[index] = std::move(object);
}

const GdiObject *GdiCanvas::object(quint32 index) const
{
    const auto it = m_objects.find(index);
    // Null when nothing is stored at the index, for example after deleteObject or for a number
    // never set.
    return it == m_objects.end() ? nullptr : &it->second;
}

void GdiCanvas::deleteObject(quint32 index)
{
    // Only indices below the addObject counter go back to the free list. An index stored by
    // setObject above the counter is erased but is not handed out again until the counter reaches
    // it.
    if (m_objects.erase(index) && int(index) < m_nextUnusedSlot)
        m_freedSlots.insert(int(index));
}

void GdiCanvas::selectObject(quint32 index)
{
    // The high bit marks a stock object: its low bits pick a built-in brush, pen, font or palette
    // without touching the object table. Any number not listed changes nothing.
    if (index & kStockObject) {
        // [MS-EMF] 2.1.31 StockObject.
        switch (index & ~kStockObject) {
        case 0: m_dc.brush = GdiBrush{kBsSolid, Qt::white, 0, {}}; break;
        case 1: m_dc.brush = GdiBrush{kBsSolid, QColor(0xC0, 0xC0, 0xC0), 0, {}}; break;
        case 2: m_dc.brush = GdiBrush{kBsSolid, QColor(0x80, 0x80, 0x80), 0, {}}; break;
        case 3: m_dc.brush = GdiBrush{kBsSolid, QColor(0x40, 0x40, 0x40), 0, {}}; break;
        case 4: m_dc.brush = GdiBrush{kBsSolid, Qt::black, 0, {}}; break;
        case 5: m_dc.brush = GdiBrush{kBsNull, Qt::black, 0, {}}; break;
        case 6: m_dc.pen = GdiPen{0, 0, Qt::white}; break;
        case 7: m_dc.pen = GdiPen{0, 0, Qt::black}; break;
        case 8: m_dc.pen = GdiPen{kPsNull, 0, Qt::black}; break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        // All the font stock objects reset the DC to a default GdiFont.
        case 17: m_dc.font = GdiFont{}; break;
        case 15: m_dc.palette = GdiPalette{}; break;
        case 18: m_dc.brush = GdiBrush{kBsSolid, Qt::white, 0, {}}; break;
        case 19: m_dc.pen = GdiPen{0, 0, Qt::black}; break;
        default: break;
        }
        return;
    }
    // An index with no object leaves the DC as it was.
    const GdiObject *selected = object(index);
    if (!selected)
        return;
    // The object is copied into the DC, so deleting or replacing it later does not change what is
    // selected.
    if (const auto *pen = std::get_if<GdiPen>(selected))
        m_dc.pen = *pen;
    else if (const auto *brush = std::get_if<GdiBrush>(selected))
        m_dc.brush = *brush;
    else if (const auto *font = std::get_if<GdiFont>(selected))
        m_dc.font = *font;
    else if (const auto *palette = std::get_if<GdiPalette>(selected))
        m_dc.palette = *palette;
    else if (const auto *region = std::get_if<GdiRegion>(selected))
        selectClipRegion(region, kRgnCopy); // WMF: selecting a region sets the clip
}

// ---------------------------------------------------------------------------
// State

void GdiCanvas::saveDc()
{
    // Each save copies the whole DC, clip included; the cap bounds that memory and stops the play
    // when it is reached.
    if (m_saved.size() >= size_t(kMaxSavedStates))
        throw LimitReached{"saved states"};
    m_saved.push_back(m_dc);
}

void GdiCanvas::restoreDc(int which)
{
    // A negative number counts back from the last save, a positive one
    // names a save from the first (1).
    qsizetype keep;
    // With three saves, -1 gives keep 2: the third save is restored and dropped. 2 gives keep 1:
    // the second save is restored, and the second and third are dropped.
    if (which < 0)
        keep = qsizetype(m_saved.size()) + which;
    else
        keep = which - 1;
    // Zero or an out-of-range number leaves both the DC and the stack unchanged.
    if (which == 0 || keep < 0 || keep >= qsizetype(m_saved.size()))
        return;
    m_dc = m_saved[size_t(keep)];
    m_saved.resize(size_t(keep));
    // The restored DC may carry a different clip, so the painter's clip is rebuilt before the next
    // draw.
    m_clipDirty = true;
}

void GdiCanvas::setWindowExt(QSizeF extent)
{
    // GDI refuses a zero extent.
    if (extent.width() != 0 && extent.height() != 0)
        m_dc.windowExt = extent;
}

void GdiCanvas::setViewportExt(QSizeF extent)
{
    if (extent.width() != 0 && extent.height() != 0)
        m_dc.viewportExt = extent;
}

void GdiCanvas::scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom)
{
    // For example, an extent of 1000×500 scaled by 1/2 and 3/1 becomes 500×1500. A product of zero
    // is then refused by setWindowExt.
    if (xDenom != 0 && yDenom != 0)
        setWindowExt(QSizeF(m_dc.windowExt.width() * xNum / xDenom, m_dc.windowExt.height() * yNum / yDenom));
}

void GdiCanvas::scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom)
{
    if (xDenom != 0 && yDenom != 0)
        setViewportExt(QSizeF(m_dc.viewportExt.width() * xNum / xDenom, m_dc.viewportExt.height() * yNum / yDenom));
}

void GdiCanvas::setWorldTransform(const QTransform &transform)
{
    // GDI refuses a transform that cannot be inverted.
    if (finite(transform) && transform.determinant() != 0)
        m_dc.world = transform;
}

void GdiCanvas::modifyWorldTransform(const QTransform &transform, quint32 mode)
{
    // [MS-EMF] 2.1.24 ModifyWorldTransformMode.
    switch (mode) {
    // Mode 1 resets to identity without any check. Mode 2 applies the new transform before the
    // current one (Qt multiplies row vectors left to right). Mode 3 applies it after the current
    // one. Mode 4 replaces it. A product that is singular or too large leaves the old transform.
    case 1: m_dc.world = QTransform(); break;
    case 2: setWorldTransform(transform * m_dc.world); break;
    case 3: setWorldTransform(m_dc.world * transform); break;
    case 4: setWorldTransform(transform); break;
    default: break;
    }
}

QTransform GdiCanvas::logicalToDevice() const
{
    // [MS-EMF] 2.1.21 MapMode: the metric modes have y upwards.
    double sx = 1, sy = 1;
    switch (m_dc.mapMode) {
    // sx is device units per logical unit. For example, MM_LOMETRIC at 4 pixels per mm gives 0.1 ×
    // 4 = 0.4, and sy is -0.4.
    case 2: sx = 0.1 * m_pixelsPerMm, sy = -sx; break;         // MM_LOMETRIC
    case 3: sx = 0.01 * m_pixelsPerMm, sy = -sx; break;        // MM_HIMETRIC
    case 4: sx = 0.254 * m_pixelsPerMm, sy = -sx; break;       // MM_LOENGLISH
    case 5: sx = 0.0254 * m_pixelsPerMm, sy = -sx; break;      // MM_HIENGLISH
    case 6: sx = 25.4 / 1440 * m_pixelsPerMm, sy = -sx; break; // MM_TWIPS
    case 7:                                                    // MM_ISOTROPIC
    case 8:                                                    // MM_ANISOTROPIC
        sx = m_dc.viewportExt.width() / m_dc.windowExt.width();
        sy = m_dc.viewportExt.height() / m_dc.windowExt.height();
        // Isotropic: both axes take the smaller magnitude and keep their own signs, so sx 2 and sy
        // -0.5 become 0.5 and -0.5.
        if (m_dc.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default: break; // MM_TEXT
    }
    // The page mapping puts the window origin on the viewport origin: device = viewportOrg +
    // (logical − windowOrg) × scale.
    const QTransform page(sx, 0, 0, sy, m_dc.viewportOrg.x() - m_dc.windowOrg.x() * sx,
                          m_dc.viewportOrg.y() - m_dc.windowOrg.y() * sy);
    // The world transform applies first, then the page mapping. A non-finite result maps as
    // identity, so no NaN can spread into coordinates.
    const QTransform whole = m_dc.world * page;
    return finite(whole) ? whole : QTransform();
}

QPointF GdiCanvas::toDevice(QPointF logical) const
{
    // Each coordinate is clamped on its own, so a far point lands on the edge of the allowed range
    // instead of vanishing.
    const QPointF p = logicalToDevice().map(logical);
    return QPointF(clampCoordinate(p.x()), clampCoordinate(p.y()));
}

QPainterPath GdiCanvas::toDevice(const QPainterPath &logical) const
{
    QPainterPath device = logicalToDevice().map(logical);
    const QRectF bounds = device.controlPointRect();
    // Unlike a point, a path is dropped whole when any control point is non-finite or beyond
    // ±kMaxCoordinate. The callers then see an empty path and draw nothing.
    if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.right()) || !std::isfinite(bounds.top())
        || !std::isfinite(bounds.bottom()) || std::abs(bounds.left()) > kMaxCoordinate
        || std::abs(bounds.right()) > kMaxCoordinate || std::abs(bounds.top()) > kMaxCoordinate
        || std::abs(bounds.bottom()) > kMaxCoordinate)
        return {};
    return device;
}

double GdiCanvas::deviceScale() const
{
    const QTransform m = logicalToDevice();
    // One scale for both axes, the square root of the area factor: axis scales of 2 and 8 give 4.
    // It sizes pen and frame widths.
    return std::sqrt(std::abs(m.determinant()));
}

// ---------------------------------------------------------------------------
// Clipping

void GdiCanvas::applyClip()
{
    // Rebuilding costs a painter restore and save, so it runs only after the clip or a restored DC
    // changed it.
    if (!m_clipDirty)
        return;
    // Restoring the inner level drops the old clip and transform. The fresh save gives the next
    // rebuild and the destructor a level to return to.
    m_painter.restore();
    m_painter.save();
    m_painter.setTransform(m_deviceToPainter);
    QPainterPath area;
    // The clip is always bounded by the device frame, so nothing is drawn outside the picture even
    // with no clip set.
    area.addRect(m_frame);
    if (m_dc.clip)
        area = area.intersected(*m_dc.clip);
    // IntersectClip keeps any clip the caller had set before the canvas was made.
    m_painter.setClipPath(area, Qt::IntersectClip);
    m_clipDirty = false;
}

void GdiCanvas::combineClip(const QPainterPath &area, int mode)
{
    // With no clip yet, the whole frame stands for the drawable area, so OR, XOR and DIFF have a
    // finite area to work on.
    QPainterPath current;
    if (m_dc.clip) {
        current = *m_dc.clip;
    } else {
        current.addRect(m_frame);
    }
    switch (mode) {
    case kRgnAnd: setClip(current.intersected(area)); break;
    case kRgnOr: setClip(current.united(area)); break;
    // XOR is the union less the overlap.
    case kRgnXor: setClip(current.united(area).subtracted(current.intersected(area))); break;
    case kRgnDiff: setClip(current.subtracted(area)); break;
    case kRgnCopy: setClip(area); break;
    default: break;
    }
}

void GdiCanvas::intersectClipRect(const QRectF &rect)
{
    QPainterPath area;
    area.addRect(rect.normalized());
    // The rectangle is in logical units. If mapping puts it out of range, it becomes an empty
    // path: an AND then leaves an empty clip, and a DIFF leaves the clip as it was.
    combineClip(toDevice(area), kRgnAnd);
}

void GdiCanvas::excludeClipRect(const QRectF &rect)
{
    QPainterPath area;
    area.addRect(rect.normalized());
    combineClip(toDevice(area), kRgnDiff);
}

void GdiCanvas::selectClipRegion(const GdiRegion *region, int mode)
{
    if (!region) {
        // No region with RGN_COPY: back to the whole picture.
        if (mode == kRgnCopy)
            setClip(std::nullopt);
        return;
    }
    // Regions already in device units are used as they are; the others are mapped with the mapping
    // in force when selected.
    combineClip(region->logicalUnits ? toDevice(region->area) : region->area, mode);
}

void GdiCanvas::selectClipPath(int mode)
{
    // The gathered path is already in device units, so it combines directly. It is then cleared,
    // so a later fill or stroke finds no path.
    combineClip(m_path, mode);
    m_path = QPainterPath();
}

void GdiCanvas::offsetClip(QPointF offset)
{
    if (!m_dc.clip)
        return;
    const QTransform m = logicalToDevice();
    // Mapping both the offset and the origin and subtracting removes the translation, leaving only
    // scale and rotation. For example, MM_LOMETRIC at 4 pixels per mm turns an offset of (10, 10)
    // into (4, -4).
    const QPointF shift = m.map(offset) - m.map(QPointF(0, 0));
    setClip(m_dc.clip->translated(clampCoordinate(shift.x()), clampCoordinate(shift.y())));
}

// ---------------------------------------------------------------------------
// Pens, brushes and shapes

QPen GdiCanvas::devicePen() const
{
    const GdiPen &pen = m_dc.pen;
    // The low four bits hold the line style. A null pen or the NOP mix mode draws no outline.
    if ((pen.style & 0x0F) == kPsNull || m_dc.rop2 == kR2Nop)
        return Qt::NoPen;
    QColor colour = pen.colour;
    // Mix modes that ignore the pen colour become fixed black or white, and NOTCOPYPEN inverts it.
    // Every other mix mode draws the pen colour as it is.
    if (m_dc.rop2 == kR2Black)
        colour = Qt::black;
    else if (m_dc.rop2 == kR2White)
        colour = Qt::white;
    else if (m_dc.rop2 == kR2NotCopyPen)
        colour = inverted(colour);
    // Below one device unit a pen is GDI's one-pixel cosmetic pen.
    double width = pen.width * deviceScale();
    // Widths under one device unit, and non-finite ones, become 0, which QPen draws as a cosmetic
    // line. For example, a width of 3 at a scale of 0.25 gives 0.75, which becomes 0.
    if (width < 1 || !std::isfinite(width))
        width = 0;
    QPen result(colour, std::min(width, kMaxCoordinate));
    // Styles not listed, including 0, stay solid.
    switch (pen.style & 0x0F) {
    case 1: result.setStyle(Qt::DashLine); break;
    case 2:
    case 8: result.setStyle(Qt::DotLine); break;
    case 3: result.setStyle(Qt::DashDotLine); break;
    case 4: result.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    // Bits 0x0F00 choose the cap and bits 0xF000 the join; zero in either gives round.
    switch (pen.style & 0x0F00) {
    case 0x100: result.setCapStyle(Qt::SquareCap); break;
    case 0x200: result.setCapStyle(Qt::FlatCap); break;
    default: result.setCapStyle(Qt::RoundCap); break;
    }
    switch (pen.style & 0xF000) {
    case 0x1000: result.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: result.setJoinStyle(Qt::MiterJoin); break;
    default: result.setJoinStyle(Qt::RoundJoin); break;
    }
    return result;
}

QBrush GdiCanvas::deviceBrush(const GdiBrush &brush) const
{
    // Under the NOP mix mode no brush draws, whatever its style.
    if (m_dc.rop2 == kR2Nop)
        return Qt::NoBrush;
    switch (brush.style) {
    case kBsSolid: return QBrush(brush.colour);
    case kBsNull: return Qt::NoBrush;
    case kBsHatched: return QBrush(brush.colour, hatchStyle(brush.hatch));
    // Any other style uses its pattern image when one was decoded, or else the plain colour.
    default: return brush.pattern.isNull() ? QBrush(brush.colour) : QBrush(brush.pattern);
    }
}

void GdiCanvas::drawDevicePath(const QPainterPath &device, bool fill, bool stroke)
{
    if (device.isEmpty())
        return;
    applyClip();
    m_painter.setTransform(m_deviceToPainter);
    QPainterPath path = device;
    // The fill rule is read when drawing, so a path gathered earlier takes the fill mode current
    // when it is filled.
    path.setFillRule(m_dc.polyFillMode == kWinding ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill) {
        const QBrush brush = deviceBrush(m_dc.brush);
        if (brush.style() != Qt::NoBrush) {
            // In opaque background mode, the gaps between hatch lines are first filled with the
            // background colour.
            if (m_dc.brush.style == kBsHatched && m_dc.bkMode == kOpaque)
                m_painter.fillPath(path, m_dc.bkColour);
            m_painter.fillPath(path, brush);
        }
    }
    // The stroke comes after the fill, so the outline lies on top.
    if (stroke) {
        const QPen pen = devicePen();
        if (pen.style() != Qt::NoPen)
            m_painter.strokePath(path, pen);
    }
}

void GdiCanvas::draw(const QPainterPath &logical, bool fill, bool stroke, bool closeFigures)
{
    QPainterPath device = toDevice(logical);
    // Inside a path bracket nothing is painted: the mapped shape is appended, and the play stops
    // once the element count would pass kMaxPathElements. closeFigures closes the last figure
    // added.
    if (m_inPath) {
        if (m_path.elementCount() + device.elementCount() > kMaxPathElements)
            throw LimitReached{"path"};
        m_path.addPath(device);
        if (closeFigures)
            m_path.closeSubpath();
        return;
    }
    drawDevicePath(device, fill, stroke);
}

void GdiCanvas::moveTo(QPointF point)
{
    // The position is kept in logical units. Inside a bracket, a new figure starts at the mapped
    // point.
    m_dc.position = point;
    if (m_inPath)
        m_path.moveTo(toDevice(point));
}

void GdiCanvas::lineTo(QPointF point)
{
    // A line is a one-point polylineTo from the current position.
    polylineTo(QPolygonF{point});
}

void GdiCanvas::polyline(const QPolygonF &points)
{
    // Fewer than two points draws nothing.
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(points);
    draw(path, false, true, false);
}

void GdiCanvas::polylineTo(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    if (m_inPath) {
        if (m_path.elementCount() + points.size() > kMaxPathElements)
            throw LimitReached{"path"};
        // An empty gathered path first gets the current position, so the first segment has a
        // start.
        if (m_path.elementCount() == 0)
            m_path.moveTo(toDevice(m_dc.position));
        for (const QPointF &p : points)
            m_path.lineTo(toDevice(p));
    } else {
        // Outside a bracket, the current position is put in front, so the drawn line starts there.
        QPolygonF line;
        line.reserve(points.size() + 1);
        line.append(m_dc.position);
        line.append(points);
        QPainterPath path;
        path.addPolygon(line);
        drawDevicePath(toDevice(path), false, true);
    }
    // The current position ends at the last point, in logical units.
    m_dc.position = points.back();
}

void GdiCanvas::polygon(const QPolygonF &points)
{
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(points);
    // Closed, so the outline returns to the first point; the shape is filled with the brush and
    // stroked with the pen.
    path.closeSubpath();
    draw(path, true, true, true);
}

void GdiCanvas::polyPolygon(const std::vector<QPolygonF> &polygons)
{
    QPainterPath path;
    for (const QPolygonF &points : polygons) {
        // Polygons under two points are skipped. The rest become closed figures of one path, so
        // the fill rule works across them; for example, an inner polygon can cut a hole.
        if (points.size() < 2)
            continue;
        path.addPolygon(points);
        path.closeSubpath();
    }
    draw(path, true, true, true);
}

void GdiCanvas::polyPolyline(const std::vector<QPolygonF> &polylines)
{
    QPainterPath path;
    for (const QPolygonF &points : polylines) {
        if (points.size() >= 2)
            path.addPolygon(points);
    }
    draw(path, false, true, false);
}

void GdiCanvas::polyBezier(const QPolygonF &points, bool fromCurrentPosition)
{
    QPainterPath path;
    // Without the current position, the first point is the start and each following three points
    // make one cubic (two control points and an end). Leftovers are dropped: 7 points give two
    // curves, while 6 give one curve and drop the last two.
    qsizetype i = 0;
    if (fromCurrentPosition) {
        path.moveTo(m_dc.position);
    } else {
        if (points.isEmpty())
            return;
        path.moveTo(points[0]);
        i = 1;
    }
    for (; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrentPosition) {
        // The current position moves to the end of the last whole curve.
        m_dc.position = path.currentPosition();
        if (m_inPath) {
            // The curve goes on the current figure.
            QPainterPath device = toDevice(path);
            if (m_path.elementCount() + device.elementCount() > kMaxPathElements)
                throw LimitReached{"path"};
            if (m_path.elementCount() == 0)
                m_path.moveTo(toDevice(points.isEmpty() ? m_dc.position : path.elementAt(0)));
            // Element 0 of the mapped curve is its start, which is skipped so the curve continues
            // the current figure. A curve element and its two data elements are re-added as one
            // cubic.
            for (int e = 1; e < device.elementCount(); ++e) {
                const QPainterPath::Element el = device.elementAt(e);
                if (el.type == QPainterPath::CurveToElement && e + 2 < device.elementCount()) {
                    m_path.cubicTo(el, device.elementAt(e + 1), device.elementAt(e + 2));
                    e += 2;
                } else {
                    m_path.lineTo(el);
                }
            }
            return;
        }
    }
    // Outside a bracket, or when not starting at the current position, the curves are only
    // stroked.
    draw(path, false, true, false);
}

void GdiCanvas::polyDraw(const QPolygonF &points, const std::vector<quint8> &types)
{
    // [MS-EMF] 2.1.26 Point enumeration: PT_CLOSEFIGURE 1, PT_LINETO 2,
    // PT_BEZIERTO 4, PT_MOVETO 6.
    QPainterPath path;
    path.moveTo(m_dc.position);
    for (qsizetype i = 0; i < points.size() && size_t(i) < types.size(); ++i) {
        // The low bit is the close flag; masking it off leaves the point kind. Any kind other than
        // a move, or a Bézier with two points after it, becomes a line, so a cut-short Bézier run
        // ends as lines.
        const quint8 type = types[size_t(i)] & ~1;
        if (type == 6) {
            path.moveTo(points[i]);
        } else if (type == 4 && i + 2 < points.size()) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            path.lineTo(points[i]);
        }
        // After a Bézier, i names its third point, so that point's close flag is the one read.
        if (types[size_t(i)] & 1)
            path.closeSubpath();
    }
    m_dc.position = path.currentPosition();
    draw(path, false, true, false);
}

void GdiCanvas::rectangle(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect.normalized());
    draw(path, true, true, true);
}

void GdiCanvas::roundRect(const QRectF &rect, QSizeF corner)
{
    QPainterPath path;
    // The corner size is the corner ellipse's full width and height, while Qt takes radii, so they
    // are halved: 20×10 gives radii 10 and 5.
    path.addRoundedRect(rect.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    draw(path, true, true, true);
}

void GdiCanvas::ellipse(const QRectF &rect)
{
    QPainterPath path;
    path.addEllipse(rect.normalized());
    draw(path, true, true, true);
}

QPainterPath GdiCanvas::arcPath(ArcKind kind, const QRectF &box, QPointF start, QPointF end) const
{
    const QRectF rect = box.normalized();
    QPainterPath path;
    // A box with no width or no height draws nothing.
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    const double from = ellipseAngle(rect, start);
    const double to = ellipseAngle(rect, end);
    // Arcs go counter-clockwise as the picture shows (on the device), unless
    // SetArcDirection says otherwise; a mapping that flips an axis turns
    // the direction in logical units.
    bool counterClockwise = !m_dc.clockwiseArcs;
    // A negative determinant means the mapping flips one axis, as the metric map modes do, so the
    // direction in logical units is turned.
    if (logicalToDevice().determinant() < 0)
        counterClockwise = !counterClockwise;
    // The sweep is pushed into (0, 360] counter-clockwise or [-360, 0) clockwise, so equal start
    // and end give a full ellipse. For example, 30 to 10 counter-clockwise gives -20, which
    // becomes 340.
    double sweep = to - from;
    if (counterClockwise) {
        while (sweep <= 0)
            sweep += 360;
    } else {
        while (sweep >= 0)
            sweep -= 360;
    }
    switch (kind) {
    // Arc starts on the ellipse. For ArcTo, arcTo also draws a line from the current position to
    // the arc's start. Chord closes across the ends. Pie runs from the centre and back.
    case ArcKind::Arc:
        path.arcMoveTo(rect, from);
        path.arcTo(rect, from, sweep);
        break;
    case ArcKind::ArcTo:
        path.moveTo(m_dc.position);
        path.arcTo(rect, from, sweep);
        break;
    case ArcKind::Chord:
        path.arcMoveTo(rect, from);
        path.arcTo(rect, from, sweep);
        path.closeSubpath();
        break;
    case ArcKind::Pie:
        path.moveTo(rect.center());
        path.arcTo(rect, from, sweep);
        path.closeSubpath();
        break;
    }
    return path;
}

void GdiCanvas::arc(ArcKind kind, const QRectF &box, QPointF start, QPointF end)
{
    const QPainterPath path = arcPath(kind, box, start, end);
    if (path.isEmpty())
        return;
    const bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
    // Only ArcTo moves the current position, to the arc's end.
    if (kind == ArcKind::ArcTo)
        m_dc.position = path.currentPosition();
    // Chords and pies are filled and closed; arcs are only stroked.
    draw(path, closed, true, closed);
}

void GdiCanvas::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    // Non-finite angles or a radius of zero or less draw nothing and leave the position as it was.
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || radius <= 0)
        return;
    const QRectF rect(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.moveTo(m_dc.position);
    // The start is wrapped below one turn and the sweep clamped to one turn either way. arcTo adds
    // the line from the current position to the arc's start.
    path.arcTo(rect, std::fmod(startDegrees, 360.0), std::clamp(sweepDegrees, -360.0, 360.0));
    m_dc.position = path.currentPosition();
    draw(path, false, true, false);
}

void GdiCanvas::setPixel(QPointF point, QColor colour)
{
    applyClip();
    m_painter.setTransform(m_deviceToPainter);
    const QPointF p = toDevice(point);
    // One device unit square at the mapped point, whatever the mapping's scale.
    m_painter.fillRect(QRectF(p, QSizeF(1, 1)), colour);
}

void GdiCanvas::fillRegion(const GdiRegion &region, const GdiBrush &brush)
{
    // Uses the brush passed in, not the DC's, and ignores any path bracket. A region mapped out of
    // range is empty and draws nothing.
    const QPainterPath area = region.logicalUnits ? toDevice(region.area) : region.area;
    if (area.isEmpty())
        return;
    applyClip();
    m_painter.setTransform(m_deviceToPainter);
    const QBrush fill = deviceBrush(brush);
    if (fill.style() != Qt::NoBrush)
        m_painter.fillPath(area, fill);
}

void GdiCanvas::frameRegion(const GdiRegion &region, const GdiBrush &brush, QSizeF size)
{
    const QPainterPath area = region.logicalUnits ? toDevice(region.area) : region.area;
    if (area.isEmpty())
        return;
    applyClip();
    m_painter.setTransform(m_deviceToPainter);
    // Only the size's width is used, scaled by deviceScale and at least one device unit. The
    // stroke is centred on the edge, so intersecting it with the area keeps the frame inside: a
    // width of 4 paints 2 units in from the edge.
    const double width = std::max(1.0, std::abs(size.width()) * deviceScale());
    QPainterPathStroker stroker;
    stroker.setWidth(std::min(width, kMaxCoordinate));
    const QBrush fill = deviceBrush(brush);
    if (fill.style() != Qt::NoBrush)
        m_painter.fillPath(stroker.createStroke(area).intersected(area), fill);
}

void GdiCanvas::patBlt(const QRectF &rect, quint32 rop)
{
    QPainterPath path;
    path.addRect(rect);
    const QPainterPath device = toDevice(path);
    if (device.isEmpty())
        return;
    applyClip();
    m_painter.setTransform(m_deviceToPainter);
    // [MS-WMF] 2.1.1.31 TernaryRasterOperation, by its operation index.
    switch ((rop >> 16) & 0xFF) {
    case 0x00: m_painter.fillPath(device, Qt::black); break; // BLACKNESS
    case 0xFF: m_painter.fillPath(device, Qt::white); break; // WHITENESS
    case 0x55:                                               // DSTINVERT: a PDF cannot invert what is below
    case 0xAA: break;                                        // D: leaves the destination
    default: {
        // PATCOPY, PATINVERT and the rest: as a copy of the brush.
        const QBrush brush = deviceBrush(m_dc.brush);
        if (brush.style() != Qt::NoBrush)
            m_painter.fillPath(device, brush);
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Paths

void GdiCanvas::beginPath()
{
    // Any earlier gathered path is dropped. Later drawing calls add to m_path instead of painting.
    m_path = QPainterPath();
    m_inPath = true;
}

void GdiCanvas::closeFigure()
{
    if (m_inPath)
        m_path.closeSubpath();
}

void GdiCanvas::abortPath()
{
    m_path = QPainterPath();
    m_inPath = false;
}

void GdiCanvas::fillPath()
{
    // The bracket is ended before drawing with the current DC, then the path is discarded. With
    // nothing gathered, the empty path draws nothing.
    m_inPath = false;
    drawDevicePath(m_path, true, false);
    m_path = QPainterPath();
}

void GdiCanvas::strokePath()
{
    m_inPath = false;
    drawDevicePath(m_path, false, true);
    m_path = QPainterPath();
}

void GdiCanvas::strokeAndFillPath()
{
    m_inPath = false;
    drawDevicePath(m_path, true, true);
    m_path = QPainterPath();
}

// ---------------------------------------------------------------------------
// Text

QString GdiCanvas::usableFamily(const QString &family)
{
    // A family already used is returned as given. Once kMaxFontFamilies distinct families are
    // recorded, any new one is replaced by the first recorded.
    if (std::find(m_fontFamilies.begin(), m_fontFamilies.end(), family) != m_fontFamilies.end())
        return family;
    if (int(m_fontFamilies.size()) >= kMaxFontFamilies)
        return m_fontFamilies.front();
    m_fontFamilies.push_back(family);
    return family;
}

double GdiCanvas::usableSize(double points)
{
    // Sizes snap to a grid of 64 steps per factor of e, so sizes within about 0.8 % share one
    // value. For example, ln 12 × 64 = 159.03, which rounds to 159 and gives 11.994. Exact
    // comparison works because every stored size comes from this snapping.
    const double size = std::exp(std::round(std::log(points) * 64) / 64);
    if (std::find(m_fontSizes.begin(), m_fontSizes.end(), size) != m_fontSizes.end())
        return size;
    // When the list is full, the stored size nearest by ratio is used.
    if (int(m_fontSizes.size()) >= kMaxFontSizes) {
        return *std::min_element(m_fontSizes.begin(), m_fontSizes.end(), [size](double a, double b) {
            return std::abs(std::log(a / size)) < std::abs(std::log(b / size));
        });
    }
    m_fontSizes.push_back(size);
    return size;
}

QString GdiCanvas::decodeAnsi(QByteArrayView bytes) const
{
    // A decoder given in the options takes precedence. Both it and the default receive the
    // selected font's charset and face name.
    if (m_options.decodeText)
        return m_options.decodeText(bytes, m_dc.font.charset, m_dc.font.faceName);
    return decodeMetafileText(bytes, m_dc.font.charset, m_dc.font.faceName);
}

void GdiCanvas::textOut(QPointF reference, const QString &text, const std::vector<double> &dx, quint32 options,
                        const QRectF &rect)
{
    const QTransform m = logicalToDevice();
    // The rectangle counts only with the opaque or clipped option, and only when it has area.
    const bool hasRect = (options & (kEtoOpaque | kEtoClipped)) && !rect.normalized().isEmpty();
    QPainterPath deviceRect;
    if (hasRect) {
        QPainterPath r;
        r.addRect(rect.normalized());
        deviceRect = toDevice(r);
    }
    // The opaque rectangle is filled even when there is no text.
    if ((options & kEtoOpaque) && !deviceRect.isEmpty()) {
        applyClip();
        m_painter.setTransform(m_deviceToPainter);
        m_painter.fillPath(deviceRect, m_dc.bkColour);
    }
    if (text.isEmpty())
        return;

    // The font is made on the device: its height is the logical height
    // mapped, and a mapping that flips an axis does not mirror the glyphs.
    const double xScale = std::hypot(m.m11(), m.m12());
    const double yScale = std::hypot(m.m21(), m.m22());
    const GdiFont &gdiFont = m_dc.font;
    double height = std::abs(gdiFont.height) * yScale;
    // A height of zero means the default size.
    if (gdiFont.height == 0)
        height = 12 * 25.4 / 72 * m_pixelsPerMm; // GDI's default: 12 points
    // A height too large to place counts as text left out; one under 0.01 device units is dropped
    // without counting.
    if (!std::isfinite(height) || height > kMaxCoordinate) {
        ++m_textLeftOut;
        return;
    }
    if (height < 0.01)
        return;
    // Without a paint device, 72 dpi is assumed.
    const double dpi = m_painter.device() ? std::max(1, m_painter.device()->logicalDpiY()) : 72;
    QFont font;
    const QString family =
        m_options.fontFamily ? m_options.fontFamily(gdiFont.faceName, gdiFont.charset) : gdiFont.faceName;
    if (!family.isEmpty())
        font.setFamilies({usableFamily(family)});
    switch (gdiFont.pitchAndFamily & 0xF0) {
    case 0x10: font.setStyleHint(QFont::Serif); break;
    case 0x20: font.setStyleHint(QFont::SansSerif); break;
    case 0x30: font.setStyleHint(QFont::TypeWriter); break;
    case 0x40: font.setStyleHint(QFont::Cursive); break;
    case 0x50: font.setStyleHint(QFont::Decorative); break;
    default: break;
    }
    if (gdiFont.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(gdiFont.weight, 1, 1000)));
    font.setItalic(gdiFont.italic);
    font.setUnderline(gdiFont.underline);
    font.setStrikeOut(gdiFont.strikeOut);
    // A negative height is taken as the em height directly. For a positive one, at 96 dpi, a
    // 72-point cell measuring 110 units and a wanted cell of 40 gives an em of 40 × 96 / 110 =
    // 34.9.
    if (gdiFont.height > 0) {
        // A positive height is the cell's (ascent and descent), not the em's.
        // At 72 points the em is `dpi` units high.
        QFont probe = font;
        probe.setPointSizeF(72);
        const double cell = QFontMetricsF(probe, m_painter.device()).height();
        if (cell > 0)
            height *= dpi / cell;
    }
    // Converts device units to points; for example, 32 units at 96 dpi gives 24 points, before
    // snapping by usableSize.
    font.setPointSizeF(usableSize(height * 72 / dpi));
    // A width beyond QFont's stretch (1 to 4000 %) widens the text further
    // by `widen`, which only outlines can show.
    double widen = 1;
    // The wanted average character width over the font's own gives a stretch in percent: an
    // average of 8 against a wanted 24 gives 300. The part beyond the usable range is kept in
    // widen. A zero average gives a non-finite stretch and so no change.
    if (gdiFont.width > 0) {
        const double average = QFontMetricsF(font, m_painter.device()).averageCharWidth();
        const double wanted = std::abs(gdiFont.width) * xScale;
        const double stretch = 100 * wanted / average;
        if (average > 0 && std::isfinite(stretch) && stretch > 0) {
            const int usable = std::clamp(int(std::lround(stretch)), kMinFontStretch, kMaxFontStretch);
            font.setStretch(usable);
            widen = std::clamp(stretch / usable, 1 / kMaxCoordinate, kMaxCoordinate);
        }
    }
    const QFontMetricsF metrics(font, m_painter.device());

    // Each character's advance along the baseline, in device units.
    std::vector<double> advances;
    // Spaced when advances are given or there is extra character spacing. The given advances are
    // logical and are mapped by the x scale. Characters past their end take the font's advance,
    // widened, plus the extra spacing.
    const bool spaced = !dx.empty() || m_dc.charExtra != 0;
    if (spaced) {
        advances.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            double advance;
            if (size_t(i) < dx.size())
                advance = dx[size_t(i)] * xScale;
            else
                advance = metrics.horizontalAdvance(text[i]) * widen + m_dc.charExtra * xScale;
            advances.push_back(std::isfinite(advance) ? std::clamp(advance, -kMaxCoordinate, kMaxCoordinate) : 0);
        }
    }
    double width = 0;
    if (spaced) {
        for (double a : advances)
            width += a;
    } else {
        // Unspaced text is measured as one string, so kerning between characters counts.
        width = metrics.horizontalAdvance(text) * widen;
    }

    const quint32 align = m_dc.textAlign;
    const bool updateCp = align & kTaUpdateCp;
    const QPointF origin = toDevice(updateCp ? m_dc.position : reference);
    double x = 0;
    // The centre value contains the right bit, so it must be tested first; in the same way, the
    // baseline value contains the bottom bit.
    if ((align & kTaCenter) == kTaCenter)
        x = -width / 2;
    else if (align & kTaRight)
        x = -width;
    // With top alignment, the baseline lies one ascent below the reference point.
    double baseline = metrics.ascent();
    if ((align & kTaBaseline) == kTaBaseline)
        baseline = 0;
    else if (align & kTaBottom)
        baseline = -metrics.descent();

    // A world transform that turns the page turns its text with it: the
    // angle its x axis makes on the device beyond the page's own. (A world
    // transform that mirrors is not followed: the text stays readable.)
    double worldAngle = 0;
    const QTransform &world = m_dc.world;
    // page is the mapping without the world transform. The difference between the mapped x axis's
    // angle with and without it is the world's turn: a world rotating by 30 degrees on MM_TEXT
    // gives 30.
    if ((world.m12() != 0 || world.m21() != 0 || world.m11() < 0) && world.determinant() > 0) {
        const QTransform page = world.inverted() * m;
        const QPointF along = m.map(QPointF(1, 0)) - m.map(QPointF(0, 0));
        const QPointF pageAlong = page.map(QPointF(1, 0)) - page.map(QPointF(0, 0));
        worldAngle = qRadiansToDegrees(std::atan2(along.y(), along.x()) - std::atan2(pageAlong.y(), pageAlong.x()));
        if (!std::isfinite(worldAngle))
            worldAngle = 0;
    }
    QTransform local;
    local.translate(origin.x(), origin.y());
    // Escapement is in tenths of a degree counter-clockwise, subtracted because device y points
    // down: 900 turns the text to run upwards.
    local.rotate(worldAngle - gdiFont.escapement / 10.0);

    applyClip();
    // A nested save, so the clipping rectangle and the text transform are dropped by the matching
    // restore and applyClip's state stays as it was.
    m_painter.save();
    if ((options & kEtoClipped) && !deviceRect.isEmpty()) {
        m_painter.setTransform(m_deviceToPainter);
        m_painter.setClipPath(deviceRect, Qt::IntersectClip);
    }
    m_painter.setTransform(local * m_deviceToPainter);
    // In opaque background mode, a box spanning the text's width from ascent to descent is filled
    // behind it, unless the opaque rectangle was already filled.
    if (m_dc.bkMode == kOpaque && !(options & kEtoOpaque))
        m_painter.fillRect(QRectF(x, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                           m_dc.bkColour);
    m_painter.setFont(font);
    m_painter.setPen(m_dc.textColour);
    // A widen other than 1 can only be shown as outlines, so a glyph route is switched to
    // outlines.
    painting::TextRoute route = painting::textRoute(m_painter, font, widen);
    if (route == painting::TextRoute::Glyphs && widen != 1)
        route = painting::TextRoute::Outlines;
    const auto show = [&](QPointF at, const QString &piece) {
        if (route == painting::TextRoute::Glyphs)
            m_painter.drawText(at, piece);
        else if (route == painting::TextRoute::Outlines)
            painting::fillTextOutline(m_painter, at, piece, font, widen);
    };
    if (route == painting::TextRoute::LeftOut) {
        ++m_textLeftOut;
    } else if (!spaced) {
        show(QPointF(x, baseline), text);
    } else {
        // Placed character by character; a surrogate pair stays together.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is shown as one piece, and both its advances are added so the next
            // character lands right.
            qsizetype length = 1;
            double advance = advances[size_t(i)];
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                length = 2;
                advance += advances[size_t(i + 1)];
            }
            show(QPointF(x, baseline), text.mid(i, length));
            x += advance;
            i += length - 1;
        }
    }
    m_painter.restore();
    // With UPDATECP, the current position moves to the end of the text along the turned baseline,
    // then is mapped back to logical units. Spaced text has already advanced x; unspaced text adds
    // its width.
    if (updateCp) {
        const QTransform back = m.inverted();
        const QPointF end = local.map(QPointF(spaced ? x : x + width, 0));
        m_dc.position = back.map(end);
    }
}

// ---------------------------------------------------------------------------
// Bitmaps

bool GdiCanvas::takeBitmapBytes(qint64 bytes)
{
    // Refuses a negative size, a single bitmap over kMaxBitmapBytes, or one that would pass the
    // play's total. Writing it as a subtraction avoids overflow in the sum.
    if (bytes < 0 || bytes > kMaxBitmapBytes || bytes > kMaxPlayBitmapBytes - m_bitmapBytes)
        return false;
    m_bitmapBytes += bytes;
    return true;
}

QImage GdiCanvas::decodeDib(const Dib &dib)
{
    // Only a usage of 1 with a non-empty selected palette passes the palette to the BMP builder.
    const std::vector<QRgb> *palette =
        dib.usage == 1 && !m_dc.palette.entries.empty() ? &m_dc.palette.entries : nullptr;
    const QByteArray bmp = bmpFileFromDib(dib.info, dib.bits, palette);
    // The decoder's budget is the smaller of the per-bitmap cap and what is left of the play's
    // allowance. The decoded image's size is charged after decoding.
    const qint64 budget = std::min(kMaxBitmapBytes, kMaxPlayBitmapBytes - m_bitmapBytes);
    if (bmp.isEmpty() || budget <= 0)
        return {};
    try {
        QImage image = picture::decodeBmp(bmp, budget).image;
        m_bitmapBytes += image.sizeInBytes();
        return image;
    } catch (const picture::FormatError &) {
        return {};
    }
}

void GdiCanvas::drawDib(const Dib &dib, const QRectF &destination, QRectF source, quint32 rop, bool sourceBottomUp)
{
    // Raster operations that do not use the source go to patBlt, and the bitmap is never decoded.
    switch ((rop >> 16) & 0xFF) {
    case 0x00: // BLACKNESS
    case 0xFF: // WHITENESS
    case 0xF0: // PATCOPY
    case 0x5A: // PATINVERT
    case 0x55: // DSTINVERT
    case 0xAA: // D
        patBlt(destination, rop);
        return;
    default: break;
    }
    // decodeAlphaDib returns null for other formats and for an alpha that is all zero; the
    // ordinary decoder then takes over.
    QImage image = dib.perPixelAlpha ? decodeAlphaDib(dib) : QImage();
    if (image.isNull())
        image = decodeDib(dib);
    if (image.isNull())
        return;
    std::optional<QRgb> transparent = dib.transparent;
    switch ((rop >> 16) & 0xFF) {
    case 0x33:
        image.invertPixels();
        break; // NOTSRCCOPY
    // An icon's two steps: its mask ANDed (white leaves what is below,
    // black blackens it), then its colours XORed (black leaves what is
    // below). Drawn as copies they would black out the icon's background;
    // a PDF cannot combine with what is below, so the pixels that leave
    // it are left out. Exact for the masks' black and white.
    case 0x88: transparent = qRgb(255, 255, 255); break; // SRCAND
    case 0x66:                                           // SRCINVERT
    case 0xEE: transparent = qRgb(0, 0, 0); break;       // SRCPAINT
    default: break;
    }
    if (transparent) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        // Pixels whose RGB equals the key become fully transparent, whatever their alpha. For
        // SRCAND, the mask's white vanishes and its black is painted black.
        const QRgb key = *transparent & RGB_MASK;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & RGB_MASK) == key)
                    line[x] = 0;
            }
        }
    }
    source = source.normalized();
    // An empty source means the whole image. A bottom-up source is flipped: in a 100-row image,
    // rows 10 to 30 move to 70 to 90.
    if (source.isEmpty())
        source = QRectF(image.rect());
    else if (sourceBottomUp)
        source.moveTop(image.height() - source.bottom());
    // A source entirely outside the image draws nothing.
    source = source.intersected(QRectF(image.rect()));
    if (source.isEmpty())
        return;
    // The source size maps onto the four mapped destination corners, so rotation or shear in the
    // mapping carries over to the image. A degenerate quad or an oversized transform draws
    // nothing.
    const QPolygonF from{QPointF(0, 0), QPointF(source.width(), 0), QPointF(source.width(), source.height()),
                         QPointF(0, source.height())};
    const QPolygonF to{toDevice(destination.topLeft()), toDevice(destination.topRight()),
                       toDevice(destination.bottomRight()), toDevice(destination.bottomLeft())};
    QTransform place;
    if (!QTransform::quadToQuad(from, to, place) || !finite(place))
        return;
    applyClip();
    m_painter.setTransform(place * m_deviceToPainter);
    const double opacity = m_painter.opacity();
    // The bitmap's own opacity multiplies the painter's, which is put back afterwards.
    m_painter.setOpacity(opacity * std::clamp(dib.opacity, 0.0, 1.0));
    m_painter.drawImage(QRectF(0, 0, source.width(), source.height()), image, source);
    m_painter.setOpacity(opacity);
}

QImage GdiCanvas::decodeAlphaDib(const Dib &dib)
{
    // BITMAPINFOHEADER of a 32-bit BI_RGB or BI_BITFIELDS bitmap: its
    // pixels are blue, green, red and premultiplied alpha.
    if (dib.info.size() < 40)
        return {};
    // Reads the width, height, bit count and compression from the header's fixed offsets,
    // little-endian.
    const qint32 width = qFromLittleEndian<qint32>(dib.info.data() + 4);
    const qint32 height = qFromLittleEndian<qint32>(dib.info.data() + 8);
    const quint16 bitCount = qFromLittleEndian<quint16>(dib.info.data() + 14);
    const quint32 compression = qFromLittleEndian<quint32>(dib.info.data() + 16);
    // A height of INT_MIN is refused because its absolute value does not fit in qint32.
    if (bitCount != 32 || (compression != 0 && compression != 3) || width <= 0 || height == 0 || height == INT_MIN)
        return {};
    const qint64 rows = std::abs(qint64(height));
    const qint64 bytes = qint64(width) * rows * 4;
    // The pixel data must hold every row, and the bytes are charged to the budget before the image
    // is allocated.
    if (bytes > dib.bits.size() || !takeBitmapBytes(bytes))
        return {};
    QImage image(width, int(rows), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    bool anyAlpha = false;
    for (qint64 y = 0; y < rows; ++y) {
        // Bottom-up unless the height is negative.
        const qint64 from = height > 0 ? rows - 1 - y : y;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        const char *pixels = dib.bits.data() + from * width * 4;
        for (qint32 x = 0; x < width; ++x) {
            const QRgb pixel = qFromLittleEndian<quint32>(pixels + x * 4);
            anyAlpha = anyAlpha || qAlpha(pixel) != 0;
            // Colour beyond its alpha is not premultiplied: kept within it.
            const int alpha = qAlpha(pixel);
            // Channels above alpha are lowered to it, so the premultiplied image stays valid:
            // (200, 10, 10, 128) becomes (128, 10, 10, 128).
            line[x] = qRgba(std::min(qRed(pixel), alpha), std::min(qGreen(pixel), alpha), std::min(qBlue(pixel), alpha),
                            alpha);
        }
    }
    // A bitmap whose alpha is all zero did not fill it in: it is opaque.
    return anyAlpha ? image : QImage();
}

} // namespace quillary::readers::metafile

/*
 * Plays an enhanced metafile's records onto a GdiCanvas, and reads the EMF header to size the
 * picture. parseEmf checks the header, derives the frame in device units and the size in points,
 * and looks at the first comment to see whether EMF+ records are present and whether they can draw
 * the file on their own. playEmf then walks the records: EMF+ comments go to an EmfPlusPlayer when
 * parseEmf chose that route, and the other records go to EmfPlayer::play, which decodes each
 * record's fields and calls the matching canvas operation. Drawing state, selected objects and the
 * notes of what was not drawn live in the canvas, so the players keep none of their own.
 */
#include "readers/metafile/emf_player.h"

#include "readers/metafile/emf_plus_player.h"
#include "readers/metafile/gdi_canvas.h"
#include "readers/metafile/record_reader.h"
#include "readers/metafile/record_walker.h"

namespace quillary::readers::metafile {

namespace {

constexpr quint32 kEmfSignature = 0x464D4520;     // " EMF"
constexpr quint32 kEmfPlusSignature = 0x2B464D45; // "EMF+"
constexpr quint16 kEmfPlusHeader = 0x4001;
// kEmfPlusDual is bit 0 of the EMF+ header's flags; kEtoGlyphIndex and kEtoPdy are ExtTextOut
// option bits.
constexpr quint16 kEmfPlusDual = 0x0001;
constexpr quint32 kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;

QRectF rectL(ByteCursor &in)
{
    // Declarators in one declaration are initialised in order, so the fields are read as left,
    // top, right, bottom; reversed edges are kept as a negative width or height, and regionData
    // normalises its rectangles.
    const double left = i32(in), top = i32(in), right = i32(in), bottom = i32(in);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF pointL(ByteCursor &in)
{
    // Separate statements fix the order of the two reads; as two arguments of one QPointF call
    // their order would be unspecified.
    const double x = i32(in);
    const double y = i32(in);
    return QPointF(x, y);
}

QTransform xform(ByteCursor &in)
{
    // The six floats are eM11, eM12, eM21, eM22, eDx and eDy, the order QTransform's constructor
    // takes them in.
    const double m11 = f32(in), m12 = f32(in), m21 = f32(in), m22 = f32(in), dx = f32(in), dy = f32(in);
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// RegionData ([MS-EMF] 2.2.24): a header and nCount rectangles, in device units.
GdiRegion regionData(ByteCursor &in)
{
    in.skip(8); // dwSize, iType
    const quint32 count = in.u32le();
    in.skip(4 + 16); // nRgnSize, rcBound
    // The size check runs before the loop, so a huge count fails at once: 3 rectangles need 48
    // bytes left.
    needItems(in, count, 16, "region");
    GdiRegion region;
    for (quint32 i = 0; i < count; ++i)
        region.area.addRect(rectL(in).normalized());
    // simplified() merges overlapping or touching rectangles into one outline, so the region is
    // the union of the list.
    region.area = region.area.simplified();
    return region;
}

// Records past EMR_DELETECOLORSPACE that only set up colour matching,
// fonts' linking or escapes to a device: nothing a PDF shows.
bool isEmfStateRecord(quint32 type)
{
    // Only the types listed return true; any other type reaching play's default branch is reported
    // as not drawn.
    switch (type) {
    case 102: // EMR_GLSRECORD
    case 103: // EMR_GLSBOUNDEDRECORD
    case 104: // EMR_PIXELFORMAT
    case 105: // EMR_DRAWESCAPE
    case 106: // EMR_EXTESCAPE
    case 109: // EMR_FORCEUFIMAPPING
    case 110: // EMR_NAMEDESCAPE
    case 111: // EMR_COLORCORRECTPALETTE
    case 112: // EMR_SETICMPROFILEA
    case 113: // EMR_SETICMPROFILEW
    case 119: // EMR_SETLINKEDUFIS
    case 120: // EMR_SETTEXTJUSTIFICATION
    case 121: // EMR_COLORMATCHTOTARGETW
    case 122: // EMR_CREATECOLORSPACEW
        return true;
    default: return false;
    }
}

// Decodes one EMF record at a time into calls on the canvas; it holds only the canvas reference
// and carries no state from one record to the next.
class EmfPlayer
{
public:
    explicit EmfPlayer(GdiCanvas &canvas) : m_canvas(canvas) {}

    void play(quint32 type, ByteCursor &in, QByteArrayView record);

private:
    QPolygonF points(ByteCursor &in, bool small, qint64 count)
    {
        // The check comes before reserve, so a corrupt count throws instead of allocating: 1000
        // small points need 4000 bytes left, 1000 large ones 8000.
        needItems(in, count, small ? 4 : 8, "points");
        QPolygonF result;
        result.reserve(count);
        for (qint64 i = 0; i < count; ++i) {
            if (small) {
                const double x = i16(in);
                const double y = i16(in);
                result.append(QPointF(x, y));
            } else {
                result.append(pointL(in));
            }
        }
        return result;
    }
    QPolygonF polyPoints(ByteCursor &in, bool small)
    {
        // The cursor starts at the record's first field after type and size, so Bounds comes
        // first, then the 32-bit point count.
        in.skip(16); // Bounds
        return points(in, small, in.u32le());
    }
    std::vector<QPolygonF> polyPolyPoints(ByteCursor &in, bool small);
    // The bitmap fields (offBmi, cbBmi, offBits, cbBits) of a record.
    Dib dib(QByteArrayView record, ByteCursor &in, int usage);

    void createPen(ByteCursor &in);
    void extCreatePen(ByteCursor &in, QByteArrayView record);
    void createBrush(ByteCursor &in);
    void createDibPatternBrush(ByteCursor &in, QByteArrayView record);
    void createFont(ByteCursor &in);
    void createPalette(ByteCursor &in);
    void arc(ByteCursor &in, GdiCanvas::ArcKind kind);
    void extTextOut(ByteCursor &in, QByteArrayView record, bool wide);
    void polyTextOut(ByteCursor &in, QByteArrayView record, bool wide);
    void emrText(ByteCursor &in, QByteArrayView record, bool wide);
    void bitBlt(ByteCursor &in, QByteArrayView record, bool stretch);
    void stretchDiBits(ByteCursor &in, QByteArrayView record);
    void setDiBitsToDevice(ByteCursor &in, QByteArrayView record);
    void extSelectClipRgn(ByteCursor &in);
    const GdiBrush *brush(quint32 index) const { return m_canvas.objectOf<GdiBrush>(index); }

    GdiCanvas &m_canvas;
};

// Each case reads its fields in file order from in, while record is the whole record, used for
// fields addressed by offset from its start. A FormatError from any read goes up to playEmf, which
// counts the record as skipped.
void EmfPlayer::play(quint32 type, ByteCursor &in, QByteArrayView record)
{
    GdiCanvas &c = m_canvas;
    DeviceContext &dc = c.dc();
    using R = EmfRecord;
    switch (R(type)) {
    case R::PolyBezier: c.polyBezier(polyPoints(in, false), false); break;
    case R::PolyBezier16: c.polyBezier(polyPoints(in, true), false); break;
    case R::PolyBezierTo: c.polyBezier(polyPoints(in, false), true); break;
    case R::PolyBezierTo16: c.polyBezier(polyPoints(in, true), true); break;
    case R::Polygon: c.polygon(polyPoints(in, false)); break;
    case R::Polygon16: c.polygon(polyPoints(in, true)); break;
    case R::Polyline: c.polyline(polyPoints(in, false)); break;
    case R::Polyline16: c.polyline(polyPoints(in, true)); break;
    case R::PolylineTo: c.polylineTo(polyPoints(in, false)); break;
    case R::PolylineTo16: c.polylineTo(polyPoints(in, true)); break;
    case R::PolyPolyline: c.polyPolyline(polyPolyPoints(in, false)); break;
    case R::PolyPolyline16: c.polyPolyline(polyPolyPoints(in, true)); break;
    case R::PolyPolygon: c.polyPolygon(polyPolyPoints(in, false)); break;
    case R::PolyPolygon16: c.polyPolygon(polyPolyPoints(in, true)); break;
    case R::PolyDraw:
    case R::PolyDraw16: {
        const bool small = R(type) == R::PolyDraw16;
        // PolyDraw holds all the points first, then one type byte per point, so the points are
        // read before the type bytes are checked and read.
        in.skip(16);
        const quint32 count = in.u32le();
        const QPolygonF pts = points(in, small, count);
        needItems(in, count, 1, "point types");
        std::vector<quint8> types;
        types.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            types.push_back(in.u8());
        c.polyDraw(pts, types);
        break;
    }
    case R::SetWindowExtEx: {
        const QPointF e = pointL(in);
        c.setWindowExt(QSizeF(e.x(), e.y()));
        break;
    }
    case R::SetWindowOrgEx: c.setWindowOrg(pointL(in)); break;
    case R::SetViewportExtEx: {
        const QPointF e = pointL(in);
        c.setViewportExt(QSizeF(e.x(), e.y()));
        break;
    }
    case R::SetViewportOrgEx: c.setViewportOrg(pointL(in)); break;
    case R::ScaleViewportExtEx:
    case R::ScaleWindowExtEx: {
        // Both records hold xNum, xDenom, yNum, yDenom; only the extent they scale differs.
        const double xNum = i32(in), xDenom = i32(in), yNum = i32(in), yDenom = i32(in);
        if (R(type) == R::ScaleViewportExtEx)
            c.scaleViewportExt(xNum, xDenom, yNum, yDenom);
        else
            c.scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case R::SetPixelV: {
        const QPointF at = pointL(in);
        c.setPixel(at, colorRef(in));
        break;
    }
    case R::SetMapMode: c.setMapMode(int(in.u32le())); break;
    case R::SetBkMode: dc.bkMode = int(in.u32le()); break;
    case R::SetPolyFillMode: dc.polyFillMode = int(in.u32le()); break;
    case R::SetRop2: dc.rop2 = int(in.u32le()); break;
    case R::SetTextAlign: dc.textAlign = in.u32le(); break;
    case R::SetTextColor: dc.textColour = colorRef(in); break;
    case R::SetBkColor: dc.bkColour = colorRef(in); break;
    // Only the value 2 selects clockwise arcs; any other value leaves them counter-clockwise.
    case R::SetArcDirection: dc.clockwiseArcs = in.u32le() == 2; break;
    case R::OffsetClipRgn: c.offsetClip(pointL(in)); break;
    case R::MoveToEx: c.moveTo(pointL(in)); break;
    case R::LineTo: c.lineTo(pointL(in)); break;
    case R::ExcludeClipRect: c.excludeClipRect(rectL(in)); break;
    case R::IntersectClipRect: c.intersectClipRect(rectL(in)); break;
    case R::SaveDc: c.saveDc(); break;
    case R::RestoreDc: c.restoreDc(i32(in)); break;
    case R::SetWorldTransform: c.setWorldTransform(xform(in)); break;
    case R::ModifyWorldTransform: {
        const QTransform t = xform(in);
        c.modifyWorldTransform(t, in.u32le());
        break;
    }
    case R::SelectObject: c.selectObject(in.u32le()); break;
    // A palette shares the object table with pens, brushes and fonts, so selecting one also goes
    // through selectObject.
    case R::SelectPalette: c.selectObject(in.u32le()); break;
    case R::DeleteObject: c.deleteObject(in.u32le()); break;
    case R::CreatePen: createPen(in); break;
    case R::ExtCreatePen: extCreatePen(in, record); break;
    case R::CreateBrushIndirect: createBrush(in); break;
    case R::CreateDibPatternBrushPt:
    case R::CreateMonoBrush: createDibPatternBrush(in, record); break;
    case R::ExtCreateFontIndirectW: createFont(in); break;
    case R::CreatePalette: createPalette(in); break;
    // The colour space is stored as an opaque object, so its index is taken and later select or
    // delete records find it.
    case R::CreateColorSpace: c.setObject(in.u32le(), GdiOther{}); break;
    case R::AngleArc: {
        const QPointF centre = pointL(in);
        const double radius = in.u32le();
        // The start angle is read into a variable before the sweep, so the two floats are consumed
        // in file order rather than in the unspecified order of one call's arguments.
        const double start = f32(in);
        c.angleArc(centre, radius, start, f32(in));
        break;
    }
    case R::Ellipse: c.ellipse(rectL(in)); break;
    case R::Rectangle: c.rectangle(rectL(in)); break;
    case R::RoundRect: {
        const QRectF box = rectL(in);
        const QPointF corner = pointL(in);
        c.roundRect(box, QSizeF(corner.x(), corner.y()));
        break;
    }
    case R::Arc: arc(in, GdiCanvas::ArcKind::Arc); break;
    case R::ArcTo: arc(in, GdiCanvas::ArcKind::ArcTo); break;
    case R::Chord: arc(in, GdiCanvas::ArcKind::Chord); break;
    case R::Pie: arc(in, GdiCanvas::ArcKind::Pie); break;
    case R::BeginPath: c.beginPath(); break;
    case R::EndPath: c.endPath(); break;
    case R::CloseFigure: c.closeFigure(); break;
    case R::FillPath: c.fillPath(); break;
    case R::StrokeAndFillPath: c.strokeAndFillPath(); break;
    case R::StrokePath: c.strokePath(); break;
    case R::AbortPath: c.abortPath(); break;
    case R::SelectClipPath: c.selectClipPath(int(in.u32le())); break;
    case R::ExtSelectClipRgn: extSelectClipRgn(in); break;
    case R::FillRgn: {
        // Bounds, cbRgnData, ihBrush, then RegionData; the sub-cursor takes exactly cbRgnData
        // bytes, and an index that holds no brush leaves the region undrawn.
        in.skip(16);
        const quint32 size = in.u32le();
        const GdiBrush *fill = brush(in.u32le());
        ByteCursor data = in.sub(size, "RegionData");
        if (fill)
            c.fillRegion(regionData(data), *fill);
        break;
    }
    case R::PaintRgn: {
        in.skip(16);
        ByteCursor data = in.sub(in.u32le(), "RegionData");
        // PaintRgn fills with the selected brush rather than an indexed one.
        c.fillRegion(regionData(data), dc.brush);
        break;
    }
    case R::FrameRgn: {
        in.skip(16);
        const quint32 size = in.u32le();
        const GdiBrush *fill = brush(in.u32le());
        // Width and height are the thickness of the frame's strokes, passed to frameRegion as a
        // size.
        const double width = i32(in), height = i32(in);
        ByteCursor data = in.sub(size, "RegionData");
        if (fill)
            c.frameRegion(regionData(data), *fill, QSizeF(width, height));
        break;
    }
    case R::ExtTextOutA: extTextOut(in, record, false); break;
    case R::ExtTextOutW: extTextOut(in, record, true); break;
    case R::PolyTextOutA: polyTextOut(in, record, false); break;
    case R::PolyTextOutW: polyTextOut(in, record, true); break;
    case R::BitBlt: bitBlt(in, record, false); break;
    case R::StretchBlt:
    case R::AlphaBlend:
    case R::TransparentBlt: bitBlt(in, record, true); break;
    case R::StretchDiBits: stretchDiBits(in, record); break;
    case R::SetDiBitsToDevice: setDiBitsToDevice(in, record); break;
    // State that changes nothing a PDF shows, and comments (EMF+ among
    // them: a dual file has the same drawing in EMF records).
    case R::Header:
    case R::SetBrushOrgEx:
    case R::SetMapperFlags:
    case R::SetStretchBltMode:
    case R::SetColorAdjustment:
    case R::SetMetaRgn:
    case R::SetPaletteEntries:
    case R::ResizePalette:
    case R::RealizePalette:
    case R::SetMiterLimit:
    case R::FlattenPath:
    case R::GdiComment:
    case R::SetIcmMode:
    case R::SetColorSpace:
    case R::DeleteColorSpace: break;
    case R::SetLayout:
        // Right-to-left layout mirrors the drawing, which is not done here.
        if (in.u32le() & 1)
            c.notDrawn(emfRecordLabel(type));
        break;
    default:
        // Gradients, masks, flood fills, widened paths and records this
        // player does not know: said in the note.
        if (!isEmfStateRecord(type))
            c.notDrawn(emfRecordLabel(type));
        break;
    }
}

// Layout: Bounds, polygon count, total point count, the per-polygon counts, then all the points.
// Both tables are size-checked before anything is read.
std::vector<QPolygonF> EmfPlayer::polyPolyPoints(ByteCursor &in, bool small)
{
    in.skip(16);
    const quint32 polygons = in.u32le();
    const quint32 total = in.u32le();
    needItems(in, polygons, 4, "polygon counts");
    needItems(in, total, small ? 4 : 8, "points");
    std::vector<quint32> sizes;
    sizes.reserve(polygons);
    qint64 sum = 0;
    for (quint32 i = 0; i < polygons; ++i) {
        sizes.push_back(in.u32le());
        sum += sizes.back();
    }
    // The counts are summed in 64 bits so 32-bit counts cannot wrap. Counts 3 and 4 pass with a
    // total of 7; counts 5 and 4 fail against 7.
    if (sum > total)
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("polygon counts exceed the points"));
    std::vector<QPolygonF> result;
    result.reserve(polygons);
    for (quint32 size : sizes)
        result.push_back(points(in, small, size));
    return result;
}

Dib EmfPlayer::dib(QByteArrayView record, ByteCursor &in, int usage)
{
    const quint32 offBmi = in.u32le(), cbBmi = in.u32le(), offBits = in.u32le(), cbBits = in.u32le();
    // Offsets count from the record's start and each offset plus size is summed in 64 bits, so it
    // cannot wrap. An empty info part fails; empty bits are passed on.
    if (qint64(offBmi) + cbBmi > record.size() || qint64(offBits) + cbBits > record.size() || cbBmi == 0)
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("bitmap outside its record"));
    return Dib{record.sliced(offBmi, cbBmi), record.sliced(offBits, cbBits), usage, std::nullopt};
}

void EmfPlayer::createPen(ByteCursor &in)
{
    const quint32 index = in.u32le();
    GdiPen pen;
    // Object index, then a LogPen whose width is a point; only its x is used.
    pen.style = in.u32le();
    pen.width = i32(in);
    in.skip(4); // Width's y: unused
    pen.colour = colorRef(in);
    m_canvas.setObject(index, pen);
}

void EmfPlayer::extCreatePen(ByteCursor &in, QByteArrayView record)
{
    Q_UNUSED(record);
    // Layout: object index, the four bitmap fields, then LogPenEx's style, width, brush style and
    // colour.
    const quint32 index = in.u32le();
    in.skip(16); // the pattern bitmap of a DIB-pattern pen: drawn in its colour
    GdiPen pen;
    pen.style = in.u32le();
    pen.width = in.u32le();
    const quint32 brushStyle = in.u32le();
    pen.colour = colorRef(in);
    // A geometric pen with a hollow brush draws nothing (BS_NULL).
    if (brushStyle == 1)
        pen.style = (pen.style & ~0x0Fu) | 5;
    // PS_GEOMETRIC (0x10000) keeps its width; a cosmetic pen is one pixel.
    if (!(pen.style & 0x10000))
        pen.width = 0;
    m_canvas.setObject(index, pen);
}

void EmfPlayer::createBrush(ByteCursor &in)
{
    const quint32 index = in.u32le();
    GdiBrush brush;
    brush.style = in.u32le();
    brush.colour = colorRef(in);
    brush.hatch = in.u32le();
    m_canvas.setObject(index, brush);
}

void EmfPlayer::createDibPatternBrush(ByteCursor &in, QByteArrayView record)
{
    // Object index and usage (DIB_RGB_COLORS or DIB_PAL_COLORS), then the bitmap fields.
    const quint32 index = in.u32le();
    const int usage = int(in.u32le());
    GdiBrush brush{5, Qt::gray, 0, {}};
    // A bitmap that fails to read or decode is caught here, so the index still holds a brush,
    // drawn gray.
    try {
        brush.pattern = m_canvas.decodeDib(dib(record, in, usage));
    } catch (const picture::FormatError &) {
    }
    m_canvas.setObject(index, brush);
}

void EmfPlayer::createFont(ByteCursor &in)
{
    const quint32 index = in.u32le();
    GdiFont font;
    font.height = i32(in);
    font.width = i32(in);
    font.escapement = i32(in);
    in.skip(4); // Orientation
    font.weight = i32(in);
    font.italic = in.u8();
    font.underline = in.u8();
    font.strikeOut = in.u8();
    font.charset = in.u8();
    // The three skipped bytes are LogFont's output precision, clip precision and quality.
    in.skip(3);
    font.pitchAndFamily = in.u8();
    // The face name is at most 32 UTF-16 units (64 bytes), fewer if the record ends first, and
    // stops at the first NUL: with 20 bytes left only 10 units are read.
    const qsizetype available = std::min<qsizetype>(64, in.remaining()) / 2;
    QString name;
    for (qsizetype i = 0; i < available; ++i) {
        const char16_t unit = in.u16le();
        if (unit == 0)
            break;
        name.append(QChar(unit));
    }
    font.faceName = name;
    m_canvas.setObject(index, font);
}

void EmfPlayer::createPalette(ByteCursor &in)
{
    const quint32 index = in.u32le();
    in.skip(2); // Version
    // The count is 16-bit, so at most 65535 entries of 4 bytes; each entry's first byte is skipped
    // and the next three are blue, green and red.
    const quint16 count = in.u16le();
    needItems(in, count, 4, "palette");
    GdiPalette palette;
    palette.entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        in.skip(1);
        const quint8 blue = in.u8(), green = in.u8(), red = in.u8();
        palette.entries.push_back(qRgb(red, green, blue));
    }
    m_canvas.setObject(index, palette);
}

void EmfPlayer::arc(ByteCursor &in, GdiCanvas::ArcKind kind)
{
    // The bounding box, then the start and end points that fix where the arc begins and ends; kind
    // decides between an open arc, an arc drawn on from the current position, a chord or a pie.
    const QRectF box = rectL(in);
    const QPointF start = pointL(in);
    const QPointF end = pointL(in);
    m_canvas.arc(kind, box, start, end);
}

void EmfPlayer::extTextOut(ByteCursor &in, QByteArrayView record, bool wide)
{
    // The graphics mode and scales are skipped, not applied; one EMRTEXT follows.
    in.skip(16 + 4 + 8); // Bounds, iGraphicsMode, exScale, eyScale
    emrText(in, record, wide);
}

void EmfPlayer::polyTextOut(ByteCursor &in, QByteArrayView record, bool wide)
{
    in.skip(16 + 4 + 8); // Bounds, iGraphicsMode, exScale, eyScale
    const quint32 strings = in.u32le();
    // Each EMRTEXT is 40 bytes before its string and advances: point 8, character count 4,
    // offString 4, options 4, rectangle 16, offDx 4.
    needItems(in, strings, 40, "EMRTEXT");
    for (quint32 i = 0; i < strings; ++i)
        emrText(in, record, wide);
}

// One EMRTEXT: a string with its reference point, options, rectangle and
// advances; offsets count from the record's start.
void EmfPlayer::emrText(ByteCursor &in, QByteArrayView record, bool wide)
{
    const QPointF reference = pointL(in);
    const quint32 chars = in.u32le();
    const quint32 offString = in.u32le();
    const quint32 options = in.u32le();
    const QRectF rect = rectL(in);
    const quint32 offDx = in.u32le();
    const qint64 stringBytes = qint64(chars) * (wide ? 2 : 1);
    // The string's end is checked in 64 bits: 5 wide characters at offset 76 need a record of at
    // least 86 bytes.
    if (qint64(offString) + stringBytes > record.size())
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("text outside its record"));
    // Glyph-index strings hold font glyph numbers, not characters, so only the options and
    // rectangle are handed on.
    if (options & kEtoGlyphIndex) {
        m_canvas.glyphIndexTextOut(options, rect);
        return;
    }
    const QByteArrayView bytes = record.sliced(offString, stringBytes);
    QString text;
    if (wide) {
        text.reserve(chars);
        // Each UTF-16 code unit becomes one QChar, so wide text always has exactly chars
        // characters.
        for (quint32 i = 0; i < chars; ++i)
            text.append(QChar(qFromLittleEndian<quint16>(bytes.data() + i * 2)));
    } else {
        // When decodeAnsi returns fewer characters than bytes, as two-byte characters do, the size
        // check below drops the advances.
        text = m_canvas.decodeAnsi(bytes);
    }
    // Dx: one advance per character (per byte of ANSI text), or an
    // advance and a rise with ETO_PDY; kept where the count matches.
    std::vector<double> dx;
    const int step = (options & kEtoPdy) ? 2 : 1;
    // Advances are signed 32-bit values. With ETO_PDY, 3 characters need 3 * 4 * 2 = 24 bytes from
    // offDx, and each advance is read at a stride of 8 bytes, skipping the rise.
    if (offDx > 0 && qint64(offDx) + qint64(chars) * 4 * step <= record.size() && text.size() == qsizetype(chars)) {
        dx.reserve(chars);
        for (quint32 i = 0; i < chars; ++i)
            dx.push_back(qint32(qFromLittleEndian<quint32>(record.data() + offDx + i * 4 * step)));
    }
    m_canvas.textOut(reference, text, dx, options, rect);
}

// Serves BitBlt, StretchBlt, AlphaBlend and TransparentBlt: Bounds, destination rectangle, dwRop,
// source origin, XformSrc, BkColorSrc, iUsageSrc and the bitmap fields, with the source size after
// them in the stretching records.
void EmfPlayer::bitBlt(ByteCursor &in, QByteArrayView record, bool stretch)
{
    in.skip(16);
    const double xDest = i32(in), yDest = i32(in), cxDest = i32(in), cyDest = i32(in);
    const quint32 rop = in.u32le(); // a BLENDFUNCTION or colour for AlphaBlend and TransparentBlt
    const double xSrc = i32(in), ySrc = i32(in);
    in.skip(24 + 4); // XformSrc, BkColorSrc
    const int usage = int(in.u32le());
    // The type is read from the record's first four bytes to tell the records apart; only BitBlt
    // and StretchBlt carry a raster operation, and the others draw as SRCCOPY.
    const quint32 type = qFromLittleEndian<quint32>(record.data());
    const quint32 operation =
        type == quint32(EmfRecord::BitBlt) || type == quint32(EmfRecord::StretchBlt) ? rop : 0x00CC0020; // SRCCOPY
    const QRectF destination(xDest, yDest, cxDest, cyDest);
    // fields keeps offBmi's position so dib() can read all four bitmap fields, while in reads
    // cbBmi and moves on.
    ByteCursor fields = in;
    const quint32 cbBmi = (in.skip(4), in.u32le());
    if (cbBmi == 0) {
        // No source bitmap: the brush alone.
        m_canvas.patBlt(destination, operation);
        return;
    }
    Dib bitmap = dib(record, fields, usage);
    if (type == quint32(EmfRecord::AlphaBlend)) {
        // BLENDFUNCTION: operation, flags, SourceConstantAlpha, AlphaFormat
        // (AC_SRC_ALPHA 1: the pixels carry premultiplied alpha).
        bitmap.opacity = ((rop >> 16) & 0xFF) / 255.0;
        bitmap.perPixelAlpha = (rop >> 24) & 1;
    }
    if (type == quint32(EmfRecord::TransparentBlt))
        bitmap.transparent = qRgb(rop & 0xFF, (rop >> 8) & 0xFF, (rop >> 16) & 0xFF);
    // Without stretching the source is as large as the destination.
    double cxSrc = cxDest, cySrc = cyDest;
    if (stretch) {
        // Skips offBits and cbBits, which follow cbBmi, to reach the source width and height.
        in.skip(8);
        cxSrc = i32(in);
        cySrc = i32(in);
    }
    m_canvas.drawDib(bitmap, destination, QRectF(xSrc, ySrc, cxSrc, cySrc), operation, false);
}

void EmfPlayer::stretchDiBits(ByteCursor &in, QByteArrayView record)
{
    in.skip(16);
    // The source origin and size come before the bitmap fields here, with usage, dwRop and the
    // destination size after them.
    const double xDest = i32(in), yDest = i32(in), xSrc = i32(in), ySrc = i32(in), cxSrc = i32(in), cySrc = i32(in);
    ByteCursor fields = in;
    in.skip(16);
    const int usage = int(in.u32le());
    const quint32 rop = in.u32le();
    const double cxDest = i32(in), cyDest = i32(in);
    const QRectF destination(xDest, yDest, cxDest, cyDest);
    const quint32 cbBmi = (fields.skip(4), fields.u32le());
    if (cbBmi == 0) {
        m_canvas.patBlt(destination, rop);
        return;
    }
    // Reading cbBmi moved fields past offBmi and cbBmi, so it goes back 8 bytes to offBmi before
    // dib() reads the four fields.
    fields.seek(fields.position() - 8);
    m_canvas.drawDib(dib(record, fields, usage), destination, QRectF(xSrc, ySrc, cxSrc, cySrc), rop, true);
}

void EmfPlayer::setDiBitsToDevice(ByteCursor &in, QByteArrayView record)
{
    in.skip(16);
    // Copies without stretching: the destination takes the source size and the operation is
    // SRCCOPY. The scan-line fields after usage are not read.
    const double xDest = i32(in), yDest = i32(in), xSrc = i32(in), ySrc = i32(in), cxSrc = i32(in), cySrc = i32(in);
    ByteCursor fields = in;
    in.skip(16);
    const int usage = int(in.u32le());
    m_canvas.drawDib(dib(record, fields, usage), QRectF(xDest, yDest, cxSrc, cySrc), QRectF(xSrc, ySrc, cxSrc, cySrc),
                     0x00CC0020, true);
}

void EmfPlayer::extSelectClipRgn(ByteCursor &in)
{
    const quint32 size = in.u32le();
    const int mode = int(in.u32le());
    // A zero size passes no region along with the mode.
    if (size == 0) {
        m_canvas.selectClipRegion(nullptr, mode);
        return;
    }
    // The region data is cut to what the record has left, so an oversized cbRgnData reads only the
    // bytes present.
    ByteCursor data = in.sub(std::min<qsizetype>(size, in.remaining()), "RegionData");
    const GdiRegion region = regionData(data);
    m_canvas.selectClipRegion(&region, mode);
}

// The first EMF+ record of an EMF+ comment, if it is the EMF+ header.
std::optional<bool> emfPlusDual(QByteArrayView record)
{
    // record is the whole EMR_COMMENT: type, size and data size, then the EMF+ identifier and the
    // first EMF+ record's type and flags. The result is the dual flag, or nullopt without an EMF+
    // header.
    if (record.size() < 24)
        return std::nullopt;
    ByteCursor in(record, "EMF+ header");
    in.skip(12); // Type, Size, DataSize
    if (in.u32le() != kEmfPlusSignature || in.u16le() != kEmfPlusHeader)
        return std::nullopt;
    return (in.u16le() & kEmfPlusDual) != 0;
}

// Whether the EMF+ player draws the whole of a dual file: every EMF+
// record of its comments is one the player draws whole, and they draw
// something (not only a header before the EMF records).
bool emfPlusDrawsWhole(QByteArrayView data)
{
    // A comment with a record the EMF+ player cannot draw whole ends the check with false, and so
    // does a walk that broke off, leaving the file to its EMF records.
    RecordWalker records = RecordWalker::emf(data);
    bool draws = false;
    while (const auto record = records.next()) {
        if (record->type != quint32(EmfRecord::GdiComment))
            continue;
        if (const QByteArrayView plus = emfPlusRecordsOf(record->bytes); !plus.isEmpty()) {
            const EmfPlusCheck check = checkEmfPlus(plus);
            if (!check.drawsEvery)
                return false;
            draws = draws || check.draws;
        }
    }
    return draws && !records.broken();
}

} // namespace

const char *emfRecordName(quint32 type)
{
    // [MS-EMF] 2.1.1, from EMR_HEADER (1) on.
    static constexpr const char *kNames[] = {"EMR_HEADER",
                                             "EMR_POLYBEZIER",
                                             "EMR_POLYGON",
                                             "EMR_POLYLINE",
                                             "EMR_POLYBEZIERTO",
                                             "EMR_POLYLINETO",
                                             "EMR_POLYPOLYLINE",
                                             "EMR_POLYPOLYGON",
                                             "EMR_SETWINDOWEXTEX",
                                             "EMR_SETWINDOWORGEX",
                                             "EMR_SETVIEWPORTEXTEX",
                                             "EMR_SETVIEWPORTORGEX",
                                             "EMR_SETBRUSHORGEX",
                                             "EMR_EOF",
                                             "EMR_SETPIXELV",
                                             "EMR_SETMAPPERFLAGS",
                                             "EMR_SETMAPMODE",
                                             "EMR_SETBKMODE",
                                             "EMR_SETPOLYFILLMODE",
                                             "EMR_SETROP2",
                                             "EMR_SETSTRETCHBLTMODE",
                                             "EMR_SETTEXTALIGN",
                                             "EMR_SETCOLORADJUSTMENT",
                                             "EMR_SETTEXTCOLOR",
                                             "EMR_SETBKCOLOR",
                                             "EMR_OFFSETCLIPRGN",
                                             "EMR_MOVETOEX",
                                             "EMR_SETMETARGN",
                                             "EMR_EXCLUDECLIPRECT",
                                             "EMR_INTERSECTCLIPRECT",
                                             "EMR_SCALEVIEWPORTEXTEX",
                                             "EMR_SCALEWINDOWEXTEX",
                                             "EMR_SAVEDC",
                                             "EMR_RESTOREDC",
                                             "EMR_SETWORLDTRANSFORM",
                                             "EMR_MODIFYWORLDTRANSFORM",
                                             "EMR_SELECTOBJECT",
                                             "EMR_CREATEPEN",
                                             "EMR_CREATEBRUSHINDIRECT",
                                             "EMR_DELETEOBJECT",
                                             "EMR_ANGLEARC",
                                             "EMR_ELLIPSE",
                                             "EMR_RECTANGLE",
                                             "EMR_ROUNDRECT",
                                             "EMR_ARC",
                                             "EMR_CHORD",
                                             "EMR_PIE",
                                             "EMR_SELECTPALETTE",
                                             "EMR_CREATEPALETTE",
                                             "EMR_SETPALETTEENTRIES",
                                             "EMR_RESIZEPALETTE",
                                             "EMR_REALIZEPALETTE",
                                             "EMR_EXTFLOODFILL",
                                             "EMR_LINETO",
                                             "EMR_ARCTO",
                                             "EMR_POLYDRAW",
                                             "EMR_SETARCDIRECTION",
                                             "EMR_SETMITERLIMIT",
                                             "EMR_BEGINPATH",
                                             "EMR_ENDPATH",
                                             "EMR_CLOSEFIGURE",
                                             "EMR_FILLPATH",
                                             "EMR_STROKEANDFILLPATH",
                                             "EMR_STROKEPATH",
                                             "EMR_FLATTENPATH",
                                             "EMR_WIDENPATH",
                                             "EMR_SELECTCLIPPATH",
                                             "EMR_ABORTPATH",
                                             nullptr,
                                             "EMR_COMMENT",
                                             "EMR_FILLRGN",
                                             "EMR_FRAMERGN",
                                             "EMR_INVERTRGN",
                                             "EMR_PAINTRGN",
                                             "EMR_EXTSELECTCLIPRGN",
                                             "EMR_BITBLT",
                                             "EMR_STRETCHBLT",
                                             "EMR_MASKBLT",
                                             "EMR_PLGBLT",
                                             "EMR_SETDIBITSTODEVICE",
                                             "EMR_STRETCHDIBITS",
                                             "EMR_EXTCREATEFONTINDIRECTW",
                                             "EMR_EXTTEXTOUTA",
                                             "EMR_EXTTEXTOUTW",
                                             "EMR_POLYBEZIER16",
                                             "EMR_POLYGON16",
                                             "EMR_POLYLINE16",
                                             "EMR_POLYBEZIERTO16",
                                             "EMR_POLYLINETO16",
                                             "EMR_POLYPOLYLINE16",
                                             "EMR_POLYPOLYGON16",
                                             "EMR_POLYDRAW16",
                                             "EMR_CREATEMONOBRUSH",
                                             "EMR_CREATEDIBPATTERNBRUSHPT",
                                             "EMR_EXTCREATEPEN",
                                             "EMR_POLYTEXTOUTA",
                                             "EMR_POLYTEXTOUTW",
                                             "EMR_SETICMMODE",
                                             "EMR_CREATECOLORSPACE",
                                             "EMR_SETCOLORSPACE",
                                             "EMR_DELETECOLORSPACE",
                                             "EMR_GLSRECORD",
                                             "EMR_GLSBOUNDEDRECORD",
                                             "EMR_PIXELFORMAT",
                                             "EMR_DRAWESCAPE",
                                             "EMR_EXTESCAPE",
                                             nullptr,
                                             "EMR_SMALLTEXTOUT",
                                             "EMR_FORCEUFIMAPPING",
                                             "EMR_NAMEDESCAPE",
                                             "EMR_COLORCORRECTPALETTE",
                                             "EMR_SETICMPROFILEA",
                                             "EMR_SETICMPROFILEW",
                                             "EMR_ALPHABLEND",
                                             "EMR_SETLAYOUT",
                                             "EMR_TRANSPARENTBLT",
                                             nullptr,
                                             "EMR_GRADIENTFILL",
                                             "EMR_SETLINKEDUFIS",
                                             "EMR_SETTEXTJUSTIFICATION",
                                             "EMR_COLORMATCHTOTARGETW",
                                             "EMR_CREATECOLORSPACEW"};
    // Names are indexed by type minus one; type 0, a type past the table or a nullptr gap gives
    // the generic name. Type 3 gives kNames[2], EMR_POLYGON.
    if (type >= 1 && type <= std::size(kNames) && kNames[type - 1])
        return kNames[type - 1];
    return "EMR record";
}

QString emfRecordLabel(quint32 type)
{
    // Known types keep their name; the others carry their number, so type 200 is labelled 'EMR
    // record 200'.
    if (type >= 1 && type <= 122 && qstrcmp(emfRecordName(type), "EMR record") != 0)
        return QString::fromLatin1(emfRecordName(type));
    return QStringLiteral("EMR record %1").arg(type);
}

std::optional<Metafile> parseEmf(QByteArray data, QString *why)
{
    // The lambda returns std::nullopt, which converts to an empty optional<Metafile>; why is
    // written only when given.
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    Metafile metafile;
    metafile.kind = Metafile::Kind::Emf;
    try {
        ByteCursor in(data, "EMR_HEADER");
        const quint32 type = in.u32le();
        const quint32 size = in.u32le();
        // 88 bytes is the smallest header this reads: 8 + 16 + 16 + 4 + 12 + 16 + 8 + 8, ending
        // after the millimetre size.
        if (type != quint32(EmfRecord::Header) || size < 88 || size > quint32(data.size()))
            return refuse(QStringLiteral("no EMF header"));
        const QRectF bounds = rectL(in);
        const QRectF frame = rectL(in); // hundredths of a millimetre
        if (in.u32le() != kEmfSignature)
            return refuse(QStringLiteral("no EMF signature"));
        in.skip(4 + 4 + 4);         // Version, Bytes, Records
        in.skip(2 + 2 + 4 + 4 + 4); // Handles, Reserved, nDescription, offDescription, nPalEntries
        const double deviceWidth = i32(in), deviceHeight = i32(in);
        const double mmWidth = i32(in), mmHeight = i32(in);
        Q_UNUSED(deviceHeight);
        Q_UNUSED(mmHeight);
        // The reference device's pixel width over its millimetre width: 1920 over 508 gives about
        // 3.78 pixels per millimetre. The heights are read only to move past them.
        if (deviceWidth > 0 && mmWidth > 0)
            metafile.devicePixelsPerMm = deviceWidth / mmWidth;
        const QRectF frameMm = frame.normalized();
        if (frameMm.width() > 0 && frameMm.height() > 0) {
            // The frame is in hundredths of a millimetre: scale turns it into device units and 72
            // / 2540 into points, so a frame 2540 wide is 72 points, one inch.
            const double scale = metafile.devicePixelsPerMm / 100;
            metafile.frame = QRectF(frameMm.left() * scale, frameMm.top() * scale, frameMm.width() * scale,
                                    frameMm.height() * scale);
            metafile.sizePoints = frameMm.size() * (72.0 / 2540.0);
        } else {
            // rclBounds is inclusive, in device units.
            const QRectF b = bounds.normalized();
            // The inclusive bounds 0 to 99 are 100 device units; at 3.78 pixels per millimetre
            // that is 100 * 72 / 25.4 / 3.78, about 75 points.
            metafile.frame = QRectF(b.left(), b.top(), b.width() + 1, b.height() + 1);
            metafile.sizePoints = metafile.frame.size() * (72.0 / 25.4 / metafile.devicePixelsPerMm);
        }
        // Rejects a frame that comes out not finite or empty by either route.
        if (!std::isfinite(metafile.frame.width()) || metafile.frame.width() <= 0 || metafile.frame.height() <= 0)
            return refuse(QStringLiteral("the EMF has an empty frame"));
        // An EMF+ header in the first comment tells a dual file from an EMF+-only one.
        const qsizetype next = size;
        // The first record after the header starts at the header's size; its type and size come
        // from 8 bytes before the whole comment goes to emfPlusDual.
        if (data.size() - next >= 8) {
            ByteCursor comment(QByteArrayView(data).sliced(next, 8), "EMR_COMMENT", next);
            const quint32 commentType = comment.u32le();
            const quint32 commentSize = comment.u32le();
            if (commentType == quint32(EmfRecord::GdiComment) && commentSize <= data.size() - next) {
                const auto dual = emfPlusDual(QByteArrayView(data).sliced(next, commentSize));
                // emfPlusOnly needs an EMF+ header with the dual flag clear; dualDrawnAsEmfPlus
                // needs the flag set and every EMF+ record drawable, which walks the whole file.
                metafile.emfPlusOnly = dual && !*dual;
                metafile.dualDrawnAsEmfPlus = dual && *dual && emfPlusDrawsWhole(data);
            }
        }
    } catch (const picture::FormatError &) {
        return refuse(QStringLiteral("the EMF header is cut short"));
    }
    // data is moved in only after the last read, since the cursors and views above point into its
    // bytes.
    metafile.data = std::move(data);
    return metafile;
}

// Plays the records in order and reports counts and notes. A record that fails to read is skipped
// on its own; the record limit or a broken walk ends playing early.
PlayReport playEmf(GdiCanvas &canvas, const Metafile &metafile, int depth)
{
    PlayReport report;
    const QByteArrayView data = metafile.data;
    EmfPlayer player(canvas);
    // An EMF+-only file draws through its EMF+ records, and through EMF
    // records only after EmfPlusGetDC; so does a dual file whose EMF+
    // records are all drawn here, another dual file through its EMF records.
    std::optional<EmfPlusPlayer> plus;
    if (metafile.emfPlusOnly || metafile.dualDrawnAsEmfPlus)
        plus.emplace(canvas, depth);
    // gdiRecordsFollow is asked again after each EMF+ comment, so whether the EMF records are
    // drawn can change from one comment to the next.
    bool drawEmfRecords = !plus;
    RecordWalker records = RecordWalker::emf(data);
    try {
        while (const auto record = records.next()) {
            // Every record counts against kMaxRecords, and after an EMF+ comment the records it
            // nested count too.
            if (++report.records > kMaxRecords)
                throw LimitReached{"records"};
            // A comment with no EMF+ records falls through to play, which ignores it.
            if (plus && record->type == quint32(EmfRecord::GdiComment)) {
                if (const QByteArrayView plusRecords = emfPlusRecordsOf(record->bytes); !plusRecords.isEmpty()) {
                    plus->playComment(plusRecords);
                    drawEmfRecords = plus->gdiRecordsFollow();
                    if (report.records + plus->nestedRecords() > kMaxRecords)
                        throw LimitReached{"records"};
                    continue;
                }
            }
            ByteCursor in = record->cursor(emfRecordName(record->type));
            // EMR_HEADER was read by parseEmf.
            if (record->offset > 0 && drawEmfRecords) {
                try {
                    player.play(record->type, in, record->bytes);
                } catch (const picture::FormatError &) {
                    ++report.skipped;
                    canvas.notDrawn(emfRecordLabel(record->type));
                }
            }
        }
        // A broken walk marks the report as stopped early, as the record limit does.
        report.stoppedEarly = records.broken();
    } catch (const LimitReached &) {
        report.stoppedEarly = true;
    }
    // The canvas's notes are gathered after the walk, however it ended.
    report.textNotShown = canvas.textNotShown();
    report.textLeftOut = canvas.textLeftOut();
    report.notDrawn = canvas.recordsNotDrawn();
    return report;
}

} // namespace quillary::readers::metafile

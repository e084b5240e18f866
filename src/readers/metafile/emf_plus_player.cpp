/*
 * Plays EMF+ records, which arrive inside the data of EMF comment records, onto a GdiCanvas by
 * turning each into QPainter calls. emfPlusRecordsOf cuts the EMF+ bytes out of one comment.
 * checkEmfPlus walks those bytes without drawing to learn whether every record can be played and
 * whether any of them draws. EmfPlusPlayer::playComment walks them again and hands each record to
 * State::play. State lives as long as the player, so the transforms, clip, saved states, the 64
 * object slots and a partly received object carry over from one comment to the next. Each drawing
 * record builds its shape in world units, and begin() sets the painter to map world to device to
 * painter before filling or stroking.
 */
#include "readers/metafile/emf_plus_player.h"

#include "painting/text_guard.h"
#include "readers/metafile/emf_player.h"
#include "readers/metafile/gdi_canvas.h"
#include "readers/metafile/record_reader.h"
#include "readers/metafile/wmf_player.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <array>
#include <cmath>

namespace quillary::readers::metafile {

namespace {

constexpr quint32 kSignature = 0x2B464D45; // "EMF+"
constexpr int kObjectSlots = 64;           // [MS-EMFPLUS] 2.3.5.1: object ids 0 to 63
// The most bytes an object split over continued Object records may announce as its total: 64 MiB;
// object() fails the record past it.
constexpr qint64 kMaxObjectBytes = 64ll << 20;
// readRegionNode counts every node of one region against kMaxRegionNodes and each nesting level
// against kMaxRegionDepth, and fails the region past either.
constexpr int kMaxRegionNodes = 256;
constexpr int kMaxRegionDepth = 32;
// FillClosedCurve, DrawClosedCurve and DrawCurve throw LimitReached for more points than this,
// before reading any of them.
constexpr int kMaxCurvePoints = 100'000;
// A region's nodes are combined as paths, whose cost grows with their size.
constexpr int kMaxRegionPathElements = 20'000;
// Metafile images drawn in one play: each draws from scratch.
constexpr int kMaxNestedPlays = 256;

// [MS-EMFPLUS] 2.1.1.1 RecordType.
enum class PlusRecord : quint16 {
    // The values run without a gap from 0x4001 to 0x403A; recordLabel indexes kRecordNames by type
    // minus 0x4001, and checkEmfPlus uses Header and SetTsClip as the ends of the known range.
    Header = 0x4001,
    EndOfFile = 0x4002,
    Comment = 0x4003,
    GetDc = 0x4004,
    MultiFormatStart = 0x4005,
    MultiFormatSection = 0x4006,
    MultiFormatEnd = 0x4007,
    Object = 0x4008,
    Clear = 0x4009,
    FillRects = 0x400A,
    DrawRects = 0x400B,
    FillPolygon = 0x400C,
    DrawLines = 0x400D,
    FillEllipse = 0x400E,
    DrawEllipse = 0x400F,
    FillPie = 0x4010,
    DrawPie = 0x4011,
    DrawArc = 0x4012,
    FillRegion = 0x4013,
    FillPath = 0x4014,
    DrawPath = 0x4015,
    FillClosedCurve = 0x4016,
    DrawClosedCurve = 0x4017,
    DrawCurve = 0x4018,
    DrawBeziers = 0x4019,
    DrawImage = 0x401A,
    DrawImagePoints = 0x401B,
    DrawString = 0x401C,
    SetRenderingOrigin = 0x401D,
    SetAntiAliasMode = 0x401E,
    SetTextRenderingHint = 0x401F,
    SetTextContrast = 0x4020,
    SetInterpolationMode = 0x4021,
    SetPixelOffsetMode = 0x4022,
    SetCompositingMode = 0x4023,
    SetCompositingQuality = 0x4024,
    Save = 0x4025,
    Restore = 0x4026,
    BeginContainer = 0x4027,
    BeginContainerNoParams = 0x4028,
    EndContainer = 0x4029,
    SetWorldTransform = 0x402A,
    ResetWorldTransform = 0x402B,
    MultiplyWorldTransform = 0x402C,
    TranslateWorldTransform = 0x402D,
    ScaleWorldTransform = 0x402E,
    RotateWorldTransform = 0x402F,
    SetPageTransform = 0x4030,
    ResetClip = 0x4031,
    SetClipRect = 0x4032,
    SetClipPath = 0x4033,
    SetClipRegion = 0x4034,
    OffsetClip = 0x4035,
    DrawDriverString = 0x4036,
    StrokeFillPath = 0x4037,
    SerializableObject = 0x4038,
    SetTsGraphics = 0x4039,
    SetTsClip = 0x403A,
};

// One name per PlusRecord value, in the same order, so that entry i names type 0x4001 + i.
const char *const kRecordNames[] = {"Header",
                                    "EndOfFile",
                                    "Comment",
                                    "GetDC",
                                    "MultiFormatStart",
                                    "MultiFormatSection",
                                    "MultiFormatEnd",
                                    "Object",
                                    "Clear",
                                    "FillRects",
                                    "DrawRects",
                                    "FillPolygon",
                                    "DrawLines",
                                    "FillEllipse",
                                    "DrawEllipse",
                                    "FillPie",
                                    "DrawPie",
                                    "DrawArc",
                                    "FillRegion",
                                    "FillPath",
                                    "DrawPath",
                                    "FillClosedCurve",
                                    "DrawClosedCurve",
                                    "DrawCurve",
                                    "DrawBeziers",
                                    "DrawImage",
                                    "DrawImagePoints",
                                    "DrawString",
                                    "SetRenderingOrigin",
                                    "SetAntiAliasMode",
                                    "SetTextRenderingHint",
                                    "SetTextContrast",
                                    "SetInterpolationMode",
                                    "SetPixelOffsetMode",
                                    "SetCompositingMode",
                                    "SetCompositingQuality",
                                    "Save",
                                    "Restore",
                                    "BeginContainer",
                                    "BeginContainerNoParams",
                                    "EndContainer",
                                    "SetWorldTransform",
                                    "ResetWorldTransform",
                                    "MultiplyWorldTransform",
                                    "TranslateWorldTransform",
                                    "ScaleWorldTransform",
                                    "RotateWorldTransform",
                                    "SetPageTransform",
                                    "ResetClip",
                                    "SetClipRect",
                                    "SetClipPath",
                                    "SetClipRegion",
                                    "OffsetClip",
                                    "DrawDriverString",
                                    "StrokeFillPath",
                                    "SerializableObject",
                                    "SetTSGraphics",
                                    "SetTSClip"};

// For example type 0x4008 gives index 7 and "EMF+ Object"; type 0x5000 lies past the table and
// gives "EMF+ record 0x5000".
QString recordLabel(quint16 type)
{
    const int index = int(type) - 0x4001;
    if (index >= 0 && index < int(std::size(kRecordNames)))
        return QStringLiteral("EMF+ %1").arg(QLatin1String(kRecordNames[index]));
    // The number is padded to four hex digits, so type 0x12 reads "EMF+ record 0x0012".
    return QStringLiteral("EMF+ record 0x%1").arg(type, 4, 16, QLatin1Char('0'));
}

// Record flags ([MS-EMFPLUS] 2.3).
constexpr quint16 kColourBrush = 0x8000; // S: the brush id is an ARGB colour
constexpr quint16 kCompressed = 0x4000;  // C: 16-bit integer coordinates
constexpr quint16 kRelative = 0x0800;    // P: points relative to the one before (EmfPlusPointR)
// L, W and A share bit 0x2000; which one it means depends on the record that reads it.
constexpr quint16 kClosed = 0x2000;      // L of DrawLines
constexpr quint16 kWinding = 0x2000;     // W of FillClosedCurve
constexpr quint16 kAppend = 0x2000;      // A: the matrix multiplies after the world transform
constexpr quint16 kContinued = 0x8000;   // of Object: more of it follows
// EmfPlusPathPointFlags, in the path object's 32-bit field.
constexpr quint32 kPathRle = 0x1000;

// Stands in `otherwise` for NaN, infinity or any magnitude of 1e9 or more, so a damaged float
// never reaches Qt geometry; 3e9 becomes 0, and 12.5 stays 12.5.
double finiteOr(double value, double otherwise = 0)
{
    return std::isfinite(value) && std::abs(value) < 1e9 ? value : otherwise;
}

// A transform with any of its six entries non-finite or above 1e12 in magnitude fails; callers
// then keep the transform they had or fall back to the identity.
bool finiteTransform(const QTransform &t)
{
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) {
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    }
    return true;
}

// The six floats are read in the order m11, m12, m21, m22, dx, dy and are not filtered here;
// callers check the result with finiteTransform.
QTransform readMatrix(ByteCursor &in)
{
    const double m11 = f32(in), m12 = f32(in), m21 = f32(in), m22 = f32(in), dx = f32(in), dy = f32(in);
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// Each field goes through finiteOr; a negative width or height is kept, and callers that need a
// positive box call normalized().
QRectF readRectF(ByteCursor &in)
{
    const double x = finiteOr(f32(in)), y = finiteOr(f32(in)), w = finiteOr(f32(in)), h = finiteOr(f32(in));
    return QRectF(x, y, w, h);
}

QRectF readRect(ByteCursor &in, quint16 flags)
{
    // The C flag picks four signed 16-bit integers (8 bytes) over four floats (16 bytes), the
    // sizes FillRects and DrawRects pass to needItems.
    if (!(flags & kCompressed))
        return readRectF(in);
    const double x = i16(in), y = i16(in), w = i16(in), h = i16(in);
    return QRectF(x, y, w, h);
}

QColor argb(quint32 value)
{
    // The value is read as 0xAARRGGBB, the layout of QRgb, so alpha comes from the top byte.
    return QColor::fromRgba(value);
}

// EmfPlusInteger7 or EmfPlusInteger15 ([MS-EMFPLUS] 2.2.2.21, 2.2.2.22).
int relativeCoordinate(ByteCursor &in)
{
    // A set top bit makes a two-byte value whose 15 bits carry a sign at 0x4000: bytes 0x80 0x05
    // give 5, and 0xFF 0xFF give 0x7FFF − 0x8000 = −1. Otherwise the single byte carries 7 bits
    // with a sign at 0x40: 0x3F gives 63 and 0x7F gives 127 − 128 = −1.
    const quint8 first = in.u8();
    if (first & 0x80) {
        const int value = ((first & 0x7F) << 8) | in.u8();
        return value & 0x4000 ? value - 0x8000 : value;
    }
    return first & 0x40 ? int(first) - 0x80 : int(first);
}

QPolygonF readPoints(ByteCursor &in, qint64 count, quint32 flags)
{
    // needItems gets the least bytes one point can take in each encoding: 2 for relative points
    // (one byte per coordinate at least), 4 for compressed, 8 for floats. The check comes before
    // reserve() so a false count cannot ask for a huge allocation.
    needItems(in, count, flags & kRelative ? 2 : flags & kCompressed ? 4 : 8, "EMF+ points");
    if (count > kMaxPathElements)
        throw LimitReached{"EMF+ points"};
    QPolygonF points;
    // Relative points add up from the origin: deltas (1,2) then (3,−1) give the points (1,2) and
    // (4,1).
    if (flags & kRelative) {
        points.reserve(count);
        QPointF at;
        for (qint64 i = 0; i < count; ++i) {
            const int dx = relativeCoordinate(in);
            // dx is read into its own statement because the order in which a function's arguments
            // are evaluated is unspecified, and x must be read before y.
            at += QPointF(dx, relativeCoordinate(in));
            points.append(at);
        }
    } else if (flags & kCompressed) {
        points.reserve(count);
        for (qint64 i = 0; i < count; ++i) {
            const double x = i16(in);
            points.append(QPointF(x, i16(in)));
        }
    } else {
        points.reserve(count);
        for (qint64 i = 0; i < count; ++i) {
            const double x = finiteOr(f32(in));
            points.append(QPointF(x, finiteOr(f32(in))));
        }
    }
    return points;
}

// EmfPlusPath ([MS-EMFPLUS] 2.2.1.6): points and their types.
QPainterPath readPath(ByteCursor &in)
{
    // The point types follow the points, either one byte per point or, with the RLE flag, as pairs
    // of run length and type byte.
    in.skip(4); // Version
    const quint32 count = in.u32le();
    const quint32 flags = in.u32le();
    const QPolygonF points = readPoints(in, count, flags);
    std::vector<quint8> types;
    types.reserve(count);
    if (flags & kPathRle) {
        while (types.size() < count) {
            // Only the low six bits count as the run length; a run of 0 adds nothing, and the loop
            // reads the next pair.
            const quint8 run = in.u8() & 0x3F;
            const quint8 type = in.u8();
            // The `types.size() < count` test stops a run from filling past the point count; for
            // example, a run of 5 with two slots left adds only two types.
            for (int i = 0; i < run && types.size() < count; ++i)
                types.push_back(type);
        }
    } else {
        needItems(in, count, 1, "EMF+ point types");
        for (quint32 i = 0; i < count; ++i)
            types.push_back(in.u8());
    }
    QPainterPath path;
    for (quint32 i = 0; i < count; ++i) {
        // The low three bits select the point type: 0 starts a figure, 3 begins a Bézier that uses
        // this point and the next two, and any other value draws a line. The first point always
        // starts a figure, whatever its type says.
        const quint8 type = types[i] & 0x07;
        if (type == 0 || path.elementCount() == 0) {
            path.moveTo(points[i]);
        } else if (type == 3 && i + 2 < count) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            path.lineTo(points[i]);
        }
        // After a Bézier, i has moved on two points, so the close bit 0x80 is read from the type
        // of the curve's last point.
        if (types[i] & 0x80)
            path.closeSubpath();
    }
    return path;
}

// A region: the union, intersection ... of rectangles and paths, in world units.
struct PlusRegion
{
    // Region node types 1 to 5 combine two nodes as paths; `infinite` marks a region without
    // bounds, which everywhere() stands in for when it is combined or filled.
    QPainterPath area;
    bool infinite = false;
};

QPainterPath everywhere()
{
    QPainterPath all;
    // A square 2e7 units on a side, centred on the origin.
    all.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
    return all;
}

PlusRegion combineRegions(const PlusRegion &a, const PlusRegion &b, quint32 mode)
{
    // The check adds the element counts of both paths and fails the record before any path boolean
    // runs.
    if (a.area.elementCount() + b.area.elementCount() > kMaxRegionPathElements)
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ region paths too large to combine"));
    const QPainterPath left = a.infinite ? everywhere() : a.area;
    const QPainterPath right = b.infinite ? everywhere() : b.area;
    // Modes 1 to 5 are intersect, union, xor, exclude (a minus b) and complement (b minus a); any
    // other mode returns `a` unchanged. Only intersect and union keep the infinite flag; the other
    // modes give a finite area cut from the everywhere() square.
    switch (mode) {
    case 1: return {left.intersected(right), a.infinite && b.infinite};
    case 2: return {left.united(right), a.infinite || b.infinite};
    case 3: return {left.united(right).subtracted(left.intersected(right)), false};
    case 4: return {left.subtracted(right), false};
    case 5: return {right.subtracted(left), false};
    default: return a;
    }
}

// EmfPlusRegionNode ([MS-EMFPLUS] 2.2.2.40), depth first.
PlusRegion readRegionNode(ByteCursor &in, int depth, int &nodes)
{
    // `nodes` is shared by reference across the whole recursion, so it counts every node of the
    // region; `depth` rises by one per level of children.
    if (++nodes > kMaxRegionNodes || depth > kMaxRegionDepth)
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ region too large"));
    const quint32 type = in.u32le();
    switch (type) {
    // The rectangle node: the rectangle is normalized so a negative width or height still covers
    // its area.
    case 0x10000000: {
        PlusRegion rect;
        rect.area.addRect(readRectF(in).normalized());
        return rect;
    }
    case 0x10000001: {
        // The path node is read through a cursor of its own stated size, so readPath cannot read
        // past that size.
        const quint32 size = in.u32le();
        ByteCursor data = in.sub(size, "EMF+ region path");
        return {readPath(data), false};
    }
    // The empty node gives an empty, finite region; the infinite node gives an empty area with the
    // flag set.
    case 0x10000002: return {};
    case 0x10000003: return {{}, true};
    default:
        // The combining nodes read their two children depth first, the left whole before the
        // right.
        if (type >= 1 && type <= 5) {
            const PlusRegion left = readRegionNode(in, depth + 1, nodes);
            const PlusRegion right = readRegionNode(in, depth + 1, nodes);
            return combineRegions(left, right, type);
        }
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ region node %1").arg(type));
    }
}

// A brush object: solid colours, hatches, textures and gradients all end up as one QBrush.
struct PlusBrush
{
    QBrush brush; // in world units
};

struct PlusPen
{
    // The pen's colour, or its gradient or texture, read by readBrush from the end of the pen
    // object.
    QBrush brush;
    double width = 1;
    quint32 unit = 0; // UnitType; World: the width is in world units
    Qt::PenStyle style = Qt::SolidLine;
    QList<qreal> dashes; // in widths
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    double miterLimit = 10;
};

// Either field is filled by readImage; drawImage plays `metafile` whenever it is non-empty and
// only otherwise draws `bitmap`.
struct PlusImage
{
    QImage bitmap;
    QByteArray metafile; // a WMF or EMF
};

struct PlusFont
{
    // The em size in units of `unit`; drawString and drawDriverString turn it into world units.
    double emSize = 12;
    quint32 unit = 3; // UnitPoint
    qint32 style = 0; // bold 1, italic 2, underline 4, strikeout 8
    QString family;
};

struct PlusFormat
{
    // drawString reads bit 0x1000 as NoWrap; the alignments take 0 near, 1 centre and 2 far, and
    // any other value is treated as near.
    quint32 flags = 0;
    quint32 alignment = 0; // near, centre, far
    quint32 lineAlignment = 0;
};

// Objects of other types are stored as PlusOther and drawing with a PlusOther does nothing, since
// objectOf finds no object of the wanted type in that slot. PlusObject's monostate is an empty
// slot: the start value, and what object() leaves while reading a new object.
struct PlusOther
{
};

using PlusObject = std::variant<std::monostate, PlusBrush, PlusPen, QPainterPath, PlusRegion, PlusImage, PlusFont,
                                PlusFormat, PlusOther>;

// Everything Save and BeginContainer keep.
struct GraphicsState
{
    // The world transform maps world units into page units; worldToDevice adds the page scale
    // after it.
    QTransform world;
    quint32 pageUnit = 1; // UnitDisplay
    double pageScale = 1;
    std::optional<QPainterPath> clip; // device units; none: the whole frame
    // Only SetAntiAliasMode writes this, and it always sets it to true.
    bool antialias = true;
};

// readBrush turns the NoBrush returned for the other styles into a solid of the mean of the two
// colours.
Qt::BrushStyle hatchStyle(quint32 style)
{
    // HatchStyle ([MS-EMFPLUS] 2.1.1.13): the first six are GDI's.
    switch (style) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

QColor mean(const QColor &a, const QColor &b)
{
    // Each channel is the integer mean, rounded down: red 255 and red 0 give 127.
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2,
                  (a.alpha() + b.alpha()) / 2);
}

QColor lerp(const QColor &a, const QColor &b, double t)
{
    // t is clamped to [0, 1] and a non-finite t becomes 0. Each channel is rounded to the nearest
    // integer: 0 to 255 at t = 0.5 gives 127.5 and so 128.
    t = std::clamp(finiteOr(t), 0.0, 1.0);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// The cubic Béziers through `points` of a cardinal spline of `tension`.
QPainterPath cardinalSpline(const QPolygonF &points, double tension, bool closed)
{
    // Fewer than two points give an empty path.
    QPainterPath path;
    const qsizetype n = points.size();
    if (n < 2)
        return path;
    // A non-finite tension becomes 0.5, and the result is clamped to [0, 4] and then divided by 3;
    // tension 0.5 gives t = 1/6.
    const double t = std::clamp(finiteOr(tension, 0.5), 0.0, 4.0) / 3;
    // An open curve repeats its end points past either end; a closed curve wraps round, so at(−1)
    // is the last point.
    auto at = [&](qsizetype i) {
        if (closed)
            return points[(i % n + n) % n];
        return points[std::clamp<qsizetype>(i, 0, n - 1)];
    };
    path.moveTo(points[0]);
    const qsizetype segments = closed ? n : n - 1;
    for (qsizetype i = 0; i < segments; ++i) {
        const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        // Each segment runs from p1 to p2 with control points p1 + (p2 − p0)·t and p2 − (p3 −
        // p1)·t. For the open points (0,0), (3,0), (6,0) at t = 1/6, the first segment has p0 = p1
        // = (0,0) and controls (0.5,0) and (2,0).
        path.cubicTo(p1 + (p2 - p0) * t, p2 - (p3 - p1) * t, p2);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

} // namespace

// An empty view means no EMF+ data: the comment is under 16 bytes, the signature at offset 12
// differs, or DataSize is under 4 or runs past the comment.
QByteArrayView emfPlusRecordsOf(QByteArrayView comment)
{
    // EMR_COMMENT: type, size, DataSize, then the data: "EMF+" and records.
    if (comment.size() < 16)
        return {};
    // DataSize counts the signature, so the records are DataSize − 4 bytes from offset 16. A
    // 40-byte comment with DataSize 28 gives the 24 bytes from 16 to 40.
    const quint32 dataSize = qFromLittleEndian<quint32>(comment.data() + 8);
    if (qFromLittleEndian<quint32>(comment.data() + 12) != kSignature || dataSize < 4
        || qint64(dataSize) > comment.size() - 12)
        return {};
    return comment.sliced(16, dataSize - 4);
}

// The walk reads only the 12-byte headers and a little of DrawDriverString's data, and draws
// nothing. Any record it cannot accept returns at once with the first member false, keeping
// whether a drawing record was already seen. Fewer than 12 bytes left at the end are ignored.
EmfPlusCheck checkEmfPlus(QByteArrayView records)
{
    EmfPlusCheck check;
    qsizetype position = 0;
    while (records.size() - position >= 12) {
        const quint16 type = qFromLittleEndian<quint16>(records.data() + position);
        const quint16 flags = qFromLittleEndian<quint16>(records.data() + position + 2);
        const quint32 size = qFromLittleEndian<quint32>(records.data() + position + 4);
        const quint32 dataSize = qFromLittleEndian<quint32>(records.data() + position + 8);
        // `size` of at least 12 also makes sure `position` moves forward on each pass, so the loop
        // ends.
        if (size < 12 || qint64(size) > records.size() - position || dataSize > size - 12)
            return {false, check.draws};
        const QByteArrayView data = records.sliced(position + 12, dataSize);
        // Drawing records are the types from Clear to DrawString, plus DrawDriverString.
        if ((type >= quint16(PlusRecord::Clear) && type <= quint16(PlusRecord::DrawString))
            || type == quint16(PlusRecord::DrawDriverString))
            check.draws = true;
        switch (PlusRecord(type)) {
        case PlusRecord::StrokeFillPath: return {false, check.draws};
        case PlusRecord::Object: {
            // Brushes, pens, paths, regions, images, fonts, string formats
            // and image attributes; not custom line caps.
            const int objectType = (flags >> 8) & 0x7F;
            // Object types outside 1 to 8 fail the check.
            if (objectType < 1 || objectType > 8)
                return {false, check.draws};
            break;
        }
        case PlusRecord::DrawDriverString:
            // Glyph numbers of the author's font cannot be shown.
            if (data.size() < 8 || !(qFromLittleEndian<quint32>(data.data() + 4) & 1))
                return {false, check.draws};
            break;
        default:
            // Any type outside Header to SetTsClip fails the check; StrokeFillPath, though in
            // range, fails above.
            if (type < quint16(PlusRecord::Header) || type > quint16(PlusRecord::SetTsClip))
                return {false, check.draws};
            break;
        }
        position += size;
    }
    return check;
}

struct EmfPlusPlayer::State
{
    // `depth` counts the metafiles this one is nested in; drawNested passes depth + 1 to the EMF
    // it plays.
    State(GdiCanvas &c, int d) : canvas(c), depth(d) {}

    GdiCanvas &canvas;
    int depth;
    // Device pixels per inch used by unitScale; the EMF+ Header record replaces them.
    double dpiX = 96, dpiY = 96;
    GraphicsState gs;
    // Saved states with the index that Save or BeginContainer gave; Restore and EndContainer
    // search this one stack for that index.
    std::vector<std::pair<quint32, GraphicsState>> saved;
    std::array<PlusObject, kObjectSlots> objects;
    // The id whose continued Object parts are being gathered in `pending`, −1 when none is;
    // pendingTotal is the whole size the first part announced.
    int pendingId = -1; // an object whose records continue
    QByteArray pending;
    qint64 pendingTotal = 0;
    // True while the record just played is GetDc; gdiRecordsFollow reports it after playComment
    // returns.
    bool getDc = false;
    // The records played by all nested metafiles so far, checked against kMaxRecords; nestedPlays
    // counts the metafile images drawn, against kMaxNestedPlays.
    qint64 nestedRecords = 0;
    int nestedPlays = 0;

    void play(quint16 type, quint16 flags, ByteCursor &in);

    template <class T> const T *objectOf(quint32 id) const
    {
        // Null when the id is out of range or the slot holds another kind of object; every caller
        // then draws nothing.
        return id < quint32(kObjectSlots) ? std::get_if<T>(&objects[id]) : nullptr;
    }

    // Mapping.
    double unitScale(quint32 unit, bool vertical) const
    {
        // Device pixels per unit: at 96 dpi a point is 96/72 ≈ 1.333 pixels, a millimetre 96/25.4
        // ≈ 3.78, and a document unit 0.32.
        const double dpi = vertical ? dpiY : dpiX;
        switch (unit) {
        case 3: return dpi / 72;   // UnitPoint
        case 4: return dpi;        // UnitInch
        case 5: return dpi / 300;  // UnitDocument
        case 6: return dpi / 25.4; // UnitMillimeter
        default: return 1;         // UnitWorld, UnitDisplay and UnitPixel: device pixels
        }
    }
    QTransform worldToDevice() const
    {
        // The page transform is a pure scale applied after the world transform; with page unit
        // millimetre, page scale 1, 96 dpi and the identity world, the world point (10,0) maps to
        // (37.8,0).
        const QTransform page = QTransform::fromScale(unitScale(gs.pageUnit, false) * gs.pageScale,
                                                      unitScale(gs.pageUnit, true) * gs.pageScale);
        const QTransform whole = gs.world * page;
        // A non-finite product falls back to the identity rather than to a transform Qt would
        // choke on.
        return finiteTransform(whole) ? whole : QTransform();
    }
    // The square root of the absolute determinant, a mean scale of the mapping: x scaled by 2 and
    // y by 8 gives 4.
    double worldScale() const { return std::sqrt(std::abs(worldToDevice().determinant())); }
    void setWorld(const QTransform &transform)
    {
        // A singular or non-finite transform is ignored, and the world transform already in place
        // stays.
        if (finiteTransform(transform) && transform.determinant() != 0)
            gs.world = transform;
    }
    void multiplyWorld(const QTransform &transform, quint16 flags)
    {
        // Qt applies the left factor first. With A set, `transform` acts after the world
        // transform; without it, `transform` acts first, in world units.
        setWorld(flags & kAppend ? gs.world * transform : transform * gs.world);
    }

    // State.
    void save(quint32 index)
    {
        // kMaxSavedStates bounds the stack, and one more Save throws LimitReached.
        if (saved.size() >= size_t(kMaxSavedStates))
            throw LimitReached{"EMF+ saved states"};
        saved.emplace_back(index, gs);
    }
    void restore(quint32 index)
    {
        // The search runs from the newest entry; the match and everything saved after it are
        // dropped. An index that was never saved changes nothing.
        for (size_t i = saved.size(); i-- > 0;) {
            if (saved[i].first == index) {
                gs = saved[i].second;
                saved.resize(i);
                return;
            }
        }
    }

    // Clipping.
    void combineClip(const QPainterPath &device, quint32 mode, bool infinite = false);

    // Drawing.
    QPainter &begin(const QTransform &extra = {});
    void end(QPainter &painter) { painter.restore(); }
    bool fits(const QRectF &worldBounds, const QTransform &extra = {}) const;
    void fill(const QPainterPath &path, const QBrush &brush);
    void stroke(const QPainterPath &path, const PlusPen &pen);
    std::optional<QBrush> brush(quint16 flags, quint32 id) const;
    const PlusPen *pen(quint32 id) const { return objectOf<PlusPen>(id); }
    QPen qtPen(const PlusPen &pen) const;
    void drawImage(const PlusImage &image, const QTransform &place, const QRectF &source, const QRectF &target);
    void drawNested(const QByteArray &data, const QTransform &place, const QRectF &target);
    QFont qtFont(const PlusFont &font) const;
    void drawString(quint16 flags, ByteCursor &in);
    void drawDriverString(quint16 flags, ByteCursor &in);

    // Objects.
    void object(quint16 flags, ByteCursor &in);
    PlusObject readObject(quint32 type, ByteCursor &in);
    QBrush readBrush(ByteCursor &in);
    PlusPen readPen(ByteCursor &in);
    PlusImage readImage(ByteCursor &in);
};

// The State is created here and owned by the player, so everything in it lasts across every
// playComment call.
EmfPlusPlayer::EmfPlusPlayer(GdiCanvas &canvas, int depth) : m_state(std::make_unique<State>(canvas, depth)) {}

EmfPlusPlayer::~EmfPlusPlayer() = default;

bool EmfPlusPlayer::gdiRecordsFollow() const
{
    // True only when the last record of the last comment played was GetDc.
    return m_state->getDc;
}

qint64 EmfPlusPlayer::nestedRecords() const
{
    // The records played by nested metafile images, for the caller to add to its own count.
    return m_state->nestedRecords;
}

void EmfPlusPlayer::playComment(QByteArrayView records)
{
    State &s = *m_state;
    // getDc is cleared first so that a comment with no well-formed record leaves it false.
    s.getDc = false;
    qsizetype position = 0;
    while (records.size() - position >= 12) {
        const quint16 type = qFromLittleEndian<quint16>(records.data() + position);
        const quint16 flags = qFromLittleEndian<quint16>(records.data() + position + 2);
        const quint32 size = qFromLittleEndian<quint32>(records.data() + position + 4);
        const quint32 dataSize = qFromLittleEndian<quint32>(records.data() + position + 8);
        // Bad framing is reported under the record's type, and the rest of this comment is
        // dropped, since the next record's position can no longer be known.
        if (size < 12 || qint64(size) > records.size() - position || dataSize > size - 12) {
            s.canvas.notDrawn(recordLabel(type));
            return;
        }
        ByteCursor in(records.sliced(position + 12, dataSize), "EMF+ record");
        s.getDc = type == quint16(PlusRecord::GetDc);
        // Only picture::FormatError is caught here: the record is reported as not drawn and the
        // next one still plays. Any other exception goes to the caller.
        try {
            s.play(type, flags, in);
        } catch (const picture::FormatError &) {
            s.canvas.notDrawn(recordLabel(type));
        }
        position += size;
    }
}

void EmfPlusPlayer::State::play(quint16 type, quint16 flags, ByteCursor &in)
{
    using R = PlusRecord;
    switch (R(type)) {
    case R::Header: {
        // Only a resolution with both values from 1 to 99,999 replaces the 96 dpi default.
        in.skip(4 + 4); // Version, EmfPlusFlags
        const quint32 x = in.u32le(), y = in.u32le();
        if (x > 0 && x < 100'000 && y > 0 && y < 100'000) {
            dpiX = x;
            dpiY = y;
        }
        break;
    }
    case R::Object: object(flags, in); break;
    case R::Clear: {
        const QColor colour = argb(in.u32le());
        QPainter &painter = begin();
        // The drawing transform begin() set is replaced so that the frame, in device units, is
        // filled whole; the clip begin() set up still applies.
        painter.setTransform(canvas.deviceToPainter());
        painter.fillRect(canvas.frame(), colour);
        end(painter);
        break;
    }
    case R::FillRects:
    case R::DrawRects: {
        // FillRects reads a brush id before the count; DrawRects takes its pen id from the low
        // byte of the flags.
        const bool filling = R(type) == R::FillRects;
        const auto fillBrush = filling ? brush(flags, in.u32le()) : std::nullopt;
        const quint32 count = in.u32le();
        // The check comes before the loop so a false count fails before any rectangle is read.
        needItems(in, count, flags & kCompressed ? 8 : 16, "EMF+ rectangles");
        QPainterPath path;
        for (quint32 i = 0; i < count; ++i)
            path.addRect(readRect(in, flags));
        if (filling && fillBrush)
            fill(path, *fillBrush);
        else if (const PlusPen *p = filling ? nullptr : pen(flags & 0xFF))
            stroke(path, *p);
        break;
    }
    case R::FillPolygon: {
        const auto fillBrush = brush(flags, in.u32le());
        QPainterPath path;
        // Fills close the polygon whatever the flags; DrawLines closes only with L.
        path.addPolygon(readPoints(in, in.u32le(), flags));
        path.closeSubpath();
        if (fillBrush)
            fill(path, *fillBrush);
        break;
    }
    case R::DrawLines: {
        QPainterPath path;
        path.addPolygon(readPoints(in, in.u32le(), flags));
        if (flags & kClosed)
            path.closeSubpath();
        if (const PlusPen *p = pen(flags & 0xFF))
            stroke(path, *p);
        break;
    }
    case R::FillEllipse:
    case R::DrawEllipse: {
        const auto fillBrush = R(type) == R::FillEllipse ? brush(flags, in.u32le()) : std::nullopt;
        QPainterPath path;
        path.addEllipse(readRect(in, flags));
        if (fillBrush)
            fill(path, *fillBrush);
        else if (const PlusPen *p = R(type) == R::DrawEllipse ? pen(flags & 0xFF) : nullptr)
            stroke(path, *p);
        break;
    }
    case R::FillPie:
    case R::DrawPie:
    case R::DrawArc: {
        const auto fillBrush = R(type) == R::FillPie ? brush(flags, in.u32le()) : std::nullopt;
        // The sweep is clamped to one full turn either way.
        const double start = finiteOr(f32(in)), sweep = std::clamp(finiteOr(f32(in)), -360.0, 360.0);
        const QRectF box = readRect(in, flags);
        // Angles run clockwise on the page; Qt's run the other way.
        QPainterPath path;
        if (R(type) == R::DrawArc) {
            // The arc starts without a line from the centre; pies start at the centre, run out to
            // the arc and close back. Start 0 with sweep 90 runs from three o'clock to six o'clock
            // as seen on the page.
            path.arcMoveTo(box, -start);
            path.arcTo(box, -start, -sweep);
        } else {
            path.moveTo(box.center());
            path.arcTo(box, -start, -sweep);
            path.closeSubpath();
        }
        if (fillBrush)
            fill(path, *fillBrush);
        else if (const PlusPen *p = R(type) == R::FillPie ? nullptr : pen(flags & 0xFF))
            stroke(path, *p);
        break;
    }
    case R::FillRegion: {
        const auto fillBrush = brush(flags, in.u32le());
        const PlusRegion *region = objectOf<PlusRegion>(flags & 0xFF);
        if (fillBrush && region)
            fill(region->infinite ? everywhere() : region->area, *fillBrush);
        break;
    }
    case R::FillPath: {
        const auto fillBrush = brush(flags, in.u32le());
        const QPainterPath *path = objectOf<QPainterPath>(flags & 0xFF);
        if (fillBrush && path)
            fill(*path, *fillBrush);
        break;
    }
    case R::DrawPath: {
        // DrawPath carries its pen id in the data and its path id in the low byte of the flags.
        const PlusPen *p = pen(in.u32le());
        const QPainterPath *path = objectOf<QPainterPath>(flags & 0xFF);
        if (p && path)
            stroke(*path, *p);
        break;
    }
    case R::FillClosedCurve: {
        const auto fillBrush = brush(flags, in.u32le());
        const double tension = f32(in);
        const quint32 count = in.u32le();
        if (count > quint32(kMaxCurvePoints))
            throw LimitReached{"EMF+ curve"};
        QPainterPath path = cardinalSpline(readPoints(in, count, flags), tension, true);
        // W picks the nonzero winding rule; without it the fill is even-odd.
        path.setFillRule(flags & kWinding ? Qt::WindingFill : Qt::OddEvenFill);
        if (fillBrush)
            fill(path, *fillBrush);
        break;
    }
    case R::DrawClosedCurve:
    case R::DrawCurve: {
        const bool closed = R(type) == R::DrawClosedCurve;
        const double tension = f32(in);
        quint32 offset = 0, segments = 0;
        if (!closed) {
            offset = in.u32le();
            segments = in.u32le();
        }
        const quint32 count = in.u32le();
        if (count > quint32(kMaxCurvePoints))
            throw LimitReached{"EMF+ curve"};
        QPolygonF points = readPoints(in, count, flags);
        QPainterPath path = cardinalSpline(points, tension, closed);
        // Only a part of the curve is drawn when the offset is above 0 or fewer segments than the
        // points allow are asked for; an offset past the points keeps the whole curve. Count 5,
        // offset 1 and 2 segments give last = min(4, 3) = 3, so points 1 to 3 are drawn as an open
        // curve.
        if (!closed && (offset > 0 || segments + 1 < count) && offset < count) {
            // Only `segments` segments from `offset` are drawn; the curve
            // still bends through its neighbours, which this ignores.
            const qsizetype last = std::min<qsizetype>(count - 1, qsizetype(offset) + segments);
            path = cardinalSpline(points.mid(offset, last - offset + 1), tension, false);
        }
        if (const PlusPen *p = pen(flags & 0xFF))
            stroke(path, *p);
        break;
    }
    case R::DrawBeziers: {
        const QPolygonF points = readPoints(in, in.u32le(), flags);
        if (points.isEmpty())
            break;
        QPainterPath path(points[0]);
        // Groups of three points follow the start point; a group that is short is dropped, so 7
        // points give two curves and 6 points one.
        for (qsizetype i = 1; i + 2 < points.size(); i += 3)
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
        if (const PlusPen *p = pen(flags & 0xFF))
            stroke(path, *p);
        break;
    }
    case R::DrawImage: {
        in.skip(4); // ImageAttributesID: colour adjustments are not applied
        in.skip(4); // SrcUnit: pixels of the image, as its bitmaps are stored
        // The source rectangle is always floats; only the target follows the C flag.
        const QRectF source = readRectF(in);
        const QRectF target = readRect(in, flags);
        if (const PlusImage *image = objectOf<PlusImage>(flags & 0xFF))
            drawImage(*image, {}, source, target);
        break;
    }
    case R::DrawImagePoints: {
        in.skip(8); // ImageAttributesID, SrcUnit
        const QRectF source = readRectF(in);
        const quint32 count = in.u32le();
        const QPolygonF points = readPoints(in, count, flags);
        // Only exactly three points with a source of nonzero width and height are drawn.
        if (points.size() != 3 || source.width() == 0 || source.height() == 0)
            break;
        // The source's top left, top right and bottom left corners go to the three points.
        const QPointF across = (points[1] - points[0]) / source.width();
        const QPointF down = (points[2] - points[0]) / source.height();
        // `place` sends the source's top left to points[0], a step of one source width to
        // points[1] and one height to points[2]. Source (0,0,10,20) with points (5,5), (25,5),
        // (5,45) gives across (2,0), down (0,2), and so a scale of 2 shifted by (5,5).
        const QTransform place(across.x(), across.y(), down.x(), down.y(),
                               points[0].x() - source.x() * across.x() - source.y() * down.x(),
                               points[0].y() - source.x() * across.y() - source.y() * down.y());
        if (const PlusImage *image = objectOf<PlusImage>(flags & 0xFF))
            drawImage(*image, place, source, source);
        break;
    }
    case R::DrawString: drawString(flags, in); break;
    case R::DrawDriverString: drawDriverString(flags, in); break;
    // The mode in the flags is not read.
    case R::SetAntiAliasMode: gs.antialias = true; break; // drawn smooth whatever the file asks
    case R::Save:
    case R::BeginContainerNoParams: save(in.u32le()); break;
    case R::Restore:
    case R::EndContainer: restore(in.u32le()); break;
    case R::BeginContainer: {
        const QRectF target = readRectF(in);
        QRectF source = readRectF(in);
        // The state is saved before the container's transform is applied, so EndContainer with
        // this index restores the world as it was.
        save(in.u32le());
        // The source rectangle is converted from the unit in the low byte of the flags into page
        // units: a source in inches with page unit pixel at 96 dpi is scaled by 96.
        const double unit = unitScale(flags & 0xFF, false) / unitScale(gs.pageUnit, false);
        source = QRectF(source.topLeft() * unit, source.size() * unit);
        if (source.width() != 0 && source.height() != 0) {
            // The container maps the source onto the target: source (0,0,100,100) and target
            // (10,10,50,50) give a scale of 0.5 and then a shift by (10,10). Flags 0 make it act
            // before the current world transform.
            const QTransform container =
                QTransform::fromTranslate(-source.x(), -source.y())
                * QTransform::fromScale(target.width() / source.width(), target.height() / source.height())
                * QTransform::fromTranslate(target.x(), target.y());
            multiplyWorld(container, 0);
        }
        break;
    }
    case R::SetWorldTransform: setWorld(readMatrix(in)); break;
    case R::ResetWorldTransform: gs.world = QTransform(); break;
    case R::MultiplyWorldTransform: multiplyWorld(readMatrix(in), flags); break;
    case R::TranslateWorldTransform: {
        const double dx = finiteOr(f32(in));
        multiplyWorld(QTransform::fromTranslate(dx, finiteOr(f32(in))), flags);
        break;
    }
    case R::ScaleWorldTransform: {
        const double sx = finiteOr(f32(in));
        multiplyWorld(QTransform::fromScale(sx, finiteOr(f32(in))), flags);
        break;
    }
    case R::RotateWorldTransform: multiplyWorld(QTransform().rotate(finiteOr(f32(in))), flags); break;
    case R::SetPageTransform: {
        const double scale = f32(in);
        // A scale that is not finite or not in (0, 1e6) leaves both the page unit and the scale
        // unchanged.
        if (std::isfinite(scale) && scale > 0 && scale < 1e6) {
            gs.pageUnit = flags & 0xFF;
            gs.pageScale = scale;
        }
        break;
    }
    case R::ResetClip: gs.clip.reset(); break;
    case R::SetClipRect: {
        QPainterPath rect;
        rect.addRect(readRectF(in).normalized());
        // Bits 8 to 11 of the flags give the combine mode. Clips are kept in device units, so
        // later changes to the world transform do not move them.
        combineClip(worldToDevice().map(rect), (flags >> 8) & 0x0F);
        break;
    }
    case R::SetClipPath: {
        if (const QPainterPath *path = objectOf<QPainterPath>(flags & 0xFF))
            combineClip(worldToDevice().map(*path), (flags >> 8) & 0x0F);
        break;
    }
    case R::SetClipRegion: {
        if (const PlusRegion *region = objectOf<PlusRegion>(flags & 0xFF))
            combineClip(worldToDevice().map(region->area), (flags >> 8) & 0x0F, region->infinite);
        break;
    }
    case R::OffsetClip: {
        const double dx = finiteOr(f32(in)), dy = finiteOr(f32(in));
        if (gs.clip) {
            const QTransform m = worldToDevice();
            // The offset is in world units; the device shift is the difference of two mapped
            // points, so a scale or rotation applies but the translation part cancels. Without a
            // clip nothing moves.
            const QPointF shift = m.map(QPointF(dx, dy)) - m.map(QPointF(0, 0));
            gs.clip = gs.clip->translated(shift);
        }
        break;
    }
    // Settings that change nothing a PDF shows, comments, and the
    // brackets of alternative formats (whose first section is drawn).
    case R::EndOfFile:
    case R::Comment:
    case R::GetDc:
    case R::MultiFormatStart:
    case R::MultiFormatSection:
    case R::MultiFormatEnd:
    case R::SetRenderingOrigin:
    case R::SetTextRenderingHint:
    case R::SetTextContrast:
    case R::SetInterpolationMode:
    case R::SetPixelOffsetMode:
    case R::SetCompositingMode:
    case R::SetCompositingQuality:
    case R::SerializableObject:
    case R::SetTsGraphics:
    case R::SetTsClip: break;
    // Types that no case handles are reported under their label.
    default: canvas.notDrawn(recordLabel(type)); break;
    }
}

// An infinite region clips as the whole frame. A mode above 5 leaves the clip as it was.
void EmfPlusPlayer::State::combineClip(const QPainterPath &device, quint32 mode, bool infinite)
{
    // CombineMode ([MS-EMFPLUS] 2.1.1.4): replace, intersect, union, xor,
    // exclude, complement. No clip is the whole frame.
    QPainterPath frame;
    frame.addRect(canvas.frame());
    const QPainterPath current = gs.clip ? *gs.clip : frame;
    const QPainterPath area = infinite ? frame : device;
    switch (mode) {
    case 0: gs.clip = area; break;
    case 1: gs.clip = current.intersected(area); break;
    case 2: gs.clip = current.united(area); break;
    case 3: gs.clip = current.united(area).subtracted(current.intersected(area)); break;
    case 4: gs.clip = current.subtracted(area); break;
    case 5: gs.clip = area.subtracted(current); break;
    default: break;
    }
}

QPainter &EmfPlusPlayer::State::begin(const QTransform &extra)
{
    // Each begin() must be paired with end(), which undoes this save().
    QPainter &painter = canvas.preparedPainter();
    painter.save();
    // The clip is set while the painter maps device units, since Qt fixes a clip path by the
    // transform in force when it is set; the setTransform after it does not move it. IntersectClip
    // keeps whatever clip the canvas's painter already has.
    if (gs.clip) {
        painter.setTransform(canvas.deviceToPainter());
        painter.setClipPath(*gs.clip, Qt::IntersectClip);
    }
    painter.setRenderHint(QPainter::Antialiasing, gs.antialias);
    // `extra` acts first, then the world and page mapping, then the canvas's device-to-painter
    // mapping.
    painter.setTransform(extra * worldToDevice() * canvas.deviceToPainter());
    return painter;
}

bool EmfPlusPlayer::State::fits(const QRectF &worldBounds, const QTransform &extra) const
{
    // The bounds are mapped to device units; a shape any edge of which is non-finite or past
    // kMaxCoordinate is skipped without a note.
    const QRectF device = (extra * worldToDevice()).mapRect(worldBounds);
    for (double v : {device.left(), device.right(), device.top(), device.bottom()}) {
        if (!std::isfinite(v) || std::abs(v) > kMaxCoordinate)
            return false;
    }
    return true;
}

void EmfPlusPlayer::State::fill(const QPainterPath &path, const QBrush &brush)
{
    // An empty path, an empty brush or a shape that does not fit draws nothing.
    if (path.isEmpty() || brush.style() == Qt::NoBrush || !fits(path.controlPointRect()))
        return;
    QPainter &painter = begin();
    painter.fillPath(path, brush);
    end(painter);
}

void EmfPlusPlayer::State::stroke(const QPainterPath &path, const PlusPen &pen)
{
    if (path.isEmpty() || !fits(path.controlPointRect()))
        return;
    QPainter &painter = begin();
    painter.strokePath(path, qtPen(pen));
    end(painter);
}

std::optional<QBrush> EmfPlusPlayer::State::brush(quint16 flags, quint32 id) const
{
    // With S set, the 32-bit id is itself the ARGB colour.
    if (flags & kColourBrush)
        return QBrush(argb(id));
    if (const PlusBrush *found = objectOf<PlusBrush>(id))
        return found->brush;
    // No colour flag and no brush in that slot: callers skip the fill.
    return std::nullopt;
}

QPen EmfPlusPlayer::State::qtPen(const PlusPen &pen) const
{
    // The width in world units: a pen of another unit is as wide on the
    // page whatever the world transform.
    const double scale = worldScale();
    double width = pen.width;
    // A width in world units is kept as given. Any other unit is turned into device pixels and
    // divided by the world scale, so it keeps its size on the page: 1 mm at 96 dpi is 3.78 pixels,
    // or 1.89 world units under a world scale of 2.
    if (pen.unit != 0 && scale > 0)
        width = pen.width * unitScale(pen.unit, false) / scale;
    // Thinner than a device pixel: the one-pixel line.
    if (!std::isfinite(width) || width * scale < 1)
        width = 0;
    QPen result(pen.brush, std::min(width, kMaxCoordinate), pen.style, pen.cap, pen.join);
    if (pen.style == Qt::CustomDashLine && !pen.dashes.isEmpty())
        result.setDashPattern(pen.dashes);
    result.setMiterLimit(pen.miterLimit);
    return result;
}

void EmfPlusPlayer::State::drawImage(const PlusImage &image, const QTransform &place, const QRectF &source,
                                     const QRectF &target)
{
    // A metafile image is played through drawNested, and the source rectangle is not used for it.
    if (!image.metafile.isEmpty()) {
        drawNested(image.metafile, place, target);
        return;
    }
    if (image.bitmap.isNull() || target.isEmpty() || !fits(target, place))
        return;
    // The source is cut to the bitmap's bounds, and falls back to the whole bitmap when nothing is
    // left: (−10,−10,50,50) on a 20×20 bitmap becomes (0,0,20,20).
    QRectF from = source.normalized().intersected(QRectF(image.bitmap.rect()));
    if (from.isEmpty())
        from = QRectF(image.bitmap.rect());
    QPainter &painter = begin(place);
    painter.drawImage(target, image.bitmap, from);
    end(painter);
}

void EmfPlusPlayer::State::drawNested(const QByteArray &data, const QTransform &place, const QRectF &target)
{
    // The play is counted even when the depth check or the parse then fails.
    if (++nestedPlays > kMaxNestedPlays) {
        canvas.notDrawn(QStringLiteral("EMF+ DrawImage (too many metafile images)"));
        return;
    }
    // kMaxMetafileDepth bounds the nesting; the play that would reach it is refused.
    if (depth + 1 >= kMaxMetafileDepth) {
        canvas.notDrawn(QStringLiteral("EMF+ DrawImage (a metafile nested too deep)"));
        return;
    }
    const auto nested = parseMetafile(data);
    if (!nested) {
        canvas.notDrawn(QStringLiteral("EMF+ DrawImage (a damaged metafile)"));
        return;
    }
    if (target.isEmpty() || !fits(target, place))
        return;
    QPainter &painter = begin(place);
    PlayReport report;
    {
        // The inner canvas maps the nested metafile's frame onto `target`, drawing with the
        // painter begin() set up; its scope ends before end() restores the painter.
        GdiCanvas inner(painter, nested->frame, target, canvas.options(), nested->devicePixelsPerMm);
        report = nested->kind == Metafile::Kind::Emf ? playEmf(inner, *nested, depth + 1) : playWmf(inner, *nested);
    }
    end(painter);
    canvas.countTextNotShown(report.textNotShown);
    canvas.countTextLeftOut(report.textLeftOut);
    // The nested play's tallies are merged into this canvas, each unshown record name repeated as
    // often as it was counted.
    for (const auto &[name, count] : report.notDrawn) {
        for (int i = 0; i < count; ++i)
            canvas.notDrawn(name);
    }
    // The count runs across every nested play of this player; passing kMaxRecords throws
    // LimitReached, which playComment does not catch.
    nestedRecords += report.records;
    if (nestedRecords > kMaxRecords)
        throw LimitReached{"records"};
}

QFont EmfPlusPlayer::State::qtFont(const PlusFont &plus) const
{
    QFont font;
    // When the options supply a fontFamily callback, the family the file names goes through it
    // first.
    const QString family = canvas.options().fontFamily ? canvas.options().fontFamily(plus.family, 1) : plus.family;
    // An empty family leaves the default font's family.
    if (!family.isEmpty())
        font.setFamilies({const_cast<GdiCanvas &>(canvas).usableFamily(family)});
    font.setBold(plus.style & 1);
    font.setItalic(plus.style & 2);
    font.setUnderline(plus.style & 4);
    font.setStrikeOut(plus.style & 8);
    return font;
}

void EmfPlusPlayer::State::drawString(quint16 flags, ByteCursor &in)
{
    // The fields come in the order brush, format id, length, layout rectangle, then the characters
    // as UTF-16 code units.
    const auto textBrush = brush(flags, in.u32le());
    const PlusFormat *format = objectOf<PlusFormat>(in.u32le());
    const quint32 length = in.u32le();
    const QRectF layoutWorld = readRectF(in);
    needItems(in, length, 2, "EMF+ string");
    QString text;
    text.reserve(length);
    for (quint32 i = 0; i < length; ++i)
        text.append(QChar(char16_t(in.u16le())));
    const PlusFont *plus = objectOf<PlusFont>(flags & 0xFF);
    if (!plus || !textBrush || text.isEmpty())
        return;
    // The em in world units: a font of another unit keeps its size on the
    // page, as the page transform converts it.
    const double em = plus->unit == 0
                          ? plus->emSize
                          : plus->emSize * unitScale(plus->unit, true) / (unitScale(gs.pageUnit, true) * gs.pageScale);
    // Only the em square at the layout's corner is checked against the coordinate limit.
    if (!std::isfinite(em) || em <= 0 || !fits(QRectF(layoutWorld.topLeft(), QSizeF(em, em))))
        return;
    // Text is set in device-sized units (the world's scale taken out), so
    // that a font a fraction of a world unit high is not asked for.
    const double k = worldScale();
    if (!(k > 0))
        return;
    // The layout is multiplied by k and the painter scaled by 1/k, so positions land where they
    // did while the font is asked for at its size on the device.
    const QRectF layout(layoutWorld.topLeft() * k, layoutWorld.size() * k);
    QFont font = qtFont(*plus);
    QPainter &painter = begin(QTransform::fromScale(1 / k, 1 / k));
    const double dpi = painter.device() ? std::max(1, painter.device()->logicalDpiY()) : 72;
    // The device size becomes points for the painter's device: 16 pixels at k = 1 and 96 dpi give
    // 12 points. Without a device 72 dpi is assumed.
    font.setPointSizeF(canvas.usableSize(em * k * 72 / dpi));
    painter.setFont(font);
    painter.setPen(QPen(*textBrush, 0));
    int align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    if (format) {
        // StringAlignment: near, centre, far; StringFormatFlags NoWrap 0x1000, NoClip 0x4000.
        align = (format->alignment == 1   ? Qt::AlignHCenter
                 : format->alignment == 2 ? Qt::AlignRight
                                          : Qt::AlignLeft)
                | (format->lineAlignment == 1   ? Qt::AlignVCenter
                   : format->lineAlignment == 2 ? Qt::AlignBottom
                                                : Qt::AlignTop);
        wrap = !(format->flags & 0x1000);
    }
    bool drawn;
    // A layout with no width or height is taken as a point.
    if (layout.width() <= 0 || layout.height() <= 0) {
        // No layout box: the text's top left (or its alignment point) is the box's corner.
        const QFontMetricsF metrics(font, painter.device());
        const double width = metrics.horizontalAdvance(text);
        double x = layout.x();
        if (align & Qt::AlignHCenter)
            x -= width / 2;
        else if (align & Qt::AlignRight)
            x -= width;
        // The text's top sits at the point, so the baseline goes one ascent below it; centre and
        // far alignment move x back by half or all of the text's width.
        drawn = painting::drawText(painter, QPointF(x, layout.y() + metrics.ascent()), text);
    } else {
        // Text is never clipped to the layout, whatever the format's NoClip flag says.
        drawn = painting::drawText(painter, layout, align | (wrap ? Qt::TextWordWrap : 0) | Qt::TextDontClip, text);
    }
    end(painter);
    // drawText returns false for text it left out, and that is tallied on the canvas.
    if (!drawn)
        canvas.countTextLeftOut();
}

void EmfPlusPlayer::State::drawDriverString(quint16 flags, ByteCursor &in)
{
    // DriverStringOptionsFlags: CmapLookup 1 (the glyphs are characters),
    // Vertical 2, RealizedAdvance 4 (only the first position is given).
    const auto textBrush = brush(flags, in.u32le());
    const quint32 options = in.u32le();
    const quint32 matrixPresent = in.u32le();
    const quint32 count = in.u32le();
    // Each glyph takes two bytes for its code and eight for its float position, and both arrays
    // are checked in one go.
    needItems(in, count, 2 + 8, "EMF+ glyphs");
    QString text;
    text.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        text.append(QChar(char16_t(in.u16le())));
    // The flags are passed as 0, so positions are always read as float pairs, whatever the
    // record's C flag says.
    QPolygonF positions = readPoints(in, count, 0);
    QTransform extra;
    // A matrix that is singular or not finite is read but not used.
    if (matrixPresent) {
        const QTransform m = readMatrix(in);
        if (finiteTransform(m) && m.determinant() != 0)
            extra = m;
    }
    const PlusFont *plus = objectOf<PlusFont>(flags & 0xFF);
    if (!plus || !textBrush || text.isEmpty())
        return;
    if (!(options & 1)) {
        // Glyph numbers of the author's font: they mean nothing in another.
        canvas.countTextNotShown();
        return;
    }
    const double em = plus->unit == 0
                          ? plus->emSize
                          : plus->emSize * unitScale(plus->unit, true) / (unitScale(gs.pageUnit, true) * gs.pageScale);
    // The positions' bounds are widened by an em on each side before the check, to take in the
    // glyphs drawn at them.
    if (!std::isfinite(em) || em <= 0 || !fits(positions.boundingRect().adjusted(-em, -em, em, em), extra))
        return;
    // k is the scale of the whole mapping, including the record's own matrix.
    const double k = std::sqrt(std::abs((extra * worldToDevice()).determinant()));
    if (!(k > 0) || !std::isfinite(k))
        return;
    for (QPointF &p : positions)
        p *= k;
    QFont font = qtFont(*plus);
    // The 1/k scale acts first and the record's matrix after, both before the world transform, so
    // the scaled positions return to the matrix's units.
    QPainter &painter = begin(QTransform::fromScale(1 / k, 1 / k) * extra);
    const double dpi = painter.device() ? std::max(1, painter.device()->logicalDpiY()) : 72;
    font.setPointSizeF(canvas.usableSize(em * k * 72 / dpi));
    painter.setFont(font);
    painter.setPen(QPen(*textBrush, 0));
    // textRoute decides how this font can be drawn: LeftOut is tallied and nothing drawn, Glyphs
    // draws the text, and any other route fills the outlines.
    const painting::TextRoute route = painting::textRoute(painter, font);
    if (route == painting::TextRoute::LeftOut) {
        end(painter);
        canvas.countTextLeftOut();
        return;
    }
    const QFontMetricsF metrics(font, painter.device());
    QPointF at = positions[0];
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        // A surrogate pair is drawn as one piece, at the position of its first code unit.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            length = 2;
        const QString piece = text.mid(i, length);
        // With RealizedAdvance only the first position is used, and each piece moves along by its
        // advance; otherwise each piece sits at its own position.
        if (!(options & 4))
            at = positions[i];
        if (route == painting::TextRoute::Glyphs)
            painter.drawText(at, piece);
        else
            painting::fillTextOutline(painter, at, piece, font);
        at.rx() += metrics.horizontalAdvance(piece);
        i += length - 1;
    }
    end(painter);
}

// ---------------------------------------------------------------------------
// Objects

void EmfPlusPlayer::State::object(quint16 flags, ByteCursor &in)
{
    // The low byte of the flags is the object id and bits 8 to 14 its type.
    const quint32 id = flags & 0xFF;
    const quint32 type = (flags >> 8) & 0x7F;
    if (id >= quint32(kObjectSlots))
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ object id %1").arg(id));
    QByteArray whole;
    // Each continued part begins with the whole size. Total 100: a first part of 60 bytes is kept
    // and returns, and a second of 40 reaches 100 and is read as one object.
    if (flags & kContinued) {
        // [MS-EMFPLUS] 2.3.5.1: each part gives the whole size; the object
        // is complete once that many bytes have come.
        const quint32 total = in.u32le();
        // A part for another id drops what was gathered and starts afresh with this total.
        if (pendingId != int(id)) {
            pendingId = int(id);
            pending.clear();
            pendingTotal = total;
        }
        // pending is cleared before failing, so later parts do not build on a damaged object.
        if (pendingTotal > kMaxObjectBytes || pending.size() + in.remaining() > pendingTotal) {
            pendingId = -1;
            pending.clear();
            picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ object larger than it says"));
        }
        pending += in.bytes(in.remaining()).toByteArray();
        if (pending.size() < pendingTotal)
            return;
        whole = std::exchange(pending, {});
        pendingId = -1;
    } else if (pendingId == int(id)) {
        // The last part, without the continue flag.
        whole = std::exchange(pending, {}) + in.bytes(in.remaining()).toByteArray();
        pendingId = -1;
    }
    // The slot is emptied first, so if reading fails it holds nothing and not the old object.
    objects[id] = std::monostate{};
    // A null `whole` means the object came whole in this record and is read from it directly.
    if (whole.isNull()) {
        objects[id] = readObject(type, in);
    } else {
        ByteCursor all(whole, "EMF+ object");
        objects[id] = readObject(type, all);
    }
}

PlusObject EmfPlusPlayer::State::readObject(quint32 type, ByteCursor &in)
{
    // ObjectType ([MS-EMFPLUS] 2.1.1.22).
    switch (type) {
    case 1: return PlusBrush{readBrush(in)};
    case 2: return readPen(in);
    case 3: return readPath(in);
    // A region object: Version, the node count, then its root node.
    case 4: {
        in.skip(4); // Version
        in.skip(4); // RegionNodeCount: the nodes are counted as they are read
        int nodes = 0;
        return readRegionNode(in, 0, nodes);
    }
    case 5: return readImage(in);
    case 6: {
        PlusFont font;
        in.skip(4); // Version
        // A non-finite em size becomes 0, which drawString and drawDriverString then skip.
        font.emSize = finiteOr(f32(in));
        font.unit = in.u32le();
        font.style = i32(in);
        in.skip(4); // Reserved
        const quint32 length = in.u32le();
        needItems(in, length, 2, "EMF+ font name");
        for (quint32 i = 0; i < length; ++i)
            font.family.append(QChar(char16_t(in.u16le())));
        return font;
    }
    case 7: {
        PlusFormat format;
        in.skip(4); // Version
        format.flags = in.u32le();
        in.skip(4); // Language
        format.alignment = in.u32le();
        format.lineAlignment = in.u32le();
        return format;
    }
    // Object types other than 1 to 7 are kept as PlusOther.
    default: return PlusOther{}; // image attributes, custom line caps
    }
}

QBrush EmfPlusPlayer::State::readBrush(ByteCursor &in)
{
    in.skip(4); // Version
    const quint32 type = in.u32le();
    // BrushType ([MS-EMFPLUS] 2.1.1.3).
    switch (type) {
    case 0: return QBrush(argb(in.u32le()));
    case 1: {
        const quint32 style = in.u32le();
        const QColor fore = argb(in.u32le()), back = argb(in.u32le());
        const Qt::BrushStyle pattern = hatchStyle(style);
        // A style with no Qt pattern becomes a solid of the two colours' mean.
        if (pattern == Qt::NoBrush)
            return QBrush(mean(fore, back));
        // The pattern's lines in the fore colour; the gaps are left, as
        // a PDF pattern cannot carry two colours here.
        return QBrush(fore, pattern);
    }
    case 2: {
        const quint32 flags = in.u32le();
        in.skip(4); // WrapMode
        QTransform transform;
        // Bit 0x02 of the brush flags means a transform follows, before the image.
        if (flags & 0x02)
            transform = readMatrix(in);
        const PlusImage image = readImage(in);
        // An image that could not be read gives a gray fill.
        if (image.bitmap.isNull())
            return QBrush(Qt::gray);
        QBrush brush(image.bitmap);
        if (finiteTransform(transform) && transform.determinant() != 0)
            brush.setTransform(transform);
        return brush;
    }
    case 3: {
        in.skip(4 + 4); // BrushDataFlags, WrapMode
        const QColor centre = argb(in.u32le());
        in.skip(8); // CenterPointF
        const quint32 count = in.u32le();
        // A path gradient is drawn as one colour: the mean of the centre colour and the first
        // surrounding colour, or the centre alone when there are no surrounding colours or no
        // bytes left.
        if (count == 0 || in.remaining() < 4)
            return QBrush(centre);
        return QBrush(mean(centre, argb(in.u32le())));
    }
    case 4: {
        const quint32 flags = in.u32le();
        in.skip(4); // WrapMode: what lies beyond the rectangle keeps its end colours
        const QRectF rect = readRectF(in);
        const QColor start = argb(in.u32le()), stop = argb(in.u32le());
        in.skip(8); // Reserved1, Reserved2
        QTransform transform;
        if (flags & 0x02)
            transform = readMatrix(in);
        // The gradient runs left to right across the rectangle, at its vertical centre.
        QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
        QGradientStops stops{{0, start}, {1, stop}};
        // Bit 0x04 selects preset colours and takes precedence over the blend factors of bit 0x08;
        // positions are clamped to [0, 1].
        if (flags & 0x04) {
            // Preset colours: positions and colours.
            const quint32 count = in.u32le();
            needItems(in, count, 8, "EMF+ gradient colours");
            // All the positions are read before all the colours, as the two arrays are stored one
            // after the other.
            std::vector<double> positions;
            for (quint32 i = 0; i < count; ++i)
                positions.push_back(std::clamp(finiteOr(f32(in)), 0.0, 1.0));
            stops.clear();
            for (quint32 i = 0; i < count; ++i)
                stops.append({positions[i], argb(in.u32le())});
        } else if (flags & 0x08) {
            // Blend factors along the gradient: positions and factors.
            const quint32 count = in.u32le();
            needItems(in, count, 8, "EMF+ gradient factors");
            std::vector<double> positions;
            for (quint32 i = 0; i < count; ++i)
                positions.push_back(std::clamp(finiteOr(f32(in)), 0.0, 1.0));
            stops.clear();
            for (quint32 i = 0; i < count; ++i)
                stops.append({positions[i], lerp(start, stop, f32(in))});
        }
        // Stops are sorted by position; the sort is stable, so stops at the same position keep
        // their order in the file.
        std::stable_sort(stops.begin(), stops.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // No stops from a preset or blend list of count 0: the start-to-stop pair is restored.
        if (stops.isEmpty())
            stops = {{0, start}, {1, stop}};
        gradient.setStops(stops);
        // A rectangle of zero width gives a solid of the mean of the end colours.
        if (rect.width() == 0) {
            QColor sum = start;
            return QBrush(mean(sum, stop));
        }
        QBrush brush(gradient);
        if (finiteTransform(transform) && transform.determinant() != 0)
            brush.setTransform(transform);
        return brush;
    }
    default: picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ brush type %1").arg(type));
    }
}

PlusPen EmfPlusPlayer::State::readPen(ByteCursor &in)
{
    PlusPen pen;
    // After unit and width, each optional field is present only when its bit is set, and in bit
    // order; each must be read or skipped so that the brush at the end starts in the right place.
    in.skip(4 + 4); // Version, Type
    const quint32 flags = in.u32le();
    pen.unit = in.u32le();
    // A negative width is taken as its magnitude, and a non-finite one as 0.
    pen.width = std::abs(finiteOr(f32(in)));
    // PenDataFlags ([MS-EMFPLUS] 2.1.2.7): the optional fields, in order.
    if (flags & 0x01)
        in.skip(24); // Transform
    auto capOf = [](qint32 cap) {
        // LineCapType: flat, square, round, triangle, then anchors.
        switch (cap) {
        // 1 or 0x11 gives a square cap, 2 or 0x12 a round one, and any other value flat.
        case 1:
        case 0x11: return Qt::SquareCap;
        case 2:
        case 0x12: return Qt::RoundCap;
        default: return Qt::FlatCap;
        }
    };
    if (flags & 0x02)
        pen.cap = capOf(i32(in));
    if (flags & 0x04)
        in.skip(4); // EndCap: Qt has one cap for both ends
    if (flags & 0x08) {
        // LineJoinType: miter, bevel, round, miter clipped.
        switch (in.u32le()) {
        case 1: pen.join = Qt::BevelJoin; break;
        case 2: pen.join = Qt::RoundJoin; break;
        // Miter clipped and any unknown value are drawn as miter joins.
        default: pen.join = Qt::MiterJoin; break;
        }
    }
    if (flags & 0x10)
        pen.miterLimit = std::clamp(finiteOr(f32(in), 10), 1.0, 100.0);
    if (flags & 0x20) {
        // LineStyle: solid, dash, dot, dash dot, dash dot dot, custom.
        switch (i32(in)) {
        case 1: pen.style = Qt::DashLine; break;
        case 2: pen.style = Qt::DotLine; break;
        case 3: pen.style = Qt::DashDotLine; break;
        case 4: pen.style = Qt::DashDotDotLine; break;
        case 5: pen.style = Qt::CustomDashLine; break;
        default: pen.style = Qt::SolidLine; break;
        }
    }
    if (flags & 0x40)
        in.skip(4); // DashedLineCapType
    if (flags & 0x80)
        in.skip(4); // DashOffset
    if (flags & 0x100) {
        const quint32 count = in.u32le();
        needItems(in, count, 4, "EMF+ dashes");
        for (quint32 i = 0; i < count; ++i)
            pen.dashes.append(std::clamp(finiteOr(f32(in), 1), 0.01, 1000.0));
        // Qt needs dash and gap in pairs, so an odd list repeats its last entry: [3] becomes [3,
        // 3].
        if (pen.dashes.size() % 2)
            pen.dashes.append(pen.dashes.back());
        // A dash list on a solid pen turns it into a custom dash pen.
        if (pen.style == Qt::SolidLine)
            pen.style = Qt::CustomDashLine;
    }
    if (flags & 0x200)
        in.skip(4); // PenAlignment
    if (flags & 0x400) {
        const quint32 count = in.u32le();
        needItems(in, count, 4, "EMF+ compound line");
        in.skip(qint64(count) * 4);
    }
    for (quint32 cap : {0x800u, 0x1000u}) {
        if (flags & cap) {
            const quint32 size = in.u32le();
            // Custom line caps are read through their size prefix and dropped.
            in.sub(size, "EMF+ custom line cap");
        }
    }
    pen.brush = readBrush(in);
    return pen;
}

PlusImage EmfPlusPlayer::State::readImage(ByteCursor &in)
{
    PlusImage image;
    in.skip(4); // Version
    const quint32 type = in.u32le();
    // A metafile image: the metafile type is skipped, and the stated size of bytes is kept for
    // drawNested.
    if (type == 2) {
        // EmfPlusMetafile: its type (WMF, placeable WMF, EMF, EMF+ only,
        // EMF+ dual), its size and its bytes.
        in.skip(4);
        const quint32 size = in.u32le();
        image.metafile = in.bytes(size).toByteArray();
        return image;
    }
    if (type != 1)
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ image type %1").arg(type));
    // A bitmap: width, height, stride, pixel format, and whether the data is raw pixels or a
    // compressed file.
    const qint32 width = i32(in), height = i32(in), stride = i32(in);
    const quint32 format = in.u32le();
    const quint32 kind = in.u32le();
    if (kind == 1) {
        // Compressed: PNG, JPEG, GIF, TIFF ... as the image readers read them.
        const QByteArray bytes = in.bytes(in.remaining()).toByteArray();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The size comes from the image header, before any decoding, so the 4 bytes per pixel can
        // be taken from the canvas's budget first.
        const QSize size = reader.size();
        if (!size.isValid() || !canvas.takeBitmapBytes(qint64(size.width()) * size.height() * 4)) {
            canvas.notDrawn(QStringLiteral("EMF+ image (too large or unreadable)"));
            return image;
        }
        image.bitmap = reader.read();
        return image;
    }
    // Pixels: PixelFormat ([MS-EMFPLUS] 2.1.1.25), rows top down.
    if (width <= 0 || height <= 0 || stride <= 0 || !canvas.takeBitmapBytes(qint64(width) * height * 4)) {
        canvas.notDrawn(QStringLiteral("EMF+ image (too large or unreadable)"));
        return image;
    }
    QImage::Format qtFormat = QImage::Format_Invalid;
    int bits = 0;
    // Each known pixel format maps to a Qt format and its bits per pixel; any other format is
    // reported and left out.
    switch (format) {
    case 0x0026200A: qtFormat = QImage::Format_ARGB32, bits = 32; break;
    case 0x000E200B: qtFormat = QImage::Format_ARGB32_Premultiplied, bits = 32; break;
    case 0x00022009: qtFormat = QImage::Format_RGB32, bits = 32; break;
    case 0x00021808: qtFormat = QImage::Format_BGR888, bits = 24; break;
    case 0x00021005: qtFormat = QImage::Format_RGB555, bits = 16; break;
    case 0x00021006: qtFormat = QImage::Format_RGB16, bits = 16; break;
    case 0x00030803: qtFormat = QImage::Format_Indexed8, bits = 8; break;
    case 0x00030101: qtFormat = QImage::Format_Mono, bits = 1; break;
    default: break;
    }
    if (qtFormat == QImage::Format_Invalid) {
        canvas.notDrawn(QStringLiteral("EMF+ image (pixel format 0x%1)").arg(format, 8, 16, QLatin1Char('0')));
        return image;
    }
    QList<QRgb> palette;
    // Formats of 8 bits or fewer carry a palette; only the first 256 entries are kept, and the
    // rest are skipped.
    if (bits <= 8) {
        // EmfPlusPalette: flags, count, ARGB entries.
        in.skip(4);
        const quint32 count = in.u32le();
        needItems(in, count, 4, "EMF+ palette");
        for (quint32 i = 0; i < count && i < 256; ++i)
            palette.append(in.u32le());
        if (count > 256)
            in.skip(qint64(count - 256) * 4);
    }
    // The last row starts at stride × (height − 1) and needs one row's bytes, and the stride must
    // hold a row: width 10 at 24 bits needs 30-byte rows, so stride 32 and height 5 need 32 × 4 +
    // 30 = 158 bytes.
    if (qint64(stride) * (height - 1) + (qint64(width) * bits + 7) / 8 > in.remaining()
        || qint64(stride) < (qint64(width) * bits + 7) / 8)
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("EMF+ bitmap past its record"));
    const QByteArrayView pixels = in.bytes(in.remaining());
    QImage decoded(width, height, qtFormat);
    if (decoded.isNull())
        return image;
    const qsizetype rowBytes = (qsizetype(width) * bits + 7) / 8;
    // Rows lie stride bytes apart in the record; only the row's own bytes are copied, without the
    // padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(decoded.scanLine(y), pixels.data() + qsizetype(y) * stride, size_t(rowBytes));
    if (bits <= 8) {
        // A short palette is filled out with black to 2^bits entries: 2 for 1-bit and 256 for
        // 8-bit images.
        while (palette.size() < (1 << bits))
            palette.append(qRgb(0, 0, 0));
        decoded.setColorTable(palette);
    }
    image.bitmap = decoded;
    return image;
}

} // namespace quillary::readers::metafile

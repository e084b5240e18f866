/*
 * Reads a WMF file into a Metafile and plays its records onto a GdiCanvas. readLayout checks the
 * optional placeable header and the 18-byte record header, and finds where the records begin.
 * parseWmf uses it to choose the frame: the placeable bounds, else the first window the records
 * set, else the bounds of one trial playback. playWmf maps that frame onto the canvas, walks the
 * records with RecordWalker and hands each one to WmfPlayer::play, which decodes the parameters
 * into canvas calls. A record whose fields run short is counted as skipped and noted as not drawn,
 * and playback goes on with the next record.
 */
#include "readers/metafile/wmf_player.h"

#include "readers/metafile/dib.h"
#include "readers/metafile/gdi_canvas.h"
#include "readers/metafile/record_reader.h"
#include "readers/metafile/record_walker.h"

#include <QPainter>
#include <QPicture>

namespace quillary::readers::metafile {

namespace {

// The first 32-bit value of a file that has the placeable header; any other value means
// META_HEADER starts at offset 0.
constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;
constexpr qsizetype kHeaderSize = 18; // META_HEADER, 9 words
constexpr quint32 kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10;

// What is known after the headers.
struct Layout
{
    // Offset of the first record: 18 without a placeable header, 40 with one (22 bytes of
    // placeable header before the 18).
    qsizetype recordsStart = 0;
    bool placeable = false;
    QRectF boundingBox; // logical units (placeable only)
    // Stays 1440 unless a placeable header gives a nonzero count.
    double unitsPerInch = 1440;
};

// Reads the headers but not the records. On failure it returns nullopt and, when why is not null,
// stores a reason there; a file too short for a field ends in the FormatError catch.
std::optional<Layout> readLayout(QByteArrayView data, QString *why)
{
    // Returns std::nullopt, which converts to the caller's optional<Layout>, so each refusal is a
    // single return.
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    Layout layout;
    ByteCursor in(data, "metafile header");
    try {
        // The size check keeps a file of under 4 bytes from reading the key; such a file takes the
        // else path and fails on the header fields instead.
        if (data.size() >= 4 && in.u32le() == kPlaceableKey) {
            in.skip(2); // HWmf
            const qint16 left = i16(in), top = i16(in), right = i16(in), bottom = i16(in);
            const quint16 inch = in.u16le();
            // Reserved, Checksum: the checksum is not checked, so that a
            // wrong one draws all the same. The corpus's WMFs (all in RTF
            // documents) have no placeable header; every placeable test
            // file of metafile_test (WmfBuilder) carries checksum 0.
            in.skip(6);
            layout.placeable = true;
            // normalized() turns bounds given right to left or bottom to top into a positive size,
            // so the corners (100, 50) and (0, 0) give a 100 x 50 box at the origin.
            layout.boundingBox = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
            if (inch > 0)
                layout.unitsPerInch = inch;
        } else {
            // Without the key, the four bytes just read belong to META_HEADER, so the cursor goes
            // back to its start.
            in.seek(0);
        }
        // The record start counts all 18 header bytes, though only 12 of them are read here.
        layout.recordsStart = in.position() + kHeaderSize;
        const quint16 type = in.u16le();
        const quint16 headerWords = in.u16le();
        // Version, Size and NumberOfObjects: the object table grows as the
        // records need it rather than trusting the count (the corpus's WMFs
        // give it right; metafile_test survivesDamagedFiles "WMF object
        // table overflow" has 1000 for 70000 objects).
        in.skip(8);
        // Only type 1 or 2 with a header of exactly 9 words is accepted; the reason for a refusal
        // carries both values.
        if ((type != 1 && type != 2) || headerWords != 9)
            return refuse(QStringLiteral("no WMF header (type %1, header size %2 words)").arg(type).arg(headerWords));
    } catch (const picture::FormatError &) {
        return refuse(QStringLiteral("the WMF header is cut short"));
    }
    return layout;
}

// A metafile without the placeable header sets its window before it
// draws; that window is its frame ([MS-WMF] 3.2, as RTF's \wmetafile8 files do).
std::optional<QRectF> initialWindow(QByteArrayView data, qsizetype start)
{
    // Scans at most 64 records, keeping the latest SetWindowOrg and SetWindowExt, and stops once
    // it has both. A missing origin defaults to (0, 0). A missing or zero extent gives nullopt, so
    // the caller falls back to measuring.
    std::optional<QPointF> origin;
    std::optional<QSizeF> extent;
    RecordWalker records = RecordWalker::wmf(data, start);
    for (int count = 0; count < 64; ++count) {
        const auto record = records.next();
        if (!record)
            break;
        const QByteArrayView params = record->parameters();
        // A record with fewer than 4 parameter bytes is passed over rather than read.
        if ((record->type == quint16(WmfRecord::SetWindowOrg) || record->type == quint16(WmfRecord::SetWindowExt))
            && params.size() >= 4) {
            ByteCursor in = record->cursor("window");
            // Both records keep y before x.
            const double y = i16(in);
            const double x = i16(in);
            if (record->type == quint16(WmfRecord::SetWindowOrg))
                origin = QPointF(x, y);
            else
                extent = QSizeF(x, y);
        }
        if (extent && origin)
            break;
    }
    if (!extent || extent->width() == 0 || extent->height() == 0)
        return std::nullopt;
    // An extent of (1000, -500) from origin (0, 0) normalizes to the rectangle at (0, -500), 1000
    // wide and 500 high.
    return QRectF(origin.value_or(QPointF()), *extent).normalized();
}

// Turns one record's parameters at a time into GdiCanvas calls. It holds nothing but the canvas,
// so the object table and device context carry over between records inside the canvas.
class WmfPlayer
{
public:
    WmfPlayer(GdiCanvas &canvas) : m_canvas(canvas) {}

    void play(quint16 function, ByteCursor &in, quint32 words);

private:
    QPointF point(ByteCursor &in) // y then x, as the records keep them
    {
        const double y = i16(in);
        const double x = i16(in);
        return QPointF(x, y);
    }
    QRectF rect(ByteCursor &in) // bottom, right, top, left
    {
        const double bottom = i16(in), right = i16(in), top = i16(in), left = i16(in);
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    // Each point is 4 bytes with x before y, the reverse of point(); needItems is called with the
    // count before anything is reserved.
    QPolygonF points(ByteCursor &in, qint64 count)
    {
        needItems(in, count, 4, "points");
        QPolygonF result;
        result.reserve(count);
        for (qint64 i = 0; i < count; ++i) {
            const double x = i16(in);
            const double y = i16(in);
            result.append(QPointF(x, y));
        }
        return result;
    }
    // A DIB that runs to the end of the record.
    Dib packedDib(ByteCursor &in, int usage)
    {
        // Takes every byte left in the record, so the DIB must come last in the parameters.
        // dibInfoSize tells how many of those bytes are the bitmap info, and the rest are passed
        // on as the bits.
        const QByteArrayView rest = in.bytes(in.remaining());
        const auto infoSize = dibInfoSize(rest, usage == 1);
        if (!infoSize)
            picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("DIB header"));
        return Dib{rest.first(*infoSize), rest.sliced(*infoSize), usage, std::nullopt};
    }

    void createPen(ByteCursor &in);
    void createBrush(ByteCursor &in);
    void createDibPatternBrush(ByteCursor &in);
    void createFont(ByteCursor &in);
    void createPalette(ByteCursor &in);
    void createRegion(ByteCursor &in);
    void polyPolygon(ByteCursor &in);
    void arc(ByteCursor &in, GdiCanvas::ArcKind kind);
    void textOut(ByteCursor &in);
    void extTextOut(ByteCursor &in);
    void stretchDib(ByteCursor &in);
    void dibStretchBlt(ByteCursor &in, quint32 words, quint16 function);
    void dibBitBlt(ByteCursor &in, quint32 words, quint16 function);
    void setDibToDev(ByteCursor &in);
    const GdiRegion *region(quint16 index) const { return m_canvas.objectOf<GdiRegion>(index); }
    const GdiBrush *brush(quint16 index) const { return m_canvas.objectOf<GdiBrush>(index); }

    GdiCanvas &m_canvas;
};

// Each case reads its fields in file order. A read past the end of the record throws FormatError,
// which playWmf catches for the whole record, so the cases do not check sizes themselves.
void WmfPlayer::play(quint16 function, ByteCursor &in, quint32 words)
{
    GdiCanvas &c = m_canvas;
    DeviceContext &dc = c.dc();
    switch (WmfRecord(function)) {
    case WmfRecord::SaveDc: c.saveDc(); break;
    // Read signed, so a negative value reaches restoreDc unchanged.
    case WmfRecord::RestoreDc: c.restoreDc(i16(in)); break;
    case WmfRecord::SetBkMode: dc.bkMode = in.u16le(); break;
    case WmfRecord::SetBkColor: dc.bkColour = colorRef(in); break;
    case WmfRecord::SetTextColor: dc.textColour = colorRef(in); break;
    case WmfRecord::SetMapMode: c.setMapMode(in.u16le()); break;
    case WmfRecord::SetRop2: dc.rop2 = in.u16le(); break;
    case WmfRecord::SetPolyFillMode: dc.polyFillMode = in.u16le(); break;
    case WmfRecord::SetTextCharExtra: dc.charExtra = i16(in); break;
    case WmfRecord::SetTextAlign: dc.textAlign = in.u16le(); break;
    case WmfRecord::SetWindowOrg: c.setWindowOrg(point(in)); break;
    case WmfRecord::SetWindowExt: {
        const QPointF e = point(in);
        c.setWindowExt(QSizeF(e.x(), e.y()));
        break;
    }
    case WmfRecord::SetViewportOrg: c.setViewportOrg(point(in)); break;
    case WmfRecord::SetViewportExt: {
        const QPointF e = point(in);
        c.setViewportExt(QSizeF(e.x(), e.y()));
        break;
    }
    // Offsets add to the origin kept in the device context, so two OffsetWindowOrg records of (10,
    // 0) move it by 20.
    case WmfRecord::OffsetWindowOrg: c.setWindowOrg(dc.windowOrg + point(in)); break;
    case WmfRecord::OffsetViewportOrg: c.setViewportOrg(dc.viewportOrg + point(in)); break;
    case WmfRecord::ScaleWindowExt: {
        // The four values are stored y denominator first, the reverse of the order scaleWindowExt
        // takes them.
        const double yDenom = i16(in), yNum = i16(in), xDenom = i16(in), xNum = i16(in);
        c.scaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case WmfRecord::ScaleViewportExt: {
        const double yDenom = i16(in), yNum = i16(in), xDenom = i16(in), xNum = i16(in);
        c.scaleViewportExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case WmfRecord::MoveTo: c.moveTo(point(in)); break;
    case WmfRecord::LineTo: c.lineTo(point(in)); break;
    // The 16-bit point count comes first, then the points.
    case WmfRecord::Polyline: c.polyline(points(in, in.u16le())); break;
    case WmfRecord::Polygon: c.polygon(points(in, in.u16le())); break;
    case WmfRecord::PolyPolygon: polyPolygon(in); break;
    case WmfRecord::Rectangle: c.rectangle(rect(in)); break;
    case WmfRecord::RoundRect: {
        const double height = i16(in), width = i16(in);
        c.roundRect(rect(in), QSizeF(width, height));
        break;
    }
    case WmfRecord::Ellipse: c.ellipse(rect(in)); break;
    case WmfRecord::Arc: arc(in, GdiCanvas::ArcKind::Arc); break;
    case WmfRecord::Chord: arc(in, GdiCanvas::ArcKind::Chord); break;
    case WmfRecord::Pie: arc(in, GdiCanvas::ArcKind::Pie); break;
    case WmfRecord::SetPixel: {
        // The colour comes before the point in this record.
        const QColor colour = colorRef(in);
        c.setPixel(point(in), colour);
        break;
    }
    case WmfRecord::TextOut: textOut(in); break;
    case WmfRecord::ExtTextOut: extTextOut(in); break;
    case WmfRecord::ExcludeClipRect: c.excludeClipRect(rect(in)); break;
    case WmfRecord::IntersectClipRect: c.intersectClipRect(rect(in)); break;
    case WmfRecord::OffsetClipRgn: c.offsetClip(point(in)); break;
    case WmfRecord::SelectClipRegion: {
        const GdiRegion *selected = region(in.u16le());
        c.selectClipRegion(selected, 5);
        break;
    }
    case WmfRecord::FillRegion: {
        const GdiRegion *area = region(in.u16le());
        const GdiBrush *fill = brush(in.u16le());
        // If either lookup returns null, the record draws nothing and is not counted as skipped.
        if (area && fill)
            c.fillRegion(*area, *fill);
        break;
    }
    case WmfRecord::PaintRegion: {
        const GdiRegion *area = region(in.u16le());
        if (area)
            c.fillRegion(*area, dc.brush);
        break;
    }
    case WmfRecord::FrameRegion: {
        const GdiRegion *area = region(in.u16le());
        const GdiBrush *fill = brush(in.u16le());
        // The stroke size of the frame follows, height before width.
        const double height = i16(in), width = i16(in);
        if (area && fill)
            c.frameRegion(*area, *fill, QSizeF(width, height));
        break;
    }
    case WmfRecord::SelectObject: c.selectObject(in.u16le()); break;
    case WmfRecord::DeleteObject: c.deleteObject(in.u16le()); break;
    case WmfRecord::SelectPalette: c.selectObject(in.u16le()); break;
    case WmfRecord::CreatePenIndirect: createPen(in); break;
    case WmfRecord::CreateBrushIndirect: createBrush(in); break;
    case WmfRecord::DibCreatePatternBrush: createDibPatternBrush(in); break;
    // The bitmap cannot be used, but a grey brush still takes a slot, so the indices of later
    // objects stay in step with the file's.
    case WmfRecord::CreatePatternBrush: c.addObject(GdiBrush{0, Qt::gray, 0, {}}); break; // a device-dependent bitmap
    case WmfRecord::CreateFontIndirect: createFont(in); break;
    case WmfRecord::CreatePalette: createPalette(in); break;
    case WmfRecord::CreateRegion: createRegion(in); break;
    case WmfRecord::PatBlt: {
        const quint32 rop = in.u32le();
        const double height = i16(in), width = i16(in);
        const QPointF at = point(in);
        c.patBlt(QRectF(at, QSizeF(width, height)), rop);
        break;
    }
    case WmfRecord::StretchDib: stretchDib(in); break;
    case WmfRecord::DibStretchBlt: dibStretchBlt(in, words, function); break;
    case WmfRecord::DibBitBlt: dibBitBlt(in, words, function); break;
    case WmfRecord::SetDibToDev: setDibToDev(in); break;
    // These are noted as not drawn, unlike the group below, which is passed over silently.
    case WmfRecord::FloodFill:
    case WmfRecord::ExtFloodFill:
    case WmfRecord::InvertRegion:
    case WmfRecord::BitBlt:     // a device-dependent bitmap
    case WmfRecord::StretchBlt: // likewise
        c.notDrawn(wmfRecordLabel(function));
        break;
    case WmfRecord::Eof:
    case WmfRecord::Escape: // comments and printer escapes
    case WmfRecord::RealizePalette:
    case WmfRecord::SetPalEntries:
    case WmfRecord::ResizePalette:
    case WmfRecord::AnimatePalette:
    case WmfRecord::SetRelAbs:
    case WmfRecord::SetStretchBltMode:
    case WmfRecord::SetMapperFlags:
    case WmfRecord::SetTextJustification:
    case WmfRecord::SetLayout: break;
    default:
        // A record this player does not know: said in the note.
        c.notDrawn(wmfRecordLabel(function));
        break;
    }
}

void WmfPlayer::createPen(ByteCursor &in)
{
    GdiPen pen;
    pen.style = in.u16le();
    pen.width = i16(in); // a PointS whose y is unused
    in.skip(2);
    pen.colour = colorRef(in);
    // The object is added last, so a record cut short throws before this line and takes no slot.
    m_canvas.addObject(pen);
}

void WmfPlayer::createBrush(ByteCursor &in)
{
    GdiBrush brush;
    brush.style = in.u16le();
    brush.colour = colorRef(in);
    brush.hatch = in.u16le();
    m_canvas.addObject(brush);
}

void WmfPlayer::createDibPatternBrush(ByteCursor &in)
{
    GdiBrush brush;
    brush.style = in.u16le();
    const int usage = in.u16le();
    brush.style = 5;
    // A pattern that cannot be read still takes its slot, as a grey brush.
    brush.colour = Qt::gray;
    // Only FormatError is caught; the brush, grey when the pattern failed, is added either way, so
    // the slot numbering holds.
    try {
        brush.pattern = m_canvas.decodeDib(packedDib(in, usage));
    } catch (const picture::FormatError &) {
    }
    m_canvas.addObject(brush);
}

void WmfPlayer::createFont(ByteCursor &in)
{
    GdiFont font;
    font.height = i16(in);
    font.width = i16(in);
    font.escapement = i16(in);
    in.skip(2); // Orientation: GDI draws with the escapement
    font.weight = i16(in);
    font.italic = in.u8();
    font.underline = in.u8();
    font.strikeOut = in.u8();
    font.charset = in.u8();
    in.skip(3);
    font.pitchAndFamily = in.u8();
    // FaceName: up to 32 bytes, ending at a NUL; writers cut it short (the
    // pictures of rtfjs__wmf_source.rtf in the corpus keep 8 bytes:
    // metafile_test readsFaceNamesCutShort).
    const QByteArrayView name = in.bytes(std::min<qsizetype>(32, in.remaining()));
    // Without a NUL the whole slice is the name: 8 bytes holding "Arial" and three NULs give
    // Arial, and 5 bytes "Times" give Times.
    const qsizetype end = name.indexOf('\0');
    font.faceName = QString::fromLatin1(end < 0 ? name : name.first(end));
    m_canvas.addObject(font);
}

void WmfPlayer::createPalette(ByteCursor &in)
{
    in.skip(2); // Start
    const quint16 count = in.u16le();
    // Each entry takes 4 bytes: one skipped byte, then blue, green and red.
    needItems(in, count, 4, "palette");
    GdiPalette palette;
    palette.entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        in.skip(1); // Values
        const quint8 blue = in.u8(), green = in.u8(), red = in.u8();
        palette.entries.push_back(qRgb(red, green, blue));
    }
    m_canvas.addObject(palette);
}

void WmfPlayer::createRegion(ByteCursor &in)
{
    // [MS-WMF] 2.2.1.5 Region: a header, then scans of left/right pairs.
    in.skip(2 + 2 + 4 + 2); // nextInChain, ObjectType, ObjectCount, RegionSize
    // Only the scan count is used from the header; 10 bytes before it and 10 after it are skipped.
    const quint16 scanCount = in.u16le();
    in.skip(2 + 8); // maxScan, Bounds
    GdiRegion region;
    region.logicalUnits = true;
    // A scan header (count, top, bottom) takes 6 bytes, so the loop also stops before a scan whose
    // header does not fit.
    for (int s = 0; s < scanCount && in.remaining() >= 6; ++s) {
        const quint16 count = in.u16le();
        const double top = i16(in), bottom = i16(in);
        // The count is of coordinates, so there are count / 2 pairs and an odd count drops the
        // last coordinate. A count of 4 with top 0 and bottom 10 adds two rectangles, each 10
        // high.
        needItems(in, count / 2, 4, "region scan");
        for (int i = 0; i < count / 2; ++i) {
            const double left = i16(in), right = i16(in);
            region.area.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
        }
        in.skip(2); // Count2
    }
    // simplified() merges the rectangles of all scans into one outline.
    region.area = region.area.simplified();
    m_canvas.addObject(region);
}

void WmfPlayer::polyPolygon(ByteCursor &in)
{
    // All the polygon sizes come before any points, so they are read in a first pass, and the
    // points of each polygon then follow in that order.
    const quint16 count = in.u16le();
    needItems(in, count, 2, "polygon counts");
    std::vector<int> sizes;
    sizes.reserve(count);
    for (int i = 0; i < count; ++i)
        sizes.push_back(in.u16le());
    std::vector<QPolygonF> polygons;
    polygons.reserve(count);
    for (int size : sizes)
        polygons.push_back(points(in, size));
    m_canvas.polyPolygon(polygons);
}

void WmfPlayer::arc(ByteCursor &in, GdiCanvas::ArcKind kind)
{
    // The end point is stored before the start point, and both come before the bounding rectangle.
    const QPointF end = point(in);
    const QPointF start = point(in);
    m_canvas.arc(kind, rect(in), start, end);
}

void WmfPlayer::textOut(ByteCursor &in)
{
    const quint16 length = in.u16le();
    // The string is padded to an even length, so 5 bytes of text are followed by one skipped byte
    // before the y and x of the position.
    const QByteArrayView bytes = in.bytes(length);
    in.skip(length % 2);
    const QPointF at = point(in);
    // No spacing, options or clip rectangle, since TextOut carries none of them.
    m_canvas.textOut(at, m_canvas.decodeAnsi(bytes), {}, 0, QRectF());
}

void WmfPlayer::extTextOut(ByteCursor &in)
{
    const QPointF at = point(in);
    const quint16 length = in.u16le();
    const quint16 options = in.u16le();
    QRectF clip;
    // The rectangle is present only when one of these two options is set; otherwise the string
    // follows the options directly.
    if (options & (kEtoOpaque | kEtoClipped)) {
        const double left = i16(in), top = i16(in), right = i16(in), bottom = i16(in);
        clip = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    const QByteArrayView bytes = in.bytes(length);
    // The pad byte is skipped only when something follows, so a record that ends right after an
    // odd-length string still reads.
    if (in.remaining() > 0)
        in.skip(length % 2);
    // Glyph indices are not character codes, so the bytes are not decoded, and the canvas gets
    // only the options and the clip.
    if (options & kEtoGlyphIndex) {
        m_canvas.glyphIndexTextOut(options, clip);
        return;
    }
    const QString text = m_canvas.decodeAnsi(bytes);
    // Dx: one advance per byte; kept where each byte made one character.
    std::vector<double> dx;
    // The spacing is used only when it fits and decoding gave one character per byte. Three bytes
    // "abc" with 6 bytes left give three advances; a double-byte character would make the text
    // shorter than length and drop them all.
    if (in.remaining() >= qsizetype(length) * 2 && text.size() == length) {
        dx.reserve(length);
        for (int i = 0; i < length; ++i)
            dx.push_back(i16(in));
    }
    m_canvas.textOut(at, text, dx, options, clip);
}

void WmfPlayer::stretchDib(ByteCursor &in)
{
    const quint32 rop = in.u32le();
    const int usage = in.u16le();
    // Source fields come before destination fields, each as height, width, y, x.
    const double srcHeight = i16(in), srcWidth = i16(in), ySrc = i16(in), xSrc = i16(in);
    const double destHeight = i16(in), destWidth = i16(in), yDest = i16(in), xDest = i16(in);
    const Dib dib = packedDib(in, usage);
    m_canvas.drawDib(dib, QRectF(xDest, yDest, destWidth, destHeight), QRectF(xSrc, ySrc, srcWidth, srcHeight), rop,
                     true);
}

// words is the whole record's length in 16-bit words. When it equals the function's high byte plus
// 3, the record is read in the form without a bitmap: with a high byte of 11, a 14-word record
// takes that path and any other length carries a DIB.
void WmfPlayer::dibStretchBlt(ByteCursor &in, quint32 words, quint16 function)
{
    // Without a bitmap the record is a PatBlt with a reserved field.
    const bool withBitmap = words != quint32((function >> 8) + 3);
    const quint32 rop = in.u32le();
    const double srcHeight = i16(in), srcWidth = i16(in), ySrc = i16(in), xSrc = i16(in);
    // The bitmap-less form has one extra word between the source and destination fields.
    if (!withBitmap)
        in.skip(2);
    const double destHeight = i16(in), destWidth = i16(in), yDest = i16(in), xDest = i16(in);
    const QRectF destination(xDest, yDest, destWidth, destHeight);
    if (!withBitmap) {
        m_canvas.patBlt(destination, rop);
        return;
    }
    // Usage 0 is passed for this DIB, unlike StretchDib, which reads the usage from the record.
    m_canvas.drawDib(packedDib(in, 0), destination, QRectF(xSrc, ySrc, srcWidth, srcHeight), rop, false);
}

void WmfPlayer::dibBitBlt(ByteCursor &in, quint32 words, quint16 function)
{
    // Same test as in dibStretchBlt. The record gives only one size, so the source takes the
    // destination's width and height.
    const bool withBitmap = words != quint32((function >> 8) + 3);
    const quint32 rop = in.u32le();
    const double ySrc = i16(in), xSrc = i16(in);
    if (!withBitmap)
        in.skip(2);
    const double height = i16(in), width = i16(in), yDest = i16(in), xDest = i16(in);
    const QRectF destination(xDest, yDest, width, height);
    if (!withBitmap) {
        m_canvas.patBlt(destination, rop);
        return;
    }
    m_canvas.drawDib(packedDib(in, 0), destination, QRectF(xSrc, ySrc, width, height), rop, false);
}

void WmfPlayer::setDibToDev(ByteCursor &in)
{
    const int usage = in.u16le();
    in.skip(4); // ScanCount, StartScan: the whole bitmap is drawn
    // With no separate source size, the same width and height serve for both rectangles.
    const double ySrc = i16(in), xSrc = i16(in), height = i16(in), width = i16(in), yDest = i16(in), xDest = i16(in);
    m_canvas.drawDib(packedDib(in, usage), QRectF(xDest, yDest, width, height), QRectF(xSrc, ySrc, width, height),
                     0x00CC0020, true);
}

} // namespace

// Maps each listed function to its record name; any value not listed gets the shared fallback that
// wmfRecordLabel tests for.
const char *wmfRecordName(quint16 function)
{
    switch (WmfRecord(function)) {
    case WmfRecord::Eof: return "META_EOF";
    case WmfRecord::RealizePalette: return "META_REALIZEPALETTE";
    case WmfRecord::SetPalEntries: return "META_SETPALENTRIES";
    case WmfRecord::SetBkMode: return "META_SETBKMODE";
    case WmfRecord::SetMapMode: return "META_SETMAPMODE";
    case WmfRecord::SetRop2: return "META_SETROP2";
    case WmfRecord::SetRelAbs: return "META_SETRELABS";
    case WmfRecord::SetPolyFillMode: return "META_SETPOLYFILLMODE";
    case WmfRecord::SetStretchBltMode: return "META_SETSTRETCHBLTMODE";
    case WmfRecord::SetTextCharExtra: return "META_SETTEXTCHAREXTRA";
    case WmfRecord::RestoreDc: return "META_RESTOREDC";
    case WmfRecord::ResizePalette: return "META_RESIZEPALETTE";
    case WmfRecord::DibCreatePatternBrush: return "META_DIBCREATEPATTERNBRUSH";
    case WmfRecord::SetLayout: return "META_SETLAYOUT";
    case WmfRecord::SetBkColor: return "META_SETBKCOLOR";
    case WmfRecord::SetTextColor: return "META_SETTEXTCOLOR";
    case WmfRecord::OffsetViewportOrg: return "META_OFFSETVIEWPORTORG";
    case WmfRecord::LineTo: return "META_LINETO";
    case WmfRecord::MoveTo: return "META_MOVETO";
    case WmfRecord::OffsetClipRgn: return "META_OFFSETCLIPRGN";
    case WmfRecord::FillRegion: return "META_FILLREGION";
    case WmfRecord::SetMapperFlags: return "META_SETMAPPERFLAGS";
    case WmfRecord::SelectPalette: return "META_SELECTPALETTE";
    case WmfRecord::Polygon: return "META_POLYGON";
    case WmfRecord::Polyline: return "META_POLYLINE";
    case WmfRecord::SetTextJustification: return "META_SETTEXTJUSTIFICATION";
    case WmfRecord::SetWindowOrg: return "META_SETWINDOWORG";
    case WmfRecord::SetWindowExt: return "META_SETWINDOWEXT";
    case WmfRecord::SetViewportOrg: return "META_SETVIEWPORTORG";
    case WmfRecord::SetViewportExt: return "META_SETVIEWPORTEXT";
    case WmfRecord::OffsetWindowOrg: return "META_OFFSETWINDOWORG";
    case WmfRecord::ScaleWindowExt: return "META_SCALEWINDOWEXT";
    case WmfRecord::ScaleViewportExt: return "META_SCALEVIEWPORTEXT";
    case WmfRecord::ExcludeClipRect: return "META_EXCLUDECLIPRECT";
    case WmfRecord::IntersectClipRect: return "META_INTERSECTCLIPRECT";
    case WmfRecord::Ellipse: return "META_ELLIPSE";
    case WmfRecord::FloodFill: return "META_FLOODFILL";
    case WmfRecord::FrameRegion: return "META_FRAMEREGION";
    case WmfRecord::AnimatePalette: return "META_ANIMATEPALETTE";
    case WmfRecord::TextOut: return "META_TEXTOUT";
    case WmfRecord::PolyPolygon: return "META_POLYPOLYGON";
    case WmfRecord::ExtFloodFill: return "META_EXTFLOODFILL";
    case WmfRecord::Rectangle: return "META_RECTANGLE";
    case WmfRecord::SetPixel: return "META_SETPIXEL";
    case WmfRecord::RoundRect: return "META_ROUNDRECT";
    case WmfRecord::PatBlt: return "META_PATBLT";
    case WmfRecord::SaveDc: return "META_SAVEDC";
    case WmfRecord::Pie: return "META_PIE";
    case WmfRecord::StretchBlt: return "META_STRETCHBLT";
    case WmfRecord::Escape: return "META_ESCAPE";
    case WmfRecord::InvertRegion: return "META_INVERTREGION";
    case WmfRecord::PaintRegion: return "META_PAINTREGION";
    case WmfRecord::SelectClipRegion: return "META_SELECTCLIPREGION";
    case WmfRecord::SelectObject: return "META_SELECTOBJECT";
    case WmfRecord::SetTextAlign: return "META_SETTEXTALIGN";
    case WmfRecord::Arc: return "META_ARC";
    case WmfRecord::Chord: return "META_CHORD";
    case WmfRecord::BitBlt: return "META_BITBLT";
    case WmfRecord::ExtTextOut: return "META_EXTTEXTOUT";
    case WmfRecord::SetDibToDev: return "META_SETDIBTODEV";
    case WmfRecord::DibBitBlt: return "META_DIBBITBLT";
    case WmfRecord::DibStretchBlt: return "META_DIBSTRETCHBLT";
    case WmfRecord::StretchDib: return "META_STRETCHDIB";
    case WmfRecord::DeleteObject: return "META_DELETEOBJECT";
    case WmfRecord::CreatePalette: return "META_CREATEPALETTE";
    case WmfRecord::CreatePatternBrush: return "META_CREATEPATTERNBRUSH";
    case WmfRecord::CreatePenIndirect: return "META_CREATEPENINDIRECT";
    case WmfRecord::CreateFontIndirect: return "META_CREATEFONTINDIRECT";
    case WmfRecord::CreateBrushIndirect: return "META_CREATEBRUSHINDIRECT";
    case WmfRecord::CreateRegion: return "META_CREATEREGION";
    default: return "META record";
    }
}

QString wmfRecordLabel(quint16 function)
{
    const char *name = wmfRecordName(function);
    // A name other than the fallback means a listed record. Otherwise the function is shown as
    // four lowercase hex digits, so 0x1f gives "META record 0x001f".
    if (qstrcmp(name, "META record") != 0)
        return QString::fromLatin1(name);
    return QStringLiteral("META record 0x%1").arg(function, 4, 16, QLatin1Char('0'));
}

// Returns nullopt, with a reason in why, when the header is refused or nothing gives a frame.
std::optional<Metafile> parseWmf(QByteArray data, QString *why)
{
    const auto layout = readLayout(data, why);
    if (!layout)
        return std::nullopt;
    Metafile metafile;
    metafile.kind = Metafile::Kind::Wmf;
    // The device resolution comes from the units per inch: the default 1440 gives about 56.7 per
    // mm.
    metafile.devicePixelsPerMm = layout->unitsPerInch / 25.4;
    // The frame comes from the first source that works: a non-empty placeable box, then the
    // records' initial window, then a measured playback.
    if (layout->placeable && !layout->boundingBox.isEmpty()) {
        metafile.frame = layout->boundingBox;
        // Converted to points at 72 per inch, so a 1000 x 1000 box at 1000 units per inch is 72 x
        // 72 points.
        metafile.sizePoints = layout->boundingBox.size() * (72.0 / layout->unitsPerInch);
    } else if (const auto window = initialWindow(data, layout->recordsStart)) {
        metafile.frame = *window;
    } else {
        // Neither: the frame is what the records draw, measured by playing them once.
        metafile.data = data;
        // A square of side kMaxCoordinate centred on the origin and mapped onto itself, so drawn
        // coordinates land unchanged in the QPicture.
        metafile.frame = QRectF(-kMaxCoordinate / 2, -kMaxCoordinate / 2, kMaxCoordinate, kMaxCoordinate);
        QPicture measure;
        {
            // The painter lives in its own scope, so it has ended and the QPicture is complete
            // before the bounding rectangle is read.
            QPainter painter(&measure);
            GdiCanvas canvas(painter, metafile.frame, metafile.frame, {}, metafile.devicePixelsPerMm);
            playWmf(canvas, metafile);
        }
        const QRectF drawn = measure.boundingRect();
        if (drawn.isEmpty()) {
            if (why)
                *why = QStringLiteral("the WMF neither gives its size nor draws anything");
            return std::nullopt;
        }
        metafile.frame = drawn;
    }
    metafile.data = std::move(data);
    return metafile;
}

// Gives other readers the offset of the first record, or nullopt when the header is refused.
std::optional<qsizetype> wmfRecordsStart(QByteArrayView data)
{
    const auto layout = readLayout(data, nullptr);
    if (!layout)
        return std::nullopt;
    return layout->recordsStart;
}

PlayReport playWmf(GdiCanvas &canvas, const Metafile &metafile)
{
    PlayReport report;
    const QByteArrayView data = metafile.data;
    // The header is read again because the Metafile keeps only the file bytes and the frame; a
    // refused header plays nothing and is reported as an early stop.
    const auto layout = readLayout(data, nullptr);
    if (!layout) {
        report.stoppedEarly = true;
        return report;
    }
    // The frame maps onto the target: window and viewport both start as
    // the frame, and what the records set changes the mapping from there.
    canvas.setMapMode(8); // MM_ANISOTROPIC, as a player sets it for a placeable file
    canvas.setWindowOrg(metafile.frame.topLeft());
    canvas.setWindowExt(metafile.frame.size());
    canvas.setViewportOrg(metafile.frame.topLeft());
    canvas.setViewportExt(metafile.frame.size());
    WmfPlayer player(canvas);
    // The walker checks each record's size and moves by it, so a record whose parameters are
    // misread cannot shift where the next one starts.
    RecordWalker records = RecordWalker::wmf(data, layout->recordsStart);
    try {
        while (const auto record = records.next()) {
            // The count is checked before the record plays; past kMaxRecords, LimitReached leaves
            // the loop through the outer catch.
            if (++report.records > kMaxRecords)
                throw LimitReached{"records"};
            const quint16 function = quint16(record->type);
            ByteCursor in = record->cursor(wmfRecordName(function));
            try {
                // words counts the whole record, header included; dibStretchBlt and dibBitBlt
                // compare it with the function to pick their form.
                player.play(function, in, quint32(record->bytes.size() / 2));
            } catch (const picture::FormatError &) {
                ++report.skipped;
                canvas.notDrawn(wmfRecordLabel(function));
            }
        }
        // Reached only when the walker stopped by itself; it counts as an early stop when the
        // walker ended at a size that does not fit.
        report.stoppedEarly = records.broken();
    } catch (const LimitReached &) {
        report.stoppedEarly = true;
    }
    // What the canvas collected goes into the report whether playback finished or stopped early.
    report.textNotShown = canvas.textNotShown();
    report.textLeftOut = canvas.textLeftOut();
    report.notDrawn = canvas.recordsNotDrawn();
    return report;
}

} // namespace quillary::readers::metafile

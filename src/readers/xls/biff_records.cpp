#include "readers/xls/biff_records.h"

#include "model/error.h"
#include "readers/xls/code_page.h"
#include "readers/xls/palette.h"

#include <algorithm>
#include <cstring>

namespace quillary::readers::xls {

using model::BorderLine;
using model::HorizontalAlignment;
using model::VerticalAlignment;

namespace {

// Bits [first, first + count) of `value`.
constexpr quint32 bits(quint32 value, int first, int count)
{
    return (value >> first) & ((1u << count) - 1);
}

HorizontalAlignment horizontalAlignment(quint32 alc)
{
    switch (alc) {
    case 1: return HorizontalAlignment::Left;
    case 2: return HorizontalAlignment::Centre;
    case 3: return HorizontalAlignment::Right;
    case 4: return HorizontalAlignment::Fill;
    case 5: return HorizontalAlignment::Justify;
    case 6: return HorizontalAlignment::CentreAcrossSelection;
    case 7: return HorizontalAlignment::Distributed;
    default: return HorizontalAlignment::General;
    }
}

VerticalAlignment verticalAlignment(quint32 alcV)
{
    switch (alcV) {
    case 0: return VerticalAlignment::Top;
    case 1: return VerticalAlignment::Centre;
    case 3: return VerticalAlignment::Justify;
    case 4: return VerticalAlignment::Distributed;
    default: return VerticalAlignment::Bottom;
    }
}

BorderLine borderLine(quint32 dg)
{
    return dg <= quint32(BorderLine::SlantedDashDot) ? static_cast<BorderLine>(dg) : BorderLine::None;
}

// The strings that end their records: where one ends a few bytes early, the
// characters that are there are kept, as office suites keep them (a FORMAT
// whose code ends one byte short refused a whole workbook that they open).
QString shortString(BiffCursor &in, const BiffContext &context)
{
    return context.version == BiffVersion::Biff8 ? in.readShortXLUnicodeString(CutString::Keep)
                                                 : in.readByteString8(*context.codePage, CutString::Keep);
}

QString longString(BiffCursor &in, const BiffContext &context)
{
    return context.version == BiffVersion::Biff8 ? in.readXLUnicodeString(CutString::Keep)
                                                 : in.readByteString16(*context.codePage, CutString::Keep);
}

// FullColorExt: xclrType, nTintShade, xclrValue, 8 unused bytes.
ExtColour fullColorExt(BiffCursor &in)
{
    ExtColour colour;
    colour.type = in.readU16();
    colour.tint = in.readI16() / 32767.0;
    colour.value = in.readU32();
    return colour;
}

} // namespace

Bof decodeBof(const BiffRecord &record)
{
    BiffCursor in(record);
    Bof bof;
    bof.version = in.readU16();
    bof.substreamType = in.readU16();
    return bof;
}

BoundSheet8 decodeBoundSheet8(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    BoundSheet8 sheet;
    sheet.streamPosition = in.readU32();
    sheet.visibility = in.readU8();
    sheet.sheetType = in.readU8();
    sheet.name = shortString(in, context);
    return sheet;
}

// Font before Excel 5: height, flags (bold, italic, underline, strike-out
// in bits 0-3), in BIFF3 and BIFF4 a colour, and the name.
FontRecord decodeFontBefore5(BiffCursor &in, const BiffContext &context)
{
    FontRecord font;
    font.font.sizePoints = in.readU16() / 20.0;
    const quint16 flags = in.readU16();
    font.font.bold = flags & 0x0001;
    font.font.italic = flags & 0x0002;
    if (flags & 0x0004)
        font.font.underline = model::UnderlineStyle::Single;
    font.font.strikeOut = flags & 0x0008;
    if (context.version != BiffVersion::Biff2)
        font.colourIndex = in.readU16();
    font.font.name = shortString(in, context);
    return font;
}

FontRecord decodeFont(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    if (isBeforeBiff5(context.version))
        return decodeFontBefore5(in, context);
    FontRecord font;
    font.font.sizePoints = in.readU16() / 20.0; // dyHeight, twips
    const quint16 flags = in.readU16();
    font.font.italic = flags & 0x0002;
    font.font.strikeOut = flags & 0x0008;
    font.colourIndex = in.readU16();
    font.font.bold = in.readU16() >= 600; // bls: 400 normal, 700 bold
    switch (in.readU16()) {               // sss
    case 1: font.font.script = model::Script::Superscript; break;
    case 2: font.font.script = model::Script::Subscript; break;
    default: break;
    }
    switch (in.readU8()) { // uls
    case 0x01: font.font.underline = model::UnderlineStyle::Single; break;
    case 0x02: font.font.underline = model::UnderlineStyle::Double; break;
    case 0x21: font.font.underline = model::UnderlineStyle::SingleAccounting; break;
    case 0x22: font.font.underline = model::UnderlineStyle::DoubleAccounting; break;
    default: break;
    }
    in.skip(3); // bFamily, bCharSet, reserved
    font.font.name = shortString(in, context);
    return font;
}

namespace {

// BIFF3 and BIFF4 XF colours have 5 bits: 24 and 25 stand for the system's
// window text and background (64 and 65 from Excel 5 on).
quint8 colourIndex5(quint32 icv)
{
    return icv == 24 ? Palette::kWindowText : icv == 25 ? Palette::kWindowBackground : quint8(icv);
}

// BIFF2 XF: ifnt, unused, the number format and protection, then the
// horizontal alignment, four black borders and a shade in one byte.
XfRecord decodeXf2(BiffCursor &in)
{
    XfRecord xf;
    in.require(4);
    xf.fontIndex = in.readU8();
    in.skip(1);
    xf.formatIndex = in.readU8() & 0x3F;
    const quint8 style = in.readU8();
    xf.horizontal = horizontalAlignment(bits(style, 0, 3));
    const XfBorder black{BorderLine::Thin, Palette::kWindowText};
    if (style & 0x08)
        xf.left = black;
    if (style & 0x10)
        xf.right = black;
    if (style & 0x20)
        xf.top = black;
    if (style & 0x40)
        xf.bottom = black;
    if (style & 0x80) {
        // The shade Excel 2 draws: a sparse dot pattern in black.
        xf.pattern = 4; // 25% grey
        xf.patternColour = 8;
        xf.patternBackground = 9;
    }
    return xf;
}

// BIFF3 and BIFF4 XF: the fill (pattern, colour, background) in 16 bits and
// the borders in 32, 5-bit colours each.
void decodeXf3Fill(BiffCursor &in, XfRecord &xf)
{
    const quint16 fill = in.readU16();
    xf.pattern = quint8(bits(fill, 0, 6));
    xf.patternColour = colourIndex5(bits(fill, 6, 5));
    xf.patternBackground = colourIndex5(bits(fill, 11, 5));
    const quint32 border = in.readU32();
    xf.top = {borderLine(bits(border, 0, 3)), colourIndex5(bits(border, 3, 5))};
    xf.left = {borderLine(bits(border, 8, 3)), colourIndex5(bits(border, 11, 5))};
    xf.bottom = {borderLine(bits(border, 16, 3)), colourIndex5(bits(border, 19, 5))};
    xf.right = {borderLine(bits(border, 24, 3)), colourIndex5(bits(border, 27, 5))};
}

XfRecord decodeXf3(BiffCursor &in)
{
    XfRecord xf;
    in.require(12);
    xf.fontIndex = in.readU8();
    xf.formatIndex = in.readU8();
    xf.isStyle = in.readU8() & 0x04;
    in.skip(1); // which attributes are the cell's own
    const quint16 alignment = in.readU16();
    xf.horizontal = horizontalAlignment(bits(alignment, 0, 3));
    xf.wrap = bits(alignment, 3, 1);
    decodeXf3Fill(in, xf);
    return xf;
}

XfRecord decodeXf4(BiffCursor &in)
{
    XfRecord xf;
    in.require(12);
    xf.fontIndex = in.readU8();
    xf.formatIndex = in.readU8();
    xf.isStyle = in.readU16() & 0x0004;
    const quint8 alignment = in.readU8();
    xf.horizontal = horizontalAlignment(bits(alignment, 0, 3));
    xf.wrap = bits(alignment, 3, 1);
    xf.vertical = verticalAlignment(bits(alignment, 4, 2));
    static constexpr int kRotation[] = {0, 255, 90, 180};
    xf.rotation = kRotation[bits(alignment, 6, 2)];
    in.skip(1); // which attributes are the cell's own
    decodeXf3Fill(in, xf);
    return xf;
}

} // namespace

XfRecord decodeXf(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    switch (context.version) {
    case BiffVersion::Biff2: return decodeXf2(in);
    case BiffVersion::Biff3: return decodeXf3(in);
    case BiffVersion::Biff4: return decodeXf4(in);
    default: break;
    }
    XfRecord xf;
    in.require(context.version == BiffVersion::Biff8 ? 20 : 16);
    xf.fontIndex = in.readU16();
    xf.formatIndex = in.readU16();
    xf.isStyle = in.readU16() & 0x0004;
    const quint8 alignment = in.readU8();
    xf.horizontal = horizontalAlignment(bits(alignment, 0, 3));
    xf.wrap = bits(alignment, 3, 1);
    xf.vertical = verticalAlignment(bits(alignment, 4, 3));

    if (context.version == BiffVersion::Biff8) {
        xf.rotation = in.readU8();
        const quint8 indent = in.readU8();
        xf.indent = static_cast<int>(bits(indent, 0, 4));
        xf.shrinkToFit = bits(indent, 4, 1);
        in.skip(1); // which attributes differ from the parent style
        const quint32 border1 = in.readU32();
        const quint32 border2 = in.readU32();
        const quint16 fill = in.readU16();
        xf.left = {borderLine(bits(border1, 0, 4)), quint8(bits(border1, 16, 7))};
        xf.right = {borderLine(bits(border1, 4, 4)), quint8(bits(border1, 23, 7))};
        xf.top = {borderLine(bits(border1, 8, 4)), quint8(bits(border2, 0, 7))};
        xf.bottom = {borderLine(bits(border1, 12, 4)), quint8(bits(border2, 7, 7))};
        xf.diagonalDown = bits(border1, 30, 1);
        xf.diagonalUp = bits(border1, 31, 1);
        xf.diagonal = {borderLine(bits(border2, 21, 4)), quint8(bits(border2, 14, 7))};
        xf.pattern = quint8(bits(border2, 26, 6));
        xf.patternColour = quint8(bits(fill, 0, 7));
        xf.patternBackground = quint8(bits(fill, 7, 7));
    } else {
        // BIFF5 keeps an orientation instead of an angle: stacked, 90 up, 90 down.
        static constexpr int kRotation[] = {0, 255, 90, 180};
        xf.rotation = kRotation[bits(in.readU8(), 0, 2)];
        const quint32 fill = in.readU32();
        const quint32 border = in.readU32();
        xf.patternColour = quint8(bits(fill, 0, 7));
        xf.patternBackground = quint8(bits(fill, 7, 7));
        xf.pattern = quint8(bits(fill, 16, 6));
        xf.bottom = {borderLine(bits(fill, 22, 3)), quint8(bits(fill, 25, 7))};
        xf.top = {borderLine(bits(border, 0, 3)), quint8(bits(border, 9, 7))};
        xf.left = {borderLine(bits(border, 3, 3)), quint8(bits(border, 16, 7))};
        xf.right = {borderLine(bits(border, 6, 3)), quint8(bits(border, 23, 7))};
    }
    return xf;
}

FormatRecord decodeFormat(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    FormatRecord format;
    if (isBeforeBiff5(context.version)) {
        // No index: formats count in file order. BIFF4 has two unused bytes.
        if (context.version == BiffVersion::Biff4)
            in.skip(2);
        format.code = in.readByteString8(*context.codePage, CutString::Keep);
        return format;
    }
    format.index = in.readU16();
    format.code = context.version == BiffVersion::Biff8 ? in.readXLUnicodeString(CutString::Keep)
                                                        : in.readByteString8(*context.codePage, CutString::Keep);
    return format;
}

std::vector<model::Rgb> decodePalette(const BiffRecord &record)
{
    BiffCursor in(record);
    const quint16 count = in.readU16();
    in.require(qsizetype(count) * 4);
    std::vector<model::Rgb> colours;
    colours.reserve(count);
    for (quint16 i = 0; i < count; ++i) {
        const quint32 value = in.readU32(); // red, green, blue, unused
        colours.push_back((bits(value, 0, 8) << 16) | (bits(value, 8, 8) << 8) | bits(value, 16, 8));
    }
    return colours;
}

XfExtRecord decodeXfExt(const BiffRecord &record)
{
    BiffCursor in(record);
    XfExtRecord ext;
    in.skip(12); // FrtHeader
    in.skip(2);
    ext.xf = in.readU16();
    in.skip(2);
    const quint16 count = in.readU16();
    for (quint16 i = 0; i < count && !in.atEnd(); ++i) {
        const qsizetype start = in.position();
        const quint16 type = in.readU16();
        const quint16 size = in.readU16(); // the whole ExtProp, these four bytes included
        if (size < 4)
            in.fail(QStringLiteral("property %1 of %2 bytes").arg(type).arg(size));
        in.require(size - 4);
        std::optional<ExtColour> *target = nullptr;
        switch (type) {
        case 0x04: target = &ext.patternColour; break;
        case 0x05: target = &ext.patternBackground; break;
        case 0x07: target = &ext.top; break;
        case 0x08: target = &ext.bottom; break;
        case 0x09: target = &ext.left; break;
        case 0x0A: target = &ext.right; break;
        case 0x0B: target = &ext.diagonal; break;
        case 0x0D: target = &ext.fontColour; break;
        default: break;
        }
        if (target && size >= 4 + 16)
            *target = fullColorExt(in);
        in.skip(start + size - in.position());
    }
    return ext;
}

std::vector<QString> decodeSst(const BiffRecord &record, SstRuns *runs)
{
    BiffCursor in(record);
    in.skip(4); // cstTotal
    const quint32 uniqueCount = in.readU32();
    std::vector<QString> strings;
    // Each string takes at least three bytes: reserve no more than that allows.
    strings.reserve(std::min<quint64>(uniqueCount, quint64(in.remaining() / 3)));
    std::vector<FormatRun> stringRuns;
    auto read = [&] {
        stringRuns.clear();
        strings.push_back(in.readRichExtendedString(runs ? &stringRuns : nullptr));
        if (!stringRuns.empty())
            (*runs)[quint32(strings.size() - 1)] = stringRuns;
    };
    while (in.remaining() >= 3) {
        if (strings.size() >= uniqueCount) {
            // Past the stated count: more strings when the count was wrong, or
            // padding. Keep what parses (xls_reader_test toleratesWhatWritersDo
            // "SST count too low").
            try {
                read();
            } catch (const model::Error &) {
                break;
            }
            continue;
        }
        read();
    }
    return strings;
}

LabelSst decodeLabelSst(const BiffRecord &record)
{
    BiffCursor in(record);
    LabelSst label;
    label.cell = in.readCellRef();
    label.index = in.readU32();
    return label;
}

Label decodeLabel(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    Label label;
    label.cell = in.readCellRef();
    label.text = longString(in, context);
    return label;
}

Label decodeRString(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    Label label;
    label.cell = in.readCellRef();
    label.text = longString(in, context);
    // The runs may be missing or cut: the text stands without them.
    const bool biff8 = context.version == BiffVersion::Biff8;
    if (in.remaining() < (biff8 ? 2 : 1))
        return label;
    const qsizetype count = biff8 ? in.readU16() : in.readU8();
    const qsizetype runSize = biff8 ? 4 : 2;
    label.runs.resize(static_cast<size_t>(std::min(count, in.remaining() / runSize)));
    for (FormatRun &run : label.runs) {
        run.ich = biff8 ? in.readU16() : in.readU8();
        run.ifnt = biff8 ? in.readU16() : in.readU8();
    }
    return label;
}

NumberCell decodeNumber(const BiffRecord &record, CellHeader header)
{
    BiffCursor in(record);
    in.require(cellHeaderSize(header) + 8);
    NumberCell number;
    number.cell = in.readCellRef(header);
    number.value = in.readF64();
    return number;
}

double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = static_cast<qint32>(rk) >> 2;
    } else {
        const quint64 high = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &high, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

NumberCell decodeRk(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(10);
    NumberCell number;
    number.cell = in.readCellRef();
    number.value = rkValue(in.readU32());
    return number;
}

MulRk decodeMulRk(const BiffRecord &record)
{
    BiffCursor in(record);
    MulRk mulRk;
    mulRk.row = in.readU16();
    mulRk.firstColumn = in.readU16();
    // RkRec (ixfe, RK) entries fill the record up to the 2-byte colLast.
    const qsizetype count = (in.remaining() - 2) / 6;
    if (count <= 0)
        in.fail(QStringLiteral("no cells in %1 bytes").arg(in.remaining() + 4));
    mulRk.cells.resize(static_cast<size_t>(count));
    for (MulRkCell &cell : mulRk.cells) {
        cell.xf = in.readU16();
        cell.value = rkValue(in.readU32());
    }
    return mulRk;
}

MulBlank decodeMulBlank(const BiffRecord &record)
{
    BiffCursor in(record);
    MulBlank mulBlank;
    mulBlank.row = in.readU16();
    mulBlank.firstColumn = in.readU16();
    const qsizetype count = (in.remaining() - 2) / 2;
    if (count <= 0)
        in.fail(QStringLiteral("no cells in %1 bytes").arg(in.remaining() + 4));
    mulBlank.xfs.resize(static_cast<size_t>(count));
    for (quint16 &xf : mulBlank.xfs)
        xf = in.readU16();
    return mulBlank;
}

CellRef decodeBlank(const BiffRecord &record, CellHeader header)
{
    BiffCursor in(record);
    return in.readCellRef(header);
}

BoolErr decodeBoolErr(const BiffRecord &record, CellHeader header)
{
    BiffCursor in(record);
    in.require(cellHeaderSize(header) + 2);
    BoolErr cell;
    cell.cell = in.readCellRef(header);
    cell.value = in.readU8();
    cell.isError = in.readU8() != 0;
    return cell;
}

namespace {

// FormulaValue after the cell.
Formula formulaValue(BiffCursor &in, Formula formula)
{
    // FormulaValue: a double, unless its top two bytes are 0xFFFF; then the
    // low byte says what the result is and byte 2 holds a boolean or error.
    const quint64 value = in.readU64();
    if ((value >> 48) != 0xFFFF) {
        std::memcpy(&formula.number, &value, sizeof formula.number);
        return formula;
    }
    formula.code = static_cast<quint8>(value >> 16);
    switch (value & 0xFF) {
    case 0: formula.result = FormulaResult::String; break;
    case 1: formula.result = FormulaResult::Boolean; break;
    case 2: formula.result = FormulaResult::Error; break;
    default: formula.result = FormulaResult::EmptyString; break;
    }
    return formula;
}

} // namespace

Formula decodeFormula(const BiffRecord &record, CellHeader header)
{
    BiffCursor in(record);
    in.require(cellHeaderSize(header) + 8);
    Formula formula;
    formula.cell = in.readCellRef(header);
    return formulaValue(in, formula);
}

QString decodeString(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    return longString(in, context);
}

Row decodeRow(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(14);
    Row row;
    row.row = in.readU16();
    row.firstColumn = in.readU16();
    row.lastColumnPlusOne = in.readU16();
    const quint16 height = in.readU16();
    row.heightTwips = height & 0x7FFF;
    row.defaultHeight = height & 0x8000;
    in.skip(4);
    const quint16 flags = in.readU16();
    row.hidden = flags & 0x0020; // fDyZero
    // fGhostDirty; a record cut before ixfe_val has no format to give.
    row.formatted = (flags & 0x0080) && in.remaining() >= 2;
    if (row.formatted)
        row.xf = in.readU16() & 0x0FFF;
    return row;
}

ColInfo decodeColInfo(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(10);
    ColInfo info;
    info.firstColumn = in.readU16();
    info.lastColumn = in.readU16();
    info.width = in.readU16();
    info.xf = in.readU16();
    info.hidden = in.readU16() & 0x0001;
    return info;
}

quint16 decodeDefColWidth(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16();
}

quint16 decodeDxGCol(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16();
}

DefaultRowHeight decodeDefaultRowHeight(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(4);
    DefaultRowHeight height;
    height.hidden = in.readU16() & 0x0002; // fDyZero: the height field is then that of hidden rows
    height.heightTwips = in.readU16();
    return height;
}

std::vector<model::MergedRange> decodeMergeCells(const BiffRecord &record)
{
    BiffCursor in(record);
    const quint16 count = in.readU16();
    in.require(qsizetype(count) * 8);
    std::vector<model::MergedRange> ranges(count);
    for (model::MergedRange &range : ranges) {
        range.firstRow = in.readU16();
        range.lastRow = in.readU16();
        range.firstColumn = in.readU16();
        range.lastColumn = in.readU16();
    }
    return ranges;
}

Dimensions decodeDimensions(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    Dimensions dimensions;
    if (context.version == BiffVersion::Biff8) {
        in.require(12);
        dimensions.firstRow = in.readU32();
        dimensions.lastRowPlusOne = in.readU32();
    } else {
        in.require(8);
        dimensions.firstRow = in.readU16();
        dimensions.lastRowPlusOne = in.readU16();
    }
    dimensions.firstColumn = in.readU16();
    dimensions.lastColumnPlusOne = in.readU16();
    return dimensions;
}

Window2 decodeWindow2(const BiffRecord &record)
{
    BiffCursor in(record);
    const quint16 flags = in.readU16();
    Window2 window;
    window.showGridLines = flags & 0x0002;
    window.frozen = flags & 0x0008;
    window.showZeros = flags & 0x0010;
    return window;
}

Pane decodePane(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(4);
    Pane pane;
    pane.columns = in.readU16();
    pane.rows = in.readU16();
    return pane;
}

NumberCell decodeInteger2(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(9);
    NumberCell number;
    number.cell = in.readCellRef(CellHeader::Biff2Attributes);
    number.value = in.readU16();
    return number;
}

Label decodeLabel2(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    Label label;
    label.cell = in.readCellRef(CellHeader::Biff2Attributes);
    label.text = in.readByteString8(*context.codePage, CutString::Keep);
    return label;
}

QString decodeString2(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    return in.readByteString8(*context.codePage, CutString::Keep);
}

quint16 decodeIxfe2(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16();
}

Row decodeRow2(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(13);
    Row row;
    row.row = in.readU16();
    row.firstColumn = in.readU16();
    row.lastColumnPlusOne = in.readU16();
    const quint16 height = in.readU16();
    row.heightTwips = height & 0x7FFF;
    row.defaultHeight = height & 0x8000;
    in.skip(2);
    const bool hasAttributes = in.readU8() != 0;
    in.skip(2); // where the row's cells start
    // Cell attributes (3 bytes), then the row's XF index.
    if (hasAttributes && in.remaining() >= 5) {
        in.skip(3);
        row.formatted = true;
        row.xf = in.readU16();
    }
    return row;
}

ColInfo decodeColWidth2(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(4);
    ColInfo info;
    info.firstColumn = in.readU8();
    info.lastColumn = in.readU8();
    info.width = in.readU16();
    info.hasFormat = false; // ColumnDefault gives those
    return info;
}

ColumnDefault2 decodeColumnDefault2(const BiffRecord &record)
{
    BiffCursor in(record);
    ColumnDefault2 columns;
    columns.firstColumn = in.readU16();
    const int lastPlusOne = in.readU16();
    const int count = std::max(0, lastPlusOne - columns.firstColumn);
    in.require(qsizetype(count) * 3);
    columns.xfs.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        columns.xfs.push_back(in.readU8() & 0x3F);
        in.skip(2);
    }
    return columns;
}

DefaultRowHeight decodeDefaultRowHeight2(const BiffRecord &record)
{
    BiffCursor in(record);
    DefaultRowHeight height;
    height.heightTwips = in.readU16() & 0x7FFF;
    return height;
}

Window2 decodeWindow2Biff2(const BiffRecord &record)
{
    BiffCursor in(record);
    in.require(5);
    Window2 window;
    in.skip(1); // formulas shown
    window.showGridLines = in.readU8() != 0;
    in.skip(1); // headers shown
    window.frozen = in.readU8() != 0;
    window.showZeros = in.readU8() != 0;
    return window;
}

quint16 decodeFontColor2(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16();
}

bool decodeDate1904(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16() != 0;
}

quint16 decodeCodePage(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16();
}

model::CellRange readRef8(BiffCursor &in)
{
    model::CellRange range;
    range.firstRow = in.readU16();
    range.lastRow = in.readU16();
    range.firstColumn = in.readU16() & 0xFF;
    range.lastColumn = in.readU16() & 0xFF;
    if (range.firstRow > range.lastRow)
        std::swap(range.firstRow, range.lastRow);
    if (range.firstColumn > range.lastColumn)
        std::swap(range.firstColumn, range.lastColumn);
    return range;
}

} // namespace quillary::readers::xls

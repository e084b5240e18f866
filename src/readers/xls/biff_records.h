#pragma once

#include "model/sheet.h"
#include "readers/xls/biff_cursor.h"

#include <optional>
#include <unordered_map>
#include <vector>

// Decoders, one per record: each turns a record's bytes into the record's
// fields and knows nothing of what they mean for the sheet.
namespace quillary::readers::xls {

class CodePage;

enum class BiffVersion : quint8 {
    Biff2, // Excel 2.x worksheets: cell attributes in the cell records
    Biff3, // Excel 3.0 worksheets
    Biff4, // Excel 4.0 worksheets
    Biff5, // Excel 5.0 and 95 (BIFF7 has the same records): 8-bit text in the code page
    Biff8, // Excel 97 to 2003: UTF-16 text, the SST
};
// Before Excel 5 a file held one worksheet; its number formats are counted
// in file order and its XF colours are 5-bit.
constexpr bool isBeforeBiff5(BiffVersion version)
{
    return version < BiffVersion::Biff5;
}

// What decoding depends on besides the record.
struct BiffContext
{
    BiffVersion version = BiffVersion::Biff8;
    const CodePage *codePage = nullptr; // for BIFF5 text
};

// BOF: vers (0x0600 BIFF8, 0x0500 BIFF5) and dt, the kind of substream.
struct Bof
{
    quint16 version = 0;
    quint16 substreamType = 0;
};
constexpr quint16 kBiff8Version = 0x0600;
constexpr quint16 kBiff5Version = 0x0500;
// Some Excel 5 writers put 0x0580 in vers; the records are BIFF5's.
constexpr quint16 kBiff5OtherVersion = 0x0580;
inline bool isBiff5Version(quint16 vers)
{
    return vers == kBiff5Version || vers == kBiff5OtherVersion;
}
constexpr quint16 kGlobalsSubstream = 0x0005;
constexpr quint16 kWorksheetSubstream = 0x0010;
Bof decodeBof(const BiffRecord &record);

// BoundSheet8: a sheet's name, kind and where its BOF is in the stream.
struct BoundSheet8
{
    quint32 streamPosition = 0; // lbPlyPos
    quint8 visibility = 0;      // hsState: 0 visible, 1 hidden, 2 very hidden
    quint8 sheetType = 0;       // dt: 0 worksheet (or dialog), 1 macro, 2 chart, 6 VBA module
    QString name;
};
constexpr quint8 kWorksheetType = 0;
constexpr quint8 kChartSheetType = 2;
BoundSheet8 decodeBoundSheet8(const BiffRecord &record, const BiffContext &context);

// Font, with its colour still a palette index (icv).
struct FontRecord
{
    model::Font font;
    quint16 colourIndex = 0x7FFF;
};
FontRecord decodeFont(const BiffRecord &record, const BiffContext &context);

struct XfBorder
{
    model::BorderLine line = model::BorderLine::None;
    quint8 colourIndex = 64;
};

// XF: a cell or style format; colours still palette indices.
struct XfRecord
{
    quint16 fontIndex = 0;   // ifnt
    quint16 formatIndex = 0; // ifmt
    bool isStyle = false;
    model::HorizontalAlignment horizontal = model::HorizontalAlignment::General;
    model::VerticalAlignment vertical = model::VerticalAlignment::Bottom;
    bool wrap = false;
    int indent = 0;
    int rotation = 0;              // trot: 0-90 up, 91-180 down (90 + degrees), 255 stacked
    quint8 pattern = 0;            // fls: 0 none, 1 solid, 2-18 the pattern fills
    quint8 patternColour = 64;     // icvFore
    quint8 patternBackground = 65; // icvBack
    XfBorder left, right, top, bottom;
    XfBorder diagonal;         // dgDiag, icvDiag
    bool diagonalDown = false; // grbitDiag: top-left to bottom-right
    bool diagonalUp = false;   // grbitDiag: bottom-left to top-right
    bool shrinkToFit = false;  // fShrinkToFit
};
XfRecord decodeXf(const BiffRecord &record, const BiffContext &context);

// Format: a number format code and the index XFs use for it.
struct FormatRecord
{
    quint16 index = 0;
    QString code;
};
FormatRecord decodeFormat(const BiffRecord &record, const BiffContext &context);

// Palette: the colours of indices 8 onward.
std::vector<model::Rgb> decodePalette(const BiffRecord &record);

// FullColorExt: a colour as Excel 2007 and later define it.
struct ExtColour
{
    enum Type : quint16 { Automatic = 0, Indexed = 1, Rgb = 2, Theme = 3 };
    quint16 type = Automatic; // xclrType
    double tint = 0;          // nTintShade / 32767: toward white above 0, black below
    quint32 value = 0;        // palette index, 0x00BBGGRR, or theme colour index
};

// XFExt: the exact colours that Excel 2007 and later keep beside an XF,
// whose own colours are the palette's nearest.
struct XfExtRecord
{
    quint16 xf = 0;
    std::optional<ExtColour> patternColour;
    std::optional<ExtColour> patternBackground;
    std::optional<ExtColour> fontColour;
    std::optional<ExtColour> top, bottom, left, right, diagonal;
};
XfExtRecord decodeXfExt(const BiffRecord &record);

// SST: the shared strings, and into `runs` where given the formatting runs
// of those that have some, by string index. The unique count in its header
// is not trusted (gh548_incorrect_sst_unique_count.xls understates it): the
// strings are read to the end of the record.
using SstRuns = std::unordered_map<quint32, std::vector<FormatRun>>;
std::vector<QString> decodeSst(const BiffRecord &record, SstRuns *runs = nullptr);

struct LabelSst
{
    CellRef cell;
    quint32 index = 0; // isst
};
LabelSst decodeLabelSst(const BiffRecord &record);

struct Label
{
    CellRef cell;
    QString text;
    std::vector<FormatRun> runs; // RString's
};
Label decodeLabel(const BiffRecord &record, const BiffContext &context);
// RString: a Label with formatting runs (BIFF5: 8-bit count and fields).
Label decodeRString(const BiffRecord &record, const BiffContext &context);

struct NumberCell
{
    CellRef cell;
    double value = 0;
};
NumberCell decodeNumber(const BiffRecord &record, CellHeader header = CellHeader::Ixfe);
NumberCell decodeRk(const BiffRecord &record);
// An RK number: a 30-bit integer or the high bits of a double, maybe x100.
double rkValue(quint32 rk);

struct MulRkCell
{
    quint16 xf = 0;
    double value = 0;
};
struct MulRk
{
    int row = 0;
    int firstColumn = 0;
    std::vector<MulRkCell> cells;
};
MulRk decodeMulRk(const BiffRecord &record);

struct MulBlank
{
    int row = 0;
    int firstColumn = 0;
    std::vector<quint16> xfs;
};
MulBlank decodeMulBlank(const BiffRecord &record);

CellRef decodeBlank(const BiffRecord &record, CellHeader header = CellHeader::Ixfe);

struct BoolErr
{
    CellRef cell;
    quint8 value = 0; // 0/1, or an error code
    bool isError = false;
};
BoolErr decodeBoolErr(const BiffRecord &record, CellHeader header = CellHeader::Ixfe);

// Formula: only the cached result is read.
enum class FormulaResult : quint8 { Number, String, Boolean, Error, EmptyString };
struct Formula
{
    CellRef cell;
    FormulaResult result = FormulaResult::Number;
    double number = 0;
    quint8 code = 0; // Boolean or Error
};
Formula decodeFormula(const BiffRecord &record, CellHeader header = CellHeader::Ixfe);

// String: the text result of the Formula before it.
QString decodeString(const BiffRecord &record, const BiffContext &context);

struct Row
{
    int row = 0;
    quint16 heightTwips = 0;    // miyRw, its low 15 bits
    bool defaultHeight = false; // miyRw's top bit: the height is not the user's
    bool hidden = false;        // fDyZero
    bool formatted = false;     // fGhostDirty: `xf` formats the row's cells without a record
    quint16 xf = 0;             // ixfe_val
    int firstColumn = 0;        // colMic
    int lastColumnPlusOne = 0;  // colMac
};
Row decodeRow(const BiffRecord &record);

struct ColInfo
{
    int firstColumn = 0;
    int lastColumn = 0;
    quint16 width = 0; // coldx: 1/256 of a character, padding included
    quint16 xf = 0;
    bool hasFormat = true; // false where `xf` means nothing (BIFF2's ColWidth)
    bool hidden = false;
};
ColInfo decodeColInfo(const BiffRecord &record);

// DefColWidth: whole characters, padding excluded.
quint16 decodeDefColWidth(const BiffRecord &record);
// DxGCol: the default width as digits that fit in the column (padding
// included), times 256.
quint16 decodeDxGCol(const BiffRecord &record);

struct DefaultRowHeight
{
    quint16 heightTwips = 255;
    bool hidden = false;
};
DefaultRowHeight decodeDefaultRowHeight(const BiffRecord &record);

// MergeCells: the ranges as stored (Ref8: rwFirst, rwLast, colFirst, colLast).
std::vector<model::MergedRange> decodeMergeCells(const BiffRecord &record);

struct Dimensions
{
    quint32 firstRow = 0;
    quint32 lastRowPlusOne = 0;
    quint16 firstColumn = 0;
    quint16 lastColumnPlusOne = 0;
};
Dimensions decodeDimensions(const BiffRecord &record, const BiffContext &context);

struct Window2
{
    bool showGridLines = true; // fDspGrid
    bool frozen = false;       // fFrozen
    bool showZeros = true;     // fDspZeros
};
Window2 decodeWindow2(const BiffRecord &record);

struct Pane
{
    int columns = 0; // x: columns left of a frozen split
    int rows = 0;    // y: rows above it
};
Pane decodePane(const BiffRecord &record);

// BIFF2 cell records: the cell attributes' XF index in `xf`, 63 where an
// Ixfe record gives it. Number, BoolErr, Blank and Formula read them with
// CellHeader::Biff2Attributes.
constexpr quint16 kXfInIxfe = 63;
NumberCell decodeInteger2(const BiffRecord &record); // an unsigned 16-bit number
Label decodeLabel2(const BiffRecord &record, const BiffContext &context);
QString decodeString2(const BiffRecord &record, const BiffContext &context);
quint16 decodeIxfe2(const BiffRecord &record);
// Row (BIFF2): the format, where the row has one, is an XF index after the
// row's cell attributes.
Row decodeRow2(const BiffRecord &record);
// ColWidth (BIFF2): columns first to last (8-bit), width in 1/256 characters.
ColInfo decodeColWidth2(const BiffRecord &record);
// ColumnDefault (BIFF2): the XF index of each column from first to
// last-plus-one, from their cell attributes.
struct ColumnDefault2
{
    int firstColumn = 0;
    std::vector<quint16> xfs;
};
ColumnDefault2 decodeColumnDefault2(const BiffRecord &record);
// DefaultRowHeight (BIFF2): the height alone, its top bit a flag.
DefaultRowHeight decodeDefaultRowHeight2(const BiffRecord &record);
// Window2 (BIFF2): one byte per setting.
Window2 decodeWindow2Biff2(const BiffRecord &record);
// FontColor (BIFF2): the colour of the Font record before it.
quint16 decodeFontColor2(const BiffRecord &record);

bool decodeDate1904(const BiffRecord &record);
quint16 decodeCodePage(const BiffRecord &record);

// A Ref8 (rows and columns of a range, BIFF8): first and last row, first
// and last column; reversed bounds are put in order.
model::CellRange readRef8(BiffCursor &in);

} // namespace quillary::readers::xls

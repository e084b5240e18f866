#include "readers/xls/page_setup_records.h"

#include "model/error.h"
#include "readers/xls/workbook_globals.h"

#include <algorithm>
#include <cmath>

namespace quillary::readers::xls {

namespace {

// BIFF5 rows are 14 bits wide: its last row, 0x3FFF, reads as the last row
// of a BIFF8 sheet, so that "every row" means the same in both.
constexpr int kBiff5LastRow = 0x3FFF;
constexpr int kLastRow = 0xFFFF;
constexpr int kLastColumn = 0xFF;

int biff5Row(quint16 value)
{
    const int row = value & 0x3FFF;
    return row == kBiff5LastRow ? kLastRow : row;
}

// Ptg numbers of the area and reference tokens, in their reference class
// (0x20 more for the value class, 0x40 more for the array class).
constexpr quint8 kPtgUnion = 0x10;
constexpr quint8 kPtgParen = 0x15;
constexpr quint8 kPtgRef = 0x24;
constexpr quint8 kPtgArea = 0x25;
constexpr quint8 kPtgMemFunc = 0x29;
constexpr quint8 kPtgRef3d = 0x3A;
constexpr quint8 kPtgArea3d = 0x3B;

// BIFF5's 3-D references: ixals, 8 reserved bytes, itabFirst, itabLast.
int readBiff5SheetOf3d(BiffCursor &in)
{
    const qint16 ixals = in.readI16();
    in.skip(8);
    const qint16 itabFirst = in.readI16();
    in.skip(2);
    // A negative ixals refers to this workbook.
    return ixals < 0 ? itabFirst : -2;
}

// Appends the area tokens from the cursor up to `end`; throws where they run
// past the record.
void readAreaTokens(BiffCursor &in, qsizetype end, bool biff8, std::vector<NameArea> &areas)
{
    while (in.position() < end) {
        const quint8 ptg = in.readU8();
        const quint8 base = ptg >= 0x20 ? quint8(((ptg - 0x20) & 0x1F) + 0x20) : ptg;
        NameArea area;
        switch (base) {
        case kPtgUnion:
        case kPtgParen: continue;
        case kPtgMemFunc: in.skip(2); continue; // cce: the subexpression follows
        case kPtgArea3d:
        case kPtgRef3d:
            if (biff8)
                area.xti = in.readU16();
            else
                area.sheetIndex = readBiff5SheetOf3d(in);
            [[fallthrough]];
        case kPtgArea:
        case kPtgRef: {
            const bool isArea = base == kPtgArea || base == kPtgArea3d;
            model::CellRange &range = area.range;
            if (biff8) {
                range.firstRow = in.readU16();
                range.lastRow = isArea ? in.readU16() : range.firstRow;
                range.firstColumn = in.readU16() & 0x3FFF;
                range.lastColumn = isArea ? in.readU16() & 0x3FFF : range.firstColumn;
            } else {
                range.firstRow = biff5Row(in.readU16());
                range.lastRow = isArea ? biff5Row(in.readU16()) : range.firstRow;
                range.firstColumn = in.readU8();
                range.lastColumn = isArea ? in.readU8() : range.firstColumn;
            }
            if (range.firstRow > range.lastRow)
                std::swap(range.firstRow, range.lastRow);
            if (range.firstColumn > range.lastColumn)
                std::swap(range.firstColumn, range.lastColumn);
            areas.push_back(area);
            continue;
        }
        default: return;
        }
    }
}

// The area and reference tokens of a name's formula (rgce), up to the first
// token that is none of them, a union or a parenthesis.
std::vector<NameArea> readAreas(BiffCursor &in, qsizetype end, BiffVersion version)
{
    const bool biff8 = version == BiffVersion::Biff8;
    std::vector<NameArea> areas;
    try {
        readAreaTokens(in, end, biff8, areas);
    } catch (const model::Error &) {
        // Cut short: the areas before the cut.
    }
    return areas;
}

bool isWholeRows(const model::CellRange &range)
{
    return range.firstColumn == 0 && range.lastColumn >= kLastColumn;
}

bool isWholeColumns(const model::CellRange &range)
{
    return range.firstRow == 0 && range.lastRow >= kLastRow;
}

} // namespace

Setup decodeSetup(const BiffRecord &record)
{
    BiffCursor in(record);
    Setup setup;
    setup.paperSize = in.readU16();
    setup.scale = in.readU16();
    setup.pageStart = in.readI16();
    setup.fitWidth = in.readU16();
    setup.fitHeight = in.readU16();
    const quint16 flags = in.readU16();
    setup.leftToRight = flags & 0x0001;
    setup.portrait = flags & 0x0002;
    setup.noPrinterSettings = flags & 0x0004;
    setup.noOrientation = flags & 0x0040;
    setup.usePageStart = flags & 0x0080;
    setup.notes = flags & 0x0020;
    setup.endNotes = flags & 0x0200;
    // iRes, iVRes, numHdr, numFtr, iCopies: some writers stop after grbit.
    // No BIFF5-8 sheet of the corpus does (sheetjs__CRLFR9_4.XLS, BIFF4, has
    // the 12 bytes its version has); page_setup_records_test readsSheetRecords
    // "Setup cut after grbit: the margins default" pins it.
    if (in.remaining() >= 20) {
        in.skip(4);
        setup.headerMargin = in.readF64();
        setup.footerMargin = in.readF64();
    }
    return setup;
}

double decodeMargin(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readF64();
}

bool decodeFlagRecord(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16() != 0;
}

quint16 decodeWsBool(const BiffRecord &record)
{
    BiffCursor in(record);
    return in.readU16();
}

std::vector<int> decodePageBreaks(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    const int entrySize = context.version == BiffVersion::Biff8 ? 6 : 2;
    const int count = in.readU16();
    // cbrk past the record's end: the breaks that are there.
    const qsizetype available = std::min<qsizetype>(count, in.remaining() / entrySize);
    std::vector<int> breaks;
    breaks.reserve(static_cast<size_t>(available));
    for (qsizetype i = 0; i < available; ++i) {
        breaks.push_back(in.readU16());
        in.skip(entrySize - 2); // BIFF8: the rows (columns) the break spans
    }
    return breaks;
}

QString decodeHeaderFooter(const BiffRecord &record, const BiffContext &context)
{
    if (record.data().isEmpty())
        return {};
    BiffCursor in(record);
    if (context.version != BiffVersion::Biff8)
        return in.readByteString8(*context.codePage);
    // A count of 0 without the flags byte after it: poi__61287.xls and
    // sheetjs__write_97.xls of the corpus write an empty header so.
    if (in.remaining() == 2 && record.data()[0] == 0 && record.data()[1] == 0)
        return {};
    return in.readXLUnicodeString();
}

std::optional<BuiltInName> decodeBuiltInName(const BiffRecord &record, const BiffContext &context)
{
    BiffCursor in(record);
    const quint16 flags = in.readU16();
    in.skip(1); // chKey
    const int nameLength = in.readU8();
    const int formulaLength = in.readU16();
    in.skip(2); // ixals (BIFF5), reserved (BIFF8)
    const int itab = in.readU16();
    in.skip(4); // lengths of menu, description, help and status texts
    constexpr quint16 kBuiltIn = 0x0020;
    if (!(flags & kBuiltIn) || nameLength < 1)
        return std::nullopt;
    quint16 code;
    if (context.version == BiffVersion::Biff8) {
        const quint8 charFlags = in.readU8();
        const QString name = in.readUnicodeChars(nameLength, charFlags);
        code = name.at(0).unicode();
    } else {
        code = in.readU8();
        in.skip(nameLength - 1);
    }
    BuiltInName name;
    if (code == 0x06)
        name.kind = BuiltInNameKind::PrintArea;
    else if (code == 0x07)
        name.kind = BuiltInNameKind::PrintTitles;
    else
        return std::nullopt;
    name.sheet = itab;
    const qsizetype end = in.position() + std::min<qsizetype>(formulaLength, in.remaining());
    name.areas = readAreas(in, end, context.version);
    return name;
}

std::vector<int> decodeExternSheet(const BiffRecord &record)
{
    BiffCursor in(record);
    const int count = in.readU16();
    const qsizetype available = std::min<qsizetype>(count, in.remaining() / 6);
    std::vector<int> sheets;
    sheets.reserve(static_cast<size_t>(available));
    for (qsizetype i = 0; i < available; ++i) {
        in.skip(2); // iSupBook
        const qint16 first = in.readI16();
        in.skip(2); // itabLast
        sheets.push_back(first);
    }
    return sheets;
}

bool PageSetupReader::onRecord(const BiffRecord &record)
{
    switch (record.recordId()) {
    case BiffRecordId::Setup:
    case BiffRecordId::LeftMargin:
    case BiffRecordId::RightMargin:
    case BiffRecordId::TopMargin:
    case BiffRecordId::BottomMargin:
    case BiffRecordId::HCenter:
    case BiffRecordId::VCenter:
    case BiffRecordId::PrintGrid:
    case BiffRecordId::PrintRowCol:
    case BiffRecordId::WsBool:
    case BiffRecordId::HorizontalPageBreaks:
    case BiffRecordId::VerticalPageBreaks:
    case BiffRecordId::Header:
    case BiffRecordId::Footer: break;
    default: return false;
    }
    try {
        read(record);
    } catch (const model::Error &error) {
        // Printing is not worth a sheet: an office suite prints such a sheet
        // with its default settings.
        qCWarning(lcXls) << "page setup left out:" << error.detail();
    }
    return true;
}

void PageSetupReader::read(const BiffRecord &record)
{
    // A margin that is no number, or negative, is left to the default.
    auto margin = [&](std::optional<double> &target) {
        const double inches = decodeMargin(record);
        if (std::isfinite(inches) && inches >= 0)
            target = inches;
    };
    switch (record.recordId()) {
    case BiffRecordId::Setup: m_printer = decodeSetup(record); break;
    case BiffRecordId::LeftMargin: margin(m_setup.leftMargin); break;
    case BiffRecordId::RightMargin: margin(m_setup.rightMargin); break;
    case BiffRecordId::TopMargin: margin(m_setup.topMargin); break;
    case BiffRecordId::BottomMargin: margin(m_setup.bottomMargin); break;
    case BiffRecordId::HCenter: m_setup.centreHorizontally = decodeFlagRecord(record); break;
    case BiffRecordId::VCenter: m_setup.centreVertically = decodeFlagRecord(record); break;
    case BiffRecordId::PrintGrid: m_setup.printGridLines = decodeFlagRecord(record); break;
    case BiffRecordId::PrintRowCol: m_setup.printHeadings = decodeFlagRecord(record); break;
    case BiffRecordId::WsBool: m_fitToPage = decodeWsBool(record) & kWsBoolFitToPage; break;
    case BiffRecordId::HorizontalPageBreaks: m_setup.rowBreaks = decodePageBreaks(record, m_context); break;
    case BiffRecordId::VerticalPageBreaks: m_setup.columnBreaks = decodePageBreaks(record, m_context); break;
    case BiffRecordId::Header: m_setup.header = decodeHeaderFooter(record, m_context); break;
    case BiffRecordId::Footer: m_setup.footer = decodeHeaderFooter(record, m_context); break;
    default: break;
    }
}

model::PageSetup PageSetupReader::take()
{
    model::PageSetup setup = std::move(m_setup);
    for (std::vector<int> *breaks : {&setup.rowBreaks, &setup.columnBreaks}) {
        // A break before the first row is no break.
        std::erase(*breaks, 0);
        std::sort(breaks->begin(), breaks->end());
        breaks->erase(std::unique(breaks->begin(), breaks->end()), breaks->end());
    }
    if (m_printer) {
        const Setup &printer = *m_printer;
        setup.order = printer.leftToRight ? model::PageOrder::AcrossThenDown : model::PageOrder::DownThenAcross;
        auto headerMargin = [](double inches) -> std::optional<double> {
            return std::isfinite(inches) && inches >= 0 ? std::optional(inches) : std::nullopt;
        };
        setup.headerMargin = headerMargin(printer.headerMargin);
        setup.footerMargin = headerMargin(printer.footerMargin);
        if (printer.usePageStart)
            setup.firstPageNumber = printer.pageStart;
        if (printer.notes)
            setup.notes = printer.endNotes ? model::NotesPrint::AtEnd : model::NotesPrint::AsDisplayed;
        // fNoPls: iPaperSize, iScale and the orientation are undefined.
        if (!printer.noPrinterSettings) {
            if (printer.paperSize != 0)
                setup.paperCode = printer.paperSize;
            if (printer.scale >= 10 && printer.scale <= 400)
                setup.scalePercent = printer.scale;
            if (!printer.noOrientation)
                setup.orientation =
                    printer.portrait ? model::PageOrientation::Portrait : model::PageOrientation::Landscape;
        }
        if (m_fitToPage)
            setup.fitTo = model::FitToPages{printer.fitWidth, printer.fitHeight};
    } else if (m_fitToPage) {
        // Fit to page without a Setup record: its counts' defaults, 1 by 1.
        setup.fitTo = model::FitToPages{};
    }
    return setup;
}

void applyBuiltInNames(const std::vector<BuiltInName> &names, const std::vector<int> &externSheets, int sheetIndex,
                       model::PageSetup &setup)
{
    auto sheetOf = [&](const NameArea &area) {
        if (area.sheetIndex != NameArea::kUnknown)
            return area.sheetIndex;
        if (area.xti >= 0 && static_cast<size_t>(area.xti) < externSheets.size())
            return externSheets[static_cast<size_t>(area.xti)];
        return NameArea::kUnknown;
    };
    for (const BuiltInName &name : names) {
        // A name local to another sheet is that sheet's; a workbook-wide one
        // (poi__35564.xls and poi__56450.xls of the corpus keep their print
        // area and titles so) counts where its areas point to this sheet
        // (page_setup_records_test "workbook-wide name pointing at the sheet").
        if (name.sheet != 0 && name.sheet - 1 != sheetIndex)
            continue;
        std::vector<model::CellRange> ranges;
        for (const NameArea &area : name.areas) {
            const int sheet = sheetOf(area);
            if (sheet == sheetIndex || (name.sheet != 0 && sheet == NameArea::kUnknown))
                ranges.push_back(area.range);
        }
        if (ranges.empty())
            continue;
        if (name.kind == BuiltInNameKind::PrintArea) {
            setup.printArea = std::move(ranges);
            continue;
        }
        for (const model::CellRange &range : ranges) {
            if (isWholeRows(range))
                setup.titleRows = model::LineSpan{range.firstRow, range.lastRow};
            else if (isWholeColumns(range))
                setup.titleColumns = model::LineSpan{range.firstColumn, range.lastColumn};
        }
    }
}

} // namespace quillary::readers::xls

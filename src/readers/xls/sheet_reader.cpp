/*
 * Builds one model::Sheet from the BIFF records of a worksheet substream, in BIFF2 and in later
 * versions. read() walks the records, sends sheet-level ones through onRecord (or onBiff2Record
 * for BIFF2) and those inside an embedded chart's BOF…EOF to a chart reader. Cell records are
 * appended to per-row vectors as they come. Each XF is turned into a sheet format index once,
 * through a lazily filled slot table, and number texts are cached per number format. Row and
 * column info, merges, window settings, conditional formats, hyperlinks and drawings are held in
 * members until finish() sorts rows, sizes the sheet, lays out rows and columns and reads the
 * drawing.
 */
#include "readers/xls/sheet_reader.h"

#include "model/error.h"
#include "model/merged_block_index.h"
#include "model/sheet_view.h"
#include "readers/xls/column_width.h"
#include "readers/xls/conditional_format_records.h"
#include "readers/xls/hyperlink_records.h"
#include "readers/xls/row_height.h"

#include <algorithm>
#include <cstring>

namespace quillary::readers::xls {

using model::Cell;
using model::ValueKind;

// Maps a BIFF error byte to the text Excel shows; any code not listed, 0x2A included, falls to
// #N/A.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return QStringLiteral("#N/A"); // 0x2A, and codes Excel does not know
    }
}

bool isChartBof(const BiffRecord &record)
{
    const QByteArrayView data = record.data();
    // A BOF counts as a chart's only if it has at least 4 bytes and the bytes at offsets 2 and 3
    // are 0x20 and 0; a shorter BOF is never treated as a chart.
    return record.recordId() == BiffRecordId::Bof && data.size() >= 4 && quint8(data[2]) == 0x20 && data[3] == 0;
}

numfmt::FormattedValue SheetReader::TextCache::format(double value, bool date1904)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The bit pattern is hashed with a multiply, and ">> 56" keeps the top 8 bits of the product,
    // so the index is 0..255. An entry holds one value's text, and a collision simply overwrites
    // it. Keying on bits rather than on the double also keeps 0.0 and -0.0 apart.
    Entry &entry = m_entries[(bits * 0x9E3779B97F4A7C15ull) >> 56];
    if (!entry.used || entry.bits != bits) {
        entry.shown = m_format.format(value, date1904);
        entry.bits = bits;
        entry.used = true;
    }
    return entry.shown;
}

// Page setup gets the version and code page now, because its records are passed to it while the
// sheet is read.
SheetReader::SheetReader(const WorkbookGlobals &globals, FormatTable &formats)
    : m_globals(globals), m_formats(formats), m_pageSetup({globals.version, &globals.codePage})
{
    m_context.version = globals.version;
    m_context.codePage = &globals.codePage;
    // One name per externSheets entry, in the same order, so the formula context can index names
    // by the same position. An index outside the workbook's sheet list still takes a slot, with an
    // empty name.
    for (int sheet : globals.externSheets) {
        m_formulaContext.externSheetNames.append(
            sheet >= 0 && size_t(sheet) < globals.sheets.size() ? globals.sheets[size_t(sheet)].name : QString());
    }
}

model::Sheet SheetReader::read(BiffRecordStream &stream, const QString &name)
{
    // The reader's state is set up again for this sheet. m_slots has one entry per XF plus a last
    // one that stands for every XF past the table.
    m_sheet = model::Sheet();
    m_sheet.name = name;
    m_sheet.defaultFont = m_formats.defaultFont();
    m_slots.assign(static_cast<size_t>(m_formats.xfCount()) + 1, XfSlot());
    // formats[0] is the default format, that of cells without a format.
    m_sheet.formats.push_back(m_formats.cellFormat(m_formats.defaultXf()));
    // The default XF is bound to format 0 here so that slot() never pushes a second copy of it. If
    // defaultXf() is negative, no slot is prefilled.
    if (const int xf = m_formats.defaultXf(); xf >= 0)
        m_slots[static_cast<size_t>(xf)] = {0, &m_formats.numberFormat(xf), textCache(m_formats.numberFormat(xf))};

    // The BOF; embedded charts bring their own BOF ... EOF inside the sheet.
    int depth = 0;
    while (!stream.atEnd()) {
        const BiffRecord record = stream.next();
        // Kept after every record so that setDimensions can cap its reservation by what the rest
        // of the stream could hold.
        m_streamRemaining = stream.size() - stream.position();
        // depth 1 is the sheet's own BOF. A second level opens a chart reader only when the BOF
        // looks like a chart's; records under any other nested BOF are read past and dropped.
        if (isBof(record.id())) {
            ++depth;
            if (depth == 2 && isChartBof(record))
                m_chart.emplace(m_formats, m_globals.palette, m_formulaContext);
            continue;
        }
        if (record.recordId() == BiffRecordId::Eof) {
            if (depth == 2 && m_chart) {
                m_charts.push_back(m_chart->finish());
                m_chart.reset();
            }
            // The EOF that closes the sheet's own BOF ends reading, even when more records follow
            // in the stream.
            if (--depth <= 0)
                break;
            continue;
        }
        if (depth == 1)
            onRecord(record);
        else if (m_chart)
            m_chart->onRecord(record);
    }
    // A chart cut off by the end of the stream is still finished and kept.
    if (m_chart) { // a chart cut off by the end of the stream
        m_charts.push_back(m_chart->finish());
        m_chart.reset();
    }
    finish();
    // m_sheet is moved out, and the next read() starts by resetting it.
    return std::move(m_sheet);
}

void SheetReader::onRecord(const BiffRecord &record)
{
    // BIFF2 uses its own record ids and cell layouts, so it has a separate dispatcher and never
    // reaches the switch below.
    if (m_context.version == BiffVersion::Biff2) {
        onBiff2Record(record);
        return;
    }
    switch (record.recordId()) {
    case BiffRecordId::Number: addNumber(decodeNumber(record)); break;
    case BiffRecordId::Rk: addNumber(decodeRk(record)); break;
    case BiffRecordId::MulRk: addMulRk(decodeMulRk(record)); break;
    case BiffRecordId::LabelSst: addSharedString(decodeLabelSst(record)); break;
    case BiffRecordId::Label: addLabel(decodeLabel(record, m_context)); break;
    case BiffRecordId::RString: addLabel(decodeRString(record, m_context)); break;
    case BiffRecordId::BoolErr: addBoolErr(decodeBoolErr(record)); break;
    case BiffRecordId::Blank: addBlank(decodeBlank(record)); break;
    case BiffRecordId::MulBlank: addMulBlank(decodeMulBlank(record)); break;
    case BiffRecordId::Formula:
    case BiffRecordId::Formula3:
    case BiffRecordId::Formula4: addFormula(decodeFormula(record)); break;
    // A String record gives the text of the Formula cell just before it; see addFormula and
    // setFormulaString.
    case BiffRecordId::String: setFormulaString(decodeString(record, m_context)); break;
    case BiffRecordId::Row: addRow(decodeRow(record)); break;
    case BiffRecordId::ColInfo: m_colInfos.push_back(decodeColInfo(record)); break;
    case BiffRecordId::DefColWidth: m_defColWidth = decodeDefColWidth(record); break;
    case BiffRecordId::DxGCol: m_dxgCol = decodeDxGCol(record); break;
    case BiffRecordId::DefaultRowHeight: m_defaultRowHeight = decodeDefaultRowHeight(record); break;
    case BiffRecordId::MergeCells: addMergedRanges(decodeMergeCells(record)); break;
    case BiffRecordId::Dimensions: setDimensions(decodeDimensions(record, m_context)); break;
    case BiffRecordId::Window2: m_window = decodeWindow2(record); break;
    case BiffRecordId::Pane: m_pane = decodePane(record); break;
    case BiffRecordId::MsoDrawing: m_drawing.onDrawing(record); break;
    case BiffRecordId::Obj: m_drawing.onObj(record); break;
    case BiffRecordId::TxO: m_drawing.onTxo(record); break;
    case BiffRecordId::Note: m_drawing.onNote(record); break;
    case BiffRecordId::CondFmt:
    case BiffRecordId::CondFmt12: addConditionalFormat(record); break;
    case BiffRecordId::Cf:
    case BiffRecordId::Cf12: addConditionalRule(record); break;
    case BiffRecordId::HLink: addHyperlink(record); break;
    case BiffRecordId::HLinkTooltip: addHyperlinkTooltip(record); break;
    default:
        m_pageSetup.onRecord(record); // ShrFmla, Array, Table and the rest: nothing to show
        break;
    }
}

void SheetReader::onBiff2Record(const BiffRecord &record)
{
    // In BIFF2 a cell whose XF is the kXfInIxfe marker takes the XF from the last Ixfe2 record, so
    // an Ixfe2 has to come before the cells that use it.
    const auto xfFixed = [this](auto cell) {
        cell.cell = withIxfe(cell.cell);
        return cell;
    };
    switch (record.recordId()) {
    case BiffRecordId::Number2: addNumber(xfFixed(decodeNumber(record, CellHeader::Biff2Attributes))); break;
    case BiffRecordId::Integer2: addNumber(xfFixed(decodeInteger2(record))); break;
    case BiffRecordId::Label2: addLabel(xfFixed(decodeLabel2(record, m_context))); break;
    case BiffRecordId::BoolErr2: addBoolErr(xfFixed(decodeBoolErr(record, CellHeader::Biff2Attributes))); break;
    // decodeBlank gives a CellRef directly, so withIxfe is applied to it rather than to a .cell
    // member.
    case BiffRecordId::Blank2: addBlank(withIxfe(decodeBlank(record, CellHeader::Biff2Attributes))); break;
    case BiffRecordId::Formula: addFormula(xfFixed(decodeFormula(record, CellHeader::Biff2Attributes))); break;
    case BiffRecordId::String2: setFormulaString(decodeString2(record, m_context)); break;
    case BiffRecordId::Ixfe2: m_ixfe = decodeIxfe2(record); break;
    case BiffRecordId::Row2: addRow(decodeRow2(record)); break;
    case BiffRecordId::ColWidth2: m_colInfos.push_back(decodeColWidth2(record)); break;
    case BiffRecordId::ColumnDefault2: addColumnDefaults(decodeColumnDefault2(record)); break;
    case BiffRecordId::DefColWidth: m_defColWidth = decodeDefColWidth(record); break;
    case BiffRecordId::DefaultRowHeight2: m_defaultRowHeight = decodeDefaultRowHeight2(record); break;
    case BiffRecordId::Dimensions2: setDimensions(decodeDimensions(record, m_context)); break;
    case BiffRecordId::Window2Biff2: m_window = decodeWindow2Biff2(record); break;
    case BiffRecordId::Pane: m_pane = decodePane(record); break;
    default: break;
    }
}

CellRef SheetReader::withIxfe(CellRef cell) const
{
    if (cell.xf == kXfInIxfe)
        cell.xf = m_ixfe;
    return cell;
}

// Each XF goes to the next column, starting at firstColumn. Columns from kMaxColumns on are
// skipped, but the counter still moves forward so later XFs stay on their own columns.
void SheetReader::addColumnDefaults(const ColumnDefault2 &columns)
{
    int column = columns.firstColumn;
    for (quint16 xf : columns.xfs) {
        if (column < kMaxColumns)
            m_columnXfs.emplace_back(column, xf);
        ++column;
    }
}

SheetReader::XfSlot &SheetReader::slot(quint16 xf)
{
    // Any XF past the table is clamped to the last slot. Example: with 20 XFs m_slots has 21
    // entries, and xf 300 gives index 20, which resolves to the default format.
    const size_t index = std::min<size_t>(xf, m_slots.size() - 1);
    XfSlot &slot = m_slots[index];
    // A negative format marks a slot that has not been resolved yet. Resolving pushes the XF's
    // cell format into m_sheet.formats once, so every cell with that XF shares one format index.
    if (slot.format < 0) {
        const int resolved = index + 1 == m_slots.size() ? -1 : int(index);
        if (resolved < 0) {
            // An XF index past the table: the default format.
            slot = {0, &m_formats.numberFormat(-1), textCache(m_formats.numberFormat(-1))};
        } else {
            slot.format = static_cast<int>(m_sheet.formats.size());
            m_sheet.formats.push_back(m_formats.cellFormat(resolved));
            slot.numberFormat = &m_formats.numberFormat(resolved);
            slot.texts = textCache(*slot.numberFormat);
        }
    }
    return slot;
}

SheetReader::TextCache *SheetReader::textCache(const numfmt::NumberFormat &format)
{
    // Caches are keyed by the NumberFormat's address, so XFs that share one number format share
    // one cache. This relies on numberFormat() returning references that stay valid while the
    // sheet is read.
    std::unique_ptr<TextCache> &cache = m_textCaches[&format];
    if (!cache)
        cache = std::make_unique<TextCache>(format);
    return cache.get();
}

Cell *SheetReader::appendCell(int row, int column, quint16 xf, ValueKind kind)
{
    // Any new cell ends a pending formula string, so a String record only reaches a Formula cell
    // when nothing else comes between them.
    m_pendingString.reset();
    // Cells beyond the sheet limits are only counted, and finish() reports them; callers must
    // check for nullptr.
    if (row >= kMaxRows || column >= kMaxColumns) {
        ++m_cellsOutside;
        return nullptr;
    }
    if (static_cast<size_t>(row) >= m_sheet.rows.size())
        m_sheet.rows.resize(static_cast<size_t>(row) + 1);
    std::vector<Cell> &cells = m_sheet.rows[static_cast<size_t>(row)];
    if (row != m_currentRow) {
        // Rows come one after another and tend to be alike: a new row gets
        // room for as many cells as the row before had.
        if (m_currentRow >= 0 && cells.capacity() == 0)
            cells.reserve(m_sheet.rows[static_cast<size_t>(m_currentRow)].size());
        m_currentRow = row;
    }
    // Columns have to rise strictly inside a row; a repeated or smaller column marks the sheet for
    // sortRows() in finish().
    if (!cells.empty() && cells.back().column >= column)
        m_unsorted = true;
    Cell &cell = cells.emplace_back();
    cell.column = column;
    cell.kind = kind;
    cell.format = static_cast<quint32>(slot(xf).format);
    // The column count grows only with stored cells; merges widen it later, in finish().
    m_columnCount = std::max(m_columnCount, column + 1);
    return &cell;
}

void SheetReader::addNumber(const NumberCell &number)
{
    addNumber(number.cell, number.value);
}

void SheetReader::addNumber(const CellRef &ref, double value)
{
    Cell *cell = appendCell(ref.row, ref.column, ref.xf, ValueKind::Number);
    if (!cell)
        return;
    // The number text comes from the XF's cache; the raw value stays in cell->number for whatever
    // needs it.
    numfmt::FormattedValue shown = slot(ref.xf).texts->format(value, m_globals.date1904);
    cell->number = value;
    cell->text = std::move(shown.text);
    cell->formatColour = shown.colour;
}

Cell *SheetReader::addText(const CellRef &ref, const QString &text)
{
    Cell *cell = appendCell(ref.row, ref.column, ref.xf, ValueKind::Text);
    if (!cell)
        return nullptr;
    // Text also goes through the number format, because a format's text section can add to or
    // colour a string.
    numfmt::FormattedValue shown = slot(ref.xf).numberFormat->formatText(text);
    cell->text = std::move(shown.text);
    cell->formatColour = shown.colour;
    return cell;
}

void SheetReader::setRuns(Cell &cell, const QString &source, const std::vector<FormatRun> &runs, qint64 runsKey)
{
    // Runs count characters of the string as stored: only a cell that shows
    // it as it is (no number format adds to it) keeps them.
    if (runs.empty() || cell.text != source)
        return;
    // A non-negative key is an SST index. Cells showing the same SST string share one richTexts
    // entry. Labels pass -1 and always get an entry of their own.
    if (runsKey >= 0) {
        if (const auto it = m_richTextBySst.find(runsKey); it != m_richTextBySst.end()) {
            cell.runs = it->second;
            return;
        }
    }
    std::vector<model::TextRun> textRuns;
    for (const FormatRun &run : runs) {
        // A run is kept only if it starts inside the text and after the last run kept. Example: on
        // a 10-character text, runs at 0, 5, 3 and 20 keep 0 and 5.
        if (run.ich >= source.size() || (!textRuns.empty() && run.ich <= textRuns.back().start))
            continue; // past the text, or out of order
        textRuns.push_back({run.ich, m_formats.font(run.ifnt)});
    }
    if (textRuns.empty())
        return;
    m_sheet.richTexts.push_back(std::move(textRuns));
    // cell.runs is 1-based: after the push it equals the entry's position plus one, so this code
    // never gives a cell the value 0.
    cell.runs = static_cast<quint32>(m_sheet.richTexts.size());
    if (runsKey >= 0)
        m_richTextBySst.emplace(runsKey, cell.runs);
}

void SheetReader::addLabel(const Label &label)
{
    if (Cell *cell = addText(label.cell, label.text))
        setRuns(*cell, label.text, label.runs, -1);
}

void SheetReader::addSharedString(const LabelSst &label)
{
    // isst must name one of the SST's strings.
    if (label.index >= m_globals.sst.size())
        throw model::Error(model::ErrorCode::DamagedWorkbook, {},
                           QStringLiteral("LabelSst at row %1, column %2: string %3 of an SST with %4")
                               .arg(label.cell.row + 1)
                               .arg(label.cell.column + 1)
                               .arg(label.index)
                               .arg(m_globals.sst.size()));
    const QString &text = m_globals.sst[label.index];
    Cell *cell = addText(label.cell, text);
    if (!cell)
        return;
    if (const auto runs = m_globals.sstRuns.find(label.index); runs != m_globals.sstRuns.end())
        setRuns(*cell, text, runs->second, label.index);
}

void SheetReader::addBoolErr(const BoolErr &value)
{
    Cell *cell = appendCell(value.cell.row, value.cell.column, value.cell.xf,
                            value.isError ? ValueKind::Error : ValueKind::Boolean);
    if (!cell)
        return;
    // number keeps the raw byte: 0 or 1 for a Boolean, or the error code.
    cell->number = value.value;
    if (value.isError)
        cell->text = errorText(value.value);
    else
        cell->text = value.value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

void SheetReader::addBlank(const CellRef &cell)
{
    appendCell(cell.row, cell.column, cell.xf, ValueKind::Empty);
}

void SheetReader::addMulRk(const MulRk &cells)
{
    // A MulRk gives its whole cell count up front, so the row is grown once rather than once per
    // cell. This is only done when the row already exists.
    if (cells.row < kMaxRows && static_cast<size_t>(cells.row) < m_sheet.rows.size())
        m_sheet.rows[static_cast<size_t>(cells.row)].reserve(m_sheet.rows[static_cast<size_t>(cells.row)].size()
                                                             + cells.cells.size());
    int column = cells.firstColumn;
    for (const MulRkCell &cell : cells.cells)
        addNumber({cells.row, column++, cell.xf}, cell.value);
}

void SheetReader::addMulBlank(const MulBlank &cells)
{
    int column = cells.firstColumn;
    for (quint16 xf : cells.xfs)
        addBlank({cells.row, column++, xf});
}

void SheetReader::addFormula(const Formula &formula)
{
    switch (formula.result) {
    case FormulaResult::Number: addNumber(formula.cell, formula.number); break;
    case FormulaResult::Boolean:
    // Boolean and error results take the same path as a BoolErr record; formula.code holds the
    // byte.
    case FormulaResult::Error: addBoolErr({formula.cell, formula.code, formula.result == FormulaResult::Error}); break;
    case FormulaResult::EmptyString: addText(formula.cell, QString()); break;
    case FormulaResult::String: {
        // The text comes in the String record that follows. An empty text cell is added now, and
        // its row and position are kept so setFormulaString can fill it in.
        addText(formula.cell, QString());
        // Within the limits, appendCell has just appended this cell, so it is the last one in its
        // row and the row exists.
        if (formula.cell.row < kMaxRows && formula.cell.column < kMaxColumns) {
            const size_t index = m_sheet.rows[static_cast<size_t>(formula.cell.row)].size() - 1;
            m_pendingString = PendingString{formula.cell.row, index, formula.cell.xf};
        }
        break;
    }
    }
}

void SheetReader::setFormulaString(const QString &text)
{
    if (!m_pendingString)
        return; // a String with no Formula before it
    // The pending entry is cleared first, so a second String record finds nothing to fill.
    const PendingString pending = *m_pendingString;
    m_pendingString.reset();
    // Formats are added to the sheet by position, and cells are sorted only in finish(). This
    // keeps the stored row and index pointing at the same cell until then.
    Cell &cell = m_sheet.rows[static_cast<size_t>(pending.row)][pending.index];
    // The String text is formatted with the formula cell's own XF, the same way addText formats
    // labels.
    numfmt::FormattedValue shown = slot(pending.xf).numberFormat->formatText(text);
    cell.text = std::move(shown.text);
    cell.formatColour = shown.colour;
}

void SheetReader::addMergedRanges(const std::vector<model::MergedRange> &ranges)
{
    // Clipped to the sheet; what is empty, inverted or a single cell goes.
    for (const model::MergedRange &range : ranges) {
        if (const std::optional<model::MergedRange> clipped = model::clipMergedRange(range, kMaxRows, kMaxColumns))
            m_merged.push_back(*clipped);
    }
}

void SheetReader::addRow(const Row &row)
{
    // Row records are only collected here; setRowLayout applies them once the row count is known.
    m_rowInfos.push_back(row);
}

void SheetReader::setDimensions(const Dimensions &dimensions)
{
    // Only a hint for the row table, and never more than the records left
    // in the stream could fill (a cell record takes at least 10 bytes).
    const qint64 rows = std::min<qint64>({qint64(dimensions.lastRowPlusOne), kMaxRows, m_streamRemaining / 10});
    if (rows > 0)
        m_sheet.rows.reserve(static_cast<size_t>(rows));
}

void SheetReader::sortRows()
{
    for (std::vector<Cell> &cells : m_sheet.rows) {
        // With "<=" as the comparator, is_sorted passes only when columns rise strictly, so a row
        // holding two cells for one column is sorted and deduplicated too.
        if (std::is_sorted(cells.begin(), cells.end(),
                           [](const Cell &a, const Cell &b) { return a.column <= b.column; }))
            continue;
        // A stable sort keeps records for the same column in stream order. Example: columns 3, 1,
        // 3 sort to 1, 3 (first), 3 (second), and the loop below keeps 1 and the second 3.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.column < b.column; });
        // Two records for one cell: the later one wins, as in Excel.
        std::vector<Cell> unique;
        unique.reserve(cells.size());
        for (Cell &cell : cells) {
            if (!unique.empty() && unique.back().column == cell.column)
                unique.back() = std::move(cell);
            else
                unique.push_back(std::move(cell));
        }
        cells = std::move(unique);
    }
}

void SheetReader::setColumnLayout()
{
    const int columnCount = m_sheet.columnCount;
    const int digitWidth = maxDigitWidth(m_sheet.defaultFont);
    int defaultWidth;
    // DxGCol, when present, wins over DefColWidth; without either, the default width is 8.
    if (m_dxgCol)
        defaultWidth = columnWidthPixels(*m_dxgCol, digitWidth);
    else
        defaultWidth = defaultColumnWidthPixels(m_defColWidth.value_or(8), digitWidth);
    m_sheet.defaultColumnWidthTwips = defaultWidth * kTwipsPerPixel;
    m_sheet.columnLimit = kMaxColumns;
    m_sheet.columnWidthsTwips.assign(static_cast<size_t>(columnCount), defaultWidth * kTwipsPerPixel);
    m_sheet.columnHidden.assign(static_cast<size_t>(columnCount), false);
    for (const ColInfo &info : m_colInfos) {
        // ColInfo ranges are clipped to the columns in use. Any part beyond columnCount is
        // dropped, and a range entirely beyond it is skipped.
        const int last = std::min(info.lastColumn, columnCount - 1);
        if (info.firstColumn > last)
            continue;
        // Every ColInfo names an XF; most name the default one, which
        // formats the column no differently from no format at all.
        std::optional<quint32> format;
        // columnFormats is created only when a column has a non-default format, so a sheet without
        // one leaves it empty.
        if (const int slotFormat = info.hasFormat ? slot(info.xf).format : 0; slotFormat != 0) {
            format = static_cast<quint32>(slotFormat);
            m_sheet.columnFormats.resize(static_cast<size_t>(columnCount));
        }
        for (int column = info.firstColumn; column <= last; ++column) {
            m_sheet.columnWidthsTwips[static_cast<size_t>(column)] =
                columnWidthPixels(info.width, digitWidth) * kTwipsPerPixel;
            // A width of 0 hides the column as well as its hidden flag.
            m_sheet.columnHidden[static_cast<size_t>(column)] = info.hidden || info.width == 0;
            if (format)
                m_sheet.columnFormats[static_cast<size_t>(column)] = format;
        }
    }
    for (const auto &[column, xf] : m_columnXfs) {
        // These are BIFF2 column defaults; format 0, the default, adds nothing.
        const int format = slot(xf).format;
        if (column >= columnCount || format == 0)
            continue;
        m_sheet.columnFormats.resize(static_cast<size_t>(columnCount));
        m_sheet.columnFormats[static_cast<size_t>(column)] = static_cast<quint32>(format);
    }
}

void SheetReader::setRowLayout()
{
    const int rowCount = m_sheet.rowCount;
    // Rows without a height of their own take DefaultRowHeight's, or the
    // height the default font needs where the sheet has no such record.
    const int defaultHeight =
        m_defaultRowHeight ? m_defaultRowHeight->heightTwips : defaultRowHeightTwips(m_sheet.defaultFont);
    m_sheet.rowHeightsTwips.assign(static_cast<size_t>(rowCount), defaultHeight);
    // All rows start hidden only when DefaultRowHeight says so; a Row record below sets its own
    // flag.
    m_sheet.rowHidden.assign(static_cast<size_t>(rowCount), m_defaultRowHeight && m_defaultRowHeight->hidden);
    for (const Row &row : m_rowInfos) {
        if (row.row >= rowCount)
            continue;
        const auto at = static_cast<size_t>(row.row);
        // The top bit of miyRw says the height follows the row's contents
        // rather than the user; the 15 bits below still hold the height
        // (sheetjs__CRLFX5_2.XLS: 0x81FE for a row of two lines), unless
        // they are 0: then the row has the sheet's default height, and is
        // not collapsed (only fDyZero hides a row).
        m_sheet.rowHeightsTwips[at] = row.defaultHeight && row.heightTwips == 0 ? defaultHeight : row.heightTwips;
        m_sheet.rowHidden[at] = row.hidden;
        if (row.formatted) {
            // rowFormats is sized only once some row is formatted; until then it stays empty.
            m_sheet.rowFormats.resize(static_cast<size_t>(rowCount));
            m_sheet.rowFormats[at] = static_cast<quint32>(slot(row.xf).format);
        }
    }
}

void SheetReader::addConditionalFormat(const BiffRecord &record)
{
    std::vector<model::CellRange> ranges;
    try {
        // On a decode error ranges stays empty, so the Cf records that follow are dropped rather
        // than attached to the previous conditional format.
        ranges = decodeCondFmt(record);
    } catch (const model::Error &error) {
        qCWarning(lcXls) << "conditional format left out:" << error.detail();
    }
    m_ruleWithoutRanges = ranges.empty();
    if (!ranges.empty())
        m_sheet.conditionalFormats.push_back({std::move(ranges), {}});
}

void SheetReader::addConditionalRule(const BiffRecord &record)
{
    if (m_ruleWithoutRanges || m_sheet.conditionalFormats.empty())
        return;
    model::ConditionalFormat &format = m_sheet.conditionalFormats.back();
    // Relative references in a rule are read from the top-left cell of the block's first range.
    m_formulaContext.anchorRow = format.ranges.front().firstRow;
    m_formulaContext.anchorColumn = format.ranges.front().firstColumn;
    try {
        format.rules.push_back(decodeCf(record, m_formulaContext, m_globals.palette));
    } catch (const model::Error &error) {
        qCWarning(lcXls) << "conditional format rule left out:" << error.detail();
    }
}

void SheetReader::addHyperlink(const BiffRecord &record)
{
    try {
        m_sheet.hyperlinks.push_back(decodeHLink(record));
    } catch (const model::Error &error) {
        qCWarning(lcXls) << "hyperlink left out:" << error.detail();
    }
}

void SheetReader::addHyperlinkTooltip(const BiffRecord &record)
{
    try {
        const HLinkTooltip tooltip = decodeHLinkTooltip(record);
        // The tooltip goes to every hyperlink read so far with the same range; one that has no
        // match is dropped.
        for (model::Hyperlink &link : m_sheet.hyperlinks) {
            if (link.range == tooltip.range)
                link.tooltip = tooltip.text;
        }
    } catch (const model::Error &error) {
        qCWarning(lcXls) << "hyperlink tooltip left out:" << error.detail();
    }
}

void SheetReader::finish()
{
    if (m_cellsOutside > 0)
        qCWarning(lcXls) << m_cellsOutside << "cell records outside the sheet's 65536 rows and 256 columns left out";
    // Rows are sorted only when appendCell saw a column out of order.
    if (m_unsorted)
        sortRows();

    int rowCount = static_cast<int>(m_sheet.rows.size());
    // Trailing empty rows are dropped, but merges can widen the sheet again. Example: cells up to
    // row 9 and a merge ending on row 14 give rowCount 15.
    while (rowCount > 0 && m_sheet.rows[static_cast<size_t>(rowCount - 1)].empty())
        --rowCount;
    int columnCount = m_columnCount;
    for (const model::MergedRange &range : m_merged) {
        rowCount = std::max(rowCount, range.lastRow + 1);
        columnCount = std::max(columnCount, range.lastColumn + 1);
    }
    // Rows are resized so that rows.size() equals rowCount, which the layout code and readDrawing
    // index by.
    m_sheet.rows.resize(static_cast<size_t>(rowCount));
    m_sheet.rowCount = rowCount;
    m_sheet.columnCount = columnCount;
    m_sheet.merged = std::move(m_merged);

    // Column layout needs the final columnCount, and row layout the final rowCount, so both run
    // after sizing.
    setColumnLayout();
    setRowLayout();

    if (!m_window.showZeros) {
        // Zero values show as empty cells in this sheet.
        for (std::vector<Cell> &cells : m_sheet.rows) {
            for (Cell &cell : cells) {
                // The text is cleared but number keeps 0, so only what is shown changes.
                if (cell.kind == ValueKind::Number && cell.number == 0)
                    cell.text.clear();
            }
        }
    }
    m_sheet.showGridLines = m_window.showGridLines;
    m_sheet.pageSetup = m_pageSetup.take();
    if (m_window.frozen) {
        // Pane counts are used only when Window2 marks the sheet as frozen, and they are capped at
        // the sheet limits.
        m_sheet.frozenRows = std::min(m_pane.rows, kMaxRows);
        m_sheet.frozenColumns = std::min(m_pane.columns, kMaxColumns);
    }
    if (!m_drawing.isEmpty())
        readDrawing();
}

void SheetReader::readDrawing()
{
    // Objects are anchored to cells by fractions of their sizes, past the
    // cells in use too.
    const int defaultWidth = m_sheet.defaultColumnWidthTwips > 0 ? m_sheet.defaultColumnWidthTwips
                                                                 : model::SheetView::kDefaultColumnWidthTwips;
    const int defaultHeight = m_defaultRowHeight && m_defaultRowHeight->heightTwips > 0
                                  ? m_defaultRowHeight->heightTwips
                                  : model::SheetView::kDefaultRowHeightTwips;
    SheetDrawingReader::Context context;
    context.formats = &m_formats;
    context.palette = &m_globals.palette;
    context.drawingGroup = m_globals.drawingGroup;
    // Anchors may lie past the used range, so columns and rows beyond the sheet's size take the
    // default width and height.
    context.columnWidthTwips = [&](int column) {
        return column < m_sheet.columnCount ? m_sheet.columnWidthsTwips[size_t(column)] : defaultWidth;
    };
    context.rowHeightTwips = [&](int row) {
        return row < m_sheet.rowCount ? m_sheet.rowHeightsTwips[size_t(row)] : defaultHeight;
    };
    // Notes are flagged as printed only when page setup prints them as displayed.
    context.notesPrinted = m_sheet.pageSetup.notes == model::NotesPrint::AsDisplayed;
    m_sheet.drawing = m_drawing.finish(context);
}

} // namespace quillary::readers::xls

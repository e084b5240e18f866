#pragma once

#include "model/sheet.h"
#include "readers/xls/biff_records.h"
#include "readers/xls/chart_records.h"
#include "readers/xls/format_table.h"
#include "readers/xls/formula_tokens.h"
#include "readers/xls/page_setup_records.h"
#include "readers/xls/sheet_drawing.h"
#include "readers/xls/workbook_globals.h"

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillary::readers::xls {

// Reads one worksheet substream (BOF to EOF) into a model::Sheet: cells with
// their display texts, the formats they use, and the sheet's layout. One
// reader reads one sheet.
class SheetReader
{
public:
    SheetReader(const WorkbookGlobals &globals, FormatTable &formats);

    // Reads from the BOF at the stream's position to the matching EOF (or
    // the end of the stream).
    model::Sheet read(BiffRecordStream &stream, const QString &name);

    // The embedded charts read with the last sheet, in the order of their
    // substreams (the order of their chart objects), their data not yet
    // taken from the cells.
    std::vector<ChartRecords> takeCharts() { return std::move(m_charts); }

    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

private:
    // The texts a number format gave recently, by the number's bits: sheets
    // repeat values, and a repeated text costs no formatting and shares its
    // string.
    class TextCache
    {
    public:
        explicit TextCache(const numfmt::NumberFormat &format) : m_format(format) {}
        numfmt::FormattedValue format(double value, bool date1904);

    private:
        struct Entry
        {
            quint64 bits = 0;
            bool used = false;
            numfmt::FormattedValue shown;
        };
        const numfmt::NumberFormat &m_format;
        std::array<Entry, 256> m_entries;
    };

    // Where the cells' formats went in Sheet::formats, and their number formats.
    struct XfSlot
    {
        int format = -1;
        const numfmt::NumberFormat *numberFormat = nullptr;
        TextCache *texts = nullptr;
    };

    void onRecord(const BiffRecord &record);
    void onBiff2Record(const BiffRecord &record);
    // A BIFF2 cell whose attributes leave its XF to the Ixfe record before it.
    CellRef withIxfe(CellRef cell) const;
    void addColumnDefaults(const ColumnDefault2 &columns);

    void addNumber(const NumberCell &number);
    void addNumber(const CellRef &cell, double value);
    // `runs`, where given, are the text's formatting runs; `runsKey` names
    // them for sharing between cells (an SST index; -1 for none).
    model::Cell *addText(const CellRef &cell, const QString &text);
    void setRuns(model::Cell &cell, const QString &source, const std::vector<FormatRun> &runs, qint64 runsKey);
    void addLabel(const Label &label);
    void addSharedString(const LabelSst &label);
    void addBoolErr(const BoolErr &cell);
    void addBlank(const CellRef &cell);
    void addMulRk(const MulRk &cells);
    void addMulBlank(const MulBlank &cells);
    void addFormula(const Formula &formula);
    void setFormulaString(const QString &text);
    void addMergedRanges(const std::vector<model::MergedRange> &ranges);
    void addRow(const Row &row);
    void setDimensions(const Dimensions &dimensions);
    void addConditionalFormat(const BiffRecord &record);
    void addConditionalRule(const BiffRecord &record);
    void addHyperlink(const BiffRecord &record);
    void addHyperlinkTooltip(const BiffRecord &record);

    model::Cell *appendCell(int row, int column, quint16 xf, model::ValueKind kind);
    XfSlot &slot(quint16 xf);
    TextCache *textCache(const numfmt::NumberFormat &format);
    void finish();
    void readDrawing();
    void sortRows();
    void setColumnLayout();
    void setRowLayout();

    const WorkbookGlobals &m_globals;
    FormatTable &m_formats;
    BiffContext m_context;
    qint64 m_streamRemaining = 0;

    model::Sheet m_sheet;
    std::vector<XfSlot> m_slots; // by XF index; the last one stands for indices out of range
    std::unordered_map<const numfmt::NumberFormat *, std::unique_ptr<TextCache>> m_textCaches;
    bool m_unsorted = false;
    int m_currentRow = -1; // the row of the last cell added
    qint64 m_cellsOutside = 0;
    int m_columnCount = 0;
    // A Formula whose text result comes in the String record after it.
    struct PendingString
    {
        int row;
        size_t index; // in the row's cells
        quint16 xf;
    };
    std::optional<PendingString> m_pendingString;

    std::vector<model::MergedRange> m_merged;
    std::vector<ColInfo> m_colInfos;
    std::unordered_map<qint64, quint32> m_richTextBySst; // SST index -> Cell::runs
    std::vector<std::pair<int, quint16>> m_columnXfs;    // BIFF2 ColumnDefault: column, XF
    quint16 m_ixfe = 0;
    std::vector<Row> m_rowInfos;
    std::optional<quint16> m_defColWidth;
    std::optional<quint16> m_dxgCol;
    std::optional<DefaultRowHeight> m_defaultRowHeight;
    Window2 m_window;
    Pane m_pane;
    PageSetupReader m_pageSetup;
    SheetDrawingReader m_drawing;
    FormulaContext m_formulaContext;    // the sheet names of 3-D references
    bool m_ruleWithoutRanges = false;   // a CF record whose CondFmt was left out
    std::optional<ChartReader> m_chart; // inside an embedded chart's substream
    std::vector<ChartRecords> m_charts;
};

// A BOF that starts a chart substream (dt 0x0020).
bool isChartBof(const BiffRecord &record);

// "#DIV/0!" and the other error values by their BIFF codes.
QString errorText(quint8 code);

} // namespace quillary::readers::xls

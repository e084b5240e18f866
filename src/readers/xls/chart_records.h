#pragma once

#include "model/chart.h"
#include "model/conditional_format.h"
#include "readers/xls/biff_record_stream.h"
#include "readers/xls/formula_tokens.h"

#include <functional>
#include <map>
#include <vector>

namespace quillary::model {
struct Sheet;
}

namespace quillary::readers::xls {

class FormatTable;
class Palette;

// Where a series' data comes from: the references of its BRAI records, or
// the values the chart itself carries (SIIndex and the cell records after
// it).
struct ChartSeriesSource
{
    model::FormulaTokens name, values, categories, bubbleSizes;
    bool literalName = false; // the name is the series text itself
};

// A chart read from its records, its series' data not yet taken from the
// cells.
struct ChartRecords
{
    model::Chart chart;
    std::vector<ChartSeriesSource> sources; // by series
    // The chart's own values: [SIIndex kind 1 values, 2 categories,
    // 3 bubble sizes][series][point].
    std::map<int, std::map<int, std::map<int, std::pair<double, QString>>>> cached;
    // Titles whose text is a cell's: ObjectLink kind (1 chart, 2 value
    // axis, 3 category axis), on the secondary axes, the reference.
    struct TitleSource
    {
        int link = 0;
        bool secondary = false;
        model::FormulaTokens reference;
    };
    std::vector<TitleSource> titleSources;
    bool visibleCellsOnly = true; // hidden rows and columns left out
    // A chart title without text of its own: a chart of one series shows
    // that series' name.
    bool automaticTitle = false;
};

// Reads the records of one chart substream (BOF of type chart to its EOF):
// chart groups and their types, series, axes, titles, legend and formats.
// Records come nested in Begin ... End blocks; what a record means depends
// on the block it is in. Unknown records are skipped, nesting is bounded,
// and what cannot be read is said in the chart's notes.
class ChartReader
{
public:
    ChartReader(const FormatTable &formats, const Palette &palette, const FormulaContext &formulas);

    void onRecord(const BiffRecord &record);
    ChartRecords finish();

    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxSeries = 255;
    static constexpr int kMaxGroups = 16;

private:
    struct TextBlock
    {
        int link = 0; // ObjectLink: 1 title, 2 value axis, 3 category axis, 4 data label, 7 series axis
        QString text;
        std::optional<model::ChartFont> font;
        int rotation = 0;
        bool deleted = false;
        model::FormulaTokens reference;
    };

    void record(const BiffRecord &record);
    void begin();
    void end();
    bool inside(quint16 id) const;
    quint16 owner() const { return m_stack.empty() ? 0 : m_stack.back(); }
    model::ChartSeriesFormat *currentFormat();
    model::ChartAxes &currentAxes();
    model::ChartAxis *currentAxis();
    model::ChartGroup &currentGroup();
    void finishText();
    void note(const QString &text);
    model::ChartFont font(int index) const;

    const FormatTable &m_formats;
    const Palette &m_palette;
    const FormulaContext &m_formulaContext;
    ChartRecords m_result;

    std::vector<quint16> m_stack; // the record that opened each Begin block
    int m_ignoredDepth = 0;       // Begin blocks past kMaxDepth
    quint16 m_last = 0;           // the record before this one
    int m_series = -1;            // the series being read
    int m_pointFormat = -2;       // DataFormat: -1 the series, >= 0 a point, -2 none
    int m_secondary = 0;          // AxisParent: 0 primary, 1 secondary
    int m_axis = -1;              // Axis: 0 category, 1 value, 2 series
    int m_group = -1;             // the ChartFormat being read
    int m_axisLine = -1;          // AxisLine: 0 axis, 1 major, 2 minor gridlines
    int m_siIndex = 0;            // SIIndex: which values the cell records hold
    int m_frame = 0;              // Frame: 1 chart area, 2 plot area, 0 other
    std::optional<TextBlock> m_text;
    std::map<int, int> m_groupByOrder;
    std::vector<ChartRecords::TitleSource> m_titleSources; // ChartFormat icrt -> groups index
    int m_unknown = 0;
    bool m_tooDeep = false;
    bool m_tooManySeries = false;
    bool m_outOfOrder = false;
};

// Takes each series' name, values and categories from the cells its
// references name. `sheetNamed` gives a worksheet of the workbook by name
// (nullptr where there is none); an empty name is `own`, which may be
// null for a chart sheet. At most kMaxPoints points a series; references to
// other workbooks and cut series are said in the chart's notes.
model::Chart resolveChart(ChartRecords records, const model::Sheet *own,
                          const std::function<const model::Sheet *(const QString &)> &sheetNamed);

constexpr int kMaxPoints = 32000;

} // namespace quillary::readers::xls

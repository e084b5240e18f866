// Writes a sheet of 65,536 rows x 16 columns (1,048,576 cells) as HTML, in
// two ways: from a grid that answers from a few prepared values, so that
// the figure measures the writer alone; and from the grid component holding
// the benchmark workbook (bench/xls), as the command writes it. Counters:
// the file size, and the resident memory that the write adds at its peak
// (VmHWM after resetting it, minus VmRSS before).

#include "big_workbook.h"
#include "components/grid/sheet_grid_core.h"
#include "htmlexport/grid_html.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/xls/xls_reader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <string>

namespace {

using quillary::components::SheetGrid;

class BenchSheetGrid : public SheetGrid
{
public:
    static constexpr int kRows = 65536;
    static constexpr int kColumns = 16;

    BenchSheetGrid()
    {
        const char *texts[] = {"12",         "1,234.50", "Tom & Jerry", "",      "-7",   "Widgets <large>",
                               "2024-01-31", "0",        "1",           "Total", "3.14", "caf\u00e9 \u20ac 5",
                               "North-east", "42",       "n/a",         "99.5%"};
        for (size_t i = 0; i < m_texts.size(); ++i)
            m_texts[i] = QVariant(QString::fromUtf8(texts[i]));
    }

    void LoadSheetFile(const QString &, int, std::optional<int>) override {}
    void FitColumnWidth(int) override {}
    int ColumnCount() const override { return kColumns; }
    int RowCount() const override { return kRows; }
    int HeaderRowCount() const override { return 1; }
    int HeaderColumnCount() const override { return 0; }
    int ColumnWidthTwips(int column) const override { return 900 + 60 * column; }
    bool ColumnIsHidden(int column) const override { return column == 15; }
    int RowHeightTwips(int) const override { return 255; }
    bool RowIsHidden(int row) const override { return row % 1000 == 999; }
    void MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const override
    {
        // A 2 x 2 block every 100 rows in columns 6 and 7.
        const int blockTop = row - row % 100;
        if (row - blockTop < 2 && (column == 6 || column == 7)) {
            top = blockTop;
            left = 6;
            bottom = blockTop + 1;
            right = 7;
        }
    }
    QVariant CellSetting(int code, int row, int column) const override
    {
        switch (code) {
        case DisplayText: return m_texts[static_cast<size_t>((row * 7 + column) % 16)];
        case BackColour: return (row + column) % 7 == 0 ? m_backColour : m_none;
        case TextColour: return column == 2 ? m_textColour : m_none;
        case FontName: return column == 9 ? m_otherFont : m_font;
        case Bold: return row == 0 || column == 9 ? m_true : m_false;
        case Italic: return column == 10 ? m_true : m_false;
        default: return m_false;
        }
    }
    int ColumnValueKind(int column) const override { return column == 7 ? BooleanKind : column == 6 ? DateKind : 0; }
    int ColumnAlignment(int column) const override { return column == 5 ? 4 : 9; }
    int TreeColumn() const override { return 0; }
    int TreeStyle() const override { return 1; }
    bool RowIsTotal(int row) const override { return row % 50 == 0; }
    int RowTreeLevel(int row) const override { return row % 3; }
    QString GridFontName() const override { return m_font.toString(); }
    qint32 GridBackColour() const override { return 0xFFFFFF; }
    qint32 LineColour() const override { return 0xC0C0C0; }
    qint32 HeaderBackColour() const override { return qint32(0x8000000F); }
    qint32 HeaderTextColour() const override { return 0; }
    qint32 HeaderLineColour() const override { return 0; }
    void SetStartSettingA(qint32) override {}
    void SetStartSettingB(qint32) override {}
    quint32 WindowHandle() const override { return 0; }
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    int Width() const override { return 7455; }

private:
    std::array<QVariant, 16> m_texts;
    QVariant m_font{QStringLiteral("Arial")};
    QVariant m_otherFont{QStringLiteral("Courier New")};
    QVariant m_none{qint32(0)};
    QVariant m_backColour{qint32(0xCCFFCC)};
    QVariant m_textColour{qint32(0x0000FF)};
    QVariant m_true{true};
    QVariant m_false{false};
};

class BenchSystemColours : public quillary::platform::SystemColours
{
public:
    qint32 SystemColour(int) const override { return 0xF0F0F0; }
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Sets the peak resident size (VmHWM) back to the current one.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void writeGrid(benchmark::State &state, const SheetGrid &grid)
{
    const BenchSystemColours colours;
    const quillary::platform::FixedDisplayMetrics display(15.0);
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP_BENCH_OUTPUT"));
    const QString path = dir.filePath(QStringLiteral("sheet.htm"));
    long peakAdded = 0;
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        resetPeakRss();
        if (!quillary::htmlexport::WriteGridHtml(grid, path, {colours, display}))
            state.SkipWithError("the file could not be opened");
        peakAdded = std::max(peakAdded, statusKb("VmHWM") - before);
    }
    state.counters["cells"] = double(grid.RowCount()) * grid.ColumnCount();
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["peak_added_MB"] = double(peakAdded) / 1024;
}

void writeMillionCells(benchmark::State &state)
{
    writeGrid(state, BenchSheetGrid());
}

void writeBenchmarkWorkbook(benchmark::State &state)
{
    QBuffer file;
    file.setData(quillary::bench::makeBigWorkbook());
    file.open(QIODevice::ReadOnly);
    auto sheet = quillary::readers::xls::readSheet(file, 0);
    if (!sheet) {
        state.SkipWithError(qPrintable(sheet.error().detail()));
        return;
    }
    quillary::components::SheetGridCore grid;
    grid.setSheet(std::move(*sheet));
    writeGrid(state, grid);
}

} // namespace

BENCHMARK(writeMillionCells)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writeBenchmarkWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();

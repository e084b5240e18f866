// Writes a sheet of 65,536 rows x 16 columns (1,048,576 cells) as HTML, in
// two ways: a sheet built in memory from a few prepared values, written by
// the writer alone; and the benchmark workbook (bench/xls) loaded into the
// grid component, written as the command writes it. Counters:
// the file size, and the resident memory that the write adds at its peak
// (VmHWM after resetting it, minus VmRSS before).

#include "big_workbook.h"
#include "components/grid/grid_html_adapter.h"
#include "components/grid/sheet_grid_core.h"
#include "htmlexport/grid_html.h"
#include "model/testing/sheet_builder.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/xls/xls_reader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>
#include <tuple>

namespace {

using quillary::htmlexport::GridFrame;
using quillary::model::CellFormat;
using quillary::model::SheetView;

constexpr int kRows = 65536;
constexpr int kColumns = 16;

// Every cell filled from 16 texts; a fixed first row; back colours here and
// there, a coloured column, one in another face, bold and italic columns; a
// 2 x 2 block every 100 rows; a hidden row every 1000 and a hidden column;
// date, boolean and centred columns; an outline tree in column 0.
std::shared_ptr<SheetView> millionCells()
{
    const char *texts[] = {"12",         "1,234.50", "Tom & Jerry", "",      "-7",   "Widgets <large>",
                           "2024-01-31", "0",        "1",           "Total", "3.14", "caf\u00e9 \u20ac 5",
                           "North-east", "42",       "n/a",         "99.5%"};
    quillary::model::testing::SheetBuilder builder(kRows, kColumns);
    // Formats by (back colour, bold row) for each column.
    std::map<std::tuple<int, bool, bool>, quint32> formats;
    const auto formatOf = [&](int column, bool back, bool bold) {
        const auto key = std::make_tuple(column, back, bold);
        if (auto it = formats.find(key); it != formats.end())
            return it->second;
        CellFormat format = builder.defaultFormat();
        if (back)
            format.fill = 0xCCFFCC;
        if (column == 2)
            format.font.colour = 0xFF0000;
        if (column == 9)
            format.font.name = QStringLiteral("Courier New");
        format.font.bold = bold || column == 9;
        format.font.italic = column == 10;
        return formats[key] = builder.addFormat(format);
    };
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            builder.text(row, column, QString::fromUtf8(texts[(row * 7 + column) % 16]),
                         formatOf(column, (row + column) % 7 == 0, row == 0));
        }
        if (row % 1000 == 999)
            builder.hideRow(row);
        if (row % 100 == 0)
            builder.merge(row, 6, row + 1, 7);
    }
    for (int column = 0; column < kColumns; ++column)
        builder.columnWidth(column, 900 + 60 * column).columnTraits(column, column == 5 ? 4 : 9, 0);
    builder.hideColumn(15).columnTraits(6, 9, 7).columnTraits(7, 9, 11);
    return builder.buildView();
}

GridFrame millionCellsFrame()
{
    GridFrame frame;
    frame.headerRowCount = 1;
    frame.fontName = QStringLiteral("Arial");
    frame.headerBackColour = qint32(0x8000000F);
    frame.widthTwips = 7455;
    frame.treeColumn = 0;
    frame.treeStyle = 1;
    for (int row = 0; row < kRows; ++row)
        frame.outline.push_back({row % 50 == 0, row % 3});
    return frame;
}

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

// Runs `write` (true when the file was opened) on a sheet of `cells`.
template <class Write> void measure(benchmark::State &state, double cells, Write write)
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
        if (!write(path, quillary::htmlexport::HtmlEnvironment{colours, display}))
            state.SkipWithError("the file could not be opened");
        peakAdded = std::max(peakAdded, statusKb("VmHWM") - before);
    }
    state.counters["cells"] = cells;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["peak_added_MB"] = double(peakAdded) / 1024;
}

// The writer alone, on a sheet built in memory.
void writeMillionCells(benchmark::State &state)
{
    const std::shared_ptr<SheetView> sheet = millionCells();
    const GridFrame frame = millionCellsFrame();
    measure(state, double(kRows) * kColumns, [&](const QString &path, const auto &environment) {
        return quillary::htmlexport::writeHtml(*sheet, frame, path, environment);
    });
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
    measure(state, double(grid.RowCount()) * grid.ColumnCount(), [&](const QString &path, const auto &environment) {
        return quillary::components::WriteGridHtml(grid, path, environment);
    });
}

} // namespace

BENCHMARK(writeMillionCells)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(writeBenchmarkWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();

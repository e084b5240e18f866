// Benchmarks of the grid: fitting the columns of a million-cell sheet,
// capturing and painting pages, and setting up and scrolling the view.
// Run from a Release build: bench_grid [--benchmark_filter=...].

#include "components/grid/sheet_grid_core.h"
#include "components/grid_view/sheet_grid_widget.h"
#include "model/testing/sheet_builder.h"

#include <QApplication>
#include <QBuffer>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <random>

using namespace quillary;
using components::SheetGridCore;
using components::SheetGridWidget;
using model::Page;
using model::PageLayout;
using model::testing::SheetBuilder;

namespace {

// US Letter in points with one-inch margins, leaving 468 × 648 points for content.
const model::PageLayout kLetter{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};

// A sheet of `rows` x `columns` cells, every one filled: numbers in four
// formats, short and long texts, dates, booleans; a bold header row; a
// merged block every 100 rows; a hidden row every 500; taller rows here
// and there.
model::Sheet denseSheet(int rows, int columns)
{
    // The generator is seeded with 42, so every run builds the same sheet. Columns repeat a
    // pattern by c mod 6: with 16 columns, 0, 6 and 12 hold item texts, 1, 7 and 13 money, 2, 8
    // and 14 dates, 3, 9 and 15 notes, 4 and 10 booleans, 5 and 11 plain numbers.
    SheetBuilder builder(rows, columns);
    std::mt19937 random(42);
    model::CellFormat header = builder.defaultFormat();
    header.font.bold = true;
    header.fill = 0xDDEEFF;
    header.bottom = {model::BorderLine::Medium, 0};
    model::CellFormat money = builder.defaultFormat();
    money.numberFormat = QStringLiteral("#,##0.00");
    money.right = {model::BorderLine::Thin, 0};
    model::CellFormat date = builder.defaultFormat();
    date.isDateFormat = true;
    model::CellFormat note = builder.defaultFormat();
    note.font.name = QStringLiteral("Courier New");
    note.font.sizePoints = 9;
    note.font.italic = true;
    const quint32 headerIndex = builder.addFormat(header);
    const quint32 moneyIndex = builder.addFormat(money);
    const quint32 dateIndex = builder.addFormat(date);
    const quint32 noteIndex = builder.addFormat(note);
    for (int c = 0; c < columns; ++c)
        builder.text(0, c, QStringLiteral("Column %1").arg(c), headerIndex);
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (c % 6) {
            case 0: builder.text(r, c, QStringLiteral("Item %1").arg(r)); break;
            case 1: builder.number(r, c, std::uniform_real_distribution<>(0, 1e6)(random), moneyIndex); break;
            case 2:
                // Date cells pair the text "N-Mar-24" with the number 45352 + r mod 28; row 30
                // gives r mod 28 = 2, so "3-Mar-24" and 45354.
                builder.cell(r, c, model::ValueKind::Number, QStringLiteral("%1-Mar-24").arg(1 + r % 28), dateIndex,
                             45352 + r % 28);
                break;
            case 3:
                // Notes have between 0 and 39 'n' characters before " note", so text widths vary
                // from row to row.
                builder.text(r, c, QString(static_cast<qsizetype>(random() % 40), u'n') + QStringLiteral(" note"),
                             noteIndex);
                break;
            case 4:
                builder.cell(r, c, model::ValueKind::Boolean, r % 2 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            default: builder.number(r, c, r * 3 + c); break;
            }
        }
        // Rows start at 1, so the header row is never merged, hidden or heightened; merges join
        // columns 0 to 2 of one row and are skipped on sheets of 3 columns or fewer.
        if (r % 100 == 0 && columns > 3)
            builder.merge(r, 0, r, 2);
        if (r % 500 == 0)
            builder.hideRow(r);
        if (r % 37 == 0)
            builder.rowHeight(r, 450);
    }
    return builder.build();
}

// 65,536 rows by 256 columns in extent, sparsely filled (a few cells per
// row), with 5,000 merged blocks, 2,000 hidden rows and varied heights.
model::Sheet wideSparseSheet()
{
    // Each row has a label in column 0, a number in a column that moves from 5 to 204 as r mod 200
    // grows, and one in column 255, so every row's extent reaches the last column.
    constexpr int kRows = 65536;
    constexpr int kColumns = 256;
    SheetBuilder builder(kRows, kColumns);
    for (int r = 0; r < kRows; ++r) {
        builder.text(r, 0, QStringLiteral("Row %1 label that runs on").arg(r));
        builder.number(r, 5 + r % 200, r);
        builder.number(r, 255, r * 0.5);
        // Every 13th row starts a 2-row block over columns 10 to 12; the last is at row 65533,
        // whose block ends at row 65534, inside the sheet.
        if (r % 13 == 0)
            builder.merge(r, 10, r + 1, 12);
        if (r % 33 == 0)
            builder.hideRow(r);
        // Every 7th row gets 300 + (r mod 5)·60 twips; row 7 gives 300 + 2·60 = 420.
        if (r % 7 == 0)
            builder.rowHeight(r, 300 + (r % 5) * 60);
    }
    // Every 9th column, 0, 9, …, 252, is widened: 29 columns in all.
    for (int c = 0; c < kColumns; c += 9)
        builder.columnWidth(c, 1500);
    return builder.build();
}

// A 72-DPI device that discards what is drawn: the cost of the pages'
// own painting, without a backend's.
class NullDevice : public QPaintDevice
{
public:
    // The engine is a mutable member, so this const override can return a non-const pointer; each
    // device owns its own engine.
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // Reports a Letter page at 72 DPI, the same 612 × 792 points as kLetter; metrics not listed
    // fall back to QPaintDevice.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 612;
        case PdmHeight: return 792;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Declaring all features keeps QPainter from emulating any, so every call lands in the
        // empty overrides below.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &, const QTextItem &) override {}
        Type type() const override { return QPaintEngine::User; }
    };
    mutable Engine m_engine;
};

const model::Sheet &millionCells()
{
    // Built on the first call, 65,536 × 16 = 1,048,576 cells; every later call, including those in
    // loadAMillionCells' loop, returns the same object.
    static const model::Sheet sheet = denseSheet(65536, 16);
    return sheet;
}

void fitAllColumnsOfAMillionCells(benchmark::State &state)
{
    SheetGridCore grid;
    grid.setSheet(millionCells());
    for (auto _ : state) {
        // Fits every column in turn, reading the column count again on each pass.
        for (int c = 0; c < grid.ColumnCount(); ++c)
            grid.FitColumnWidth(c).value();
    }
    state.counters["cells"] = 65536.0 * 16;
}
BENCHMARK(fitAllColumnsOfAMillionCells)->Unit(benchmark::kMillisecond);

void loadAMillionCells(benchmark::State &state)
{
    SheetGridCore grid;
    // Each pass sets the same sheet again on one grid, replacing the one set before.
    for (auto _ : state)
        grid.setSheet(millionCells());
}
BENCHMARK(loadAMillionCells)->Unit(benchmark::kMillisecond);

void capturePages(benchmark::State &state)
{
    SheetGridCore grid;
    grid.setSheet(denseSheet(10000, 16));
    size_t pages = 0;
    for (auto _ : state)
        pages = grid.capturePages(kLetter).size();
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(capturePages)->Unit(benchmark::kMillisecond);

void paintPagesOnANullDevice(benchmark::State &state)
{
    SheetGridCore grid;
    grid.setSheet(denseSheet(10000, 16));
    // Pages are captured once, outside the loop, so only their painting is timed; save and restore
    // around each page keep one page's painter state from reaching the next.
    const std::vector<model::Page> pages = grid.capturePages(kLetter);
    NullDevice device;
    for (auto _ : state) {
        QPainter painter(&device);
        for (const model::Page &page : pages) {
            painter.save();
            page.paint(painter);
            painter.restore();
        }
    }
    state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(paintPagesOnANullDevice)->Unit(benchmark::kMillisecond);

void writePagesAsPdf(benchmark::State &state)
{
    SheetGridCore grid;
    grid.setSheet(denseSheet(10000, 16));
    qint64 bytes = 0;
    size_t count = 0;
    for (auto _ : state) {
        const std::vector<model::Page> pages = grid.capturePages(kLetter);
        count = pages.size();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::Letter));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            for (size_t i = 0; i < pages.size(); ++i) {
                if (i > 0)
                    writer.newPage();
                painter.save();
                pages[i].paint(painter);
                painter.restore();
            }
        }
        bytes = buffer.size();
    }
    state.counters["pages"] = static_cast<double>(count);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(writePagesAsPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each pass builds a widget, sizes it, sets the sheet and grabs it, so construction, loading and
// the first paint are all timed; the widget is never shown.
void setUpTheView(benchmark::State &state, const model::Sheet &sheet)
{
    for (auto _ : state) {
        SheetGridWidget widget;
        widget.resize(497, 273);
        widget.core().setSheet(sheet);
        widget.grab();
    }
}

void setUpTheViewOfAMillionCells(benchmark::State &state)
{
    setUpTheView(state, millionCells());
}
BENCHMARK(setUpTheViewOfAMillionCells)->Unit(benchmark::kMillisecond);

void setUpTheViewOf65536By256(benchmark::State &state)
{
    // This static and the one in scrollTheViewOf65536By256 are separate, so each function builds
    // its own sheet on its first call.
    static const model::Sheet sheet = wideSparseSheet();
    setUpTheView(state, sheet);
}
BENCHMARK(setUpTheViewOf65536By256)->Unit(benchmark::kMillisecond);

// One scroll step and the repaint it causes, through the sheet.
void scrollTheViewOf65536By256(benchmark::State &state)
{
    static const model::Sheet sheet = wideSparseSheet();
    SheetGridWidget widget;
    widget.resize(800, 600);
    widget.core().setSheet(sheet);
    QTableView *view = widget.view();
    // The first grab lays out and paints before timing starts, so the loop measures scrolling
    // alone.
    widget.grab();
    int step = 0;
    for (auto _ : state) {
        // Steps of 997 scatter the vertical position across the range; if the maximum were 50,000,
        // step 100 would give 99,700 mod 50,000 = 49,700. The horizontal value is taken mod
        // maximum + 1 so that it can reach the maximum itself.
        view->verticalScrollBar()->setValue((step * 997) % view->verticalScrollBar()->maximum());
        view->horizontalScrollBar()->setValue((step * 7) % (view->horizontalScrollBar()->maximum() + 1));
        // Grabbing only the viewport repaints the cells without the scroll bars and headers.
        view->viewport()->grab();
        ++step;
    }
}
BENCHMARK(scrollTheViewOf65536By256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication rather than QGuiApplication, because the benchmarks build widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A sheet of 200 rows by 10 columns of texts, alone and with 1,000 shapes
// (rectangles, ovals, lines with arrowheads, text boxes) and 50 pictures
// over it: its pages laid out and painted into a PDF in memory.
#include "components/sheet_painter/sheet_pages.h"
#include "model/sheet_view.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

namespace {

using namespace quillary;

// Every cell is a text "r<row>c<column>", e.g. "r3c7"; columns are 1440 twips (one inch) wide and
// rows 300 twips (15 points) tall, none hidden. Cells are pushed in column order into their row's
// vector, which is sized to `rows` first.
model::Sheet sheetOf(int rows, int columns)
{
    model::Sheet sheet;
    sheet.rowCount = rows;
    sheet.columnCount = columns;
    sheet.formats.emplace_back();
    sheet.rows.resize(size_t(rows));
    sheet.columnWidthsTwips.assign(size_t(columns), 1440);
    sheet.columnHidden.assign(size_t(columns), false);
    sheet.rowHeightsTwips.assign(size_t(rows), 300);
    sheet.rowHidden.assign(size_t(rows), false);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            model::Cell cell;
            cell.column = c;
            cell.kind = model::ValueKind::Text;
            cell.text = QStringLiteral("r%1c%2").arg(r).arg(c);
            sheet.rows[size_t(r)].push_back(cell);
        }
    }
    return sheet;
}

// All pictures share one Picture and all text boxes one Font through shared pointers. Anchors
// start at row (i·7) mod (rowCount − 3) and column (i·3) mod (columnCount − 2) and reach one
// column and two rows further; for 200 × 10 and i = 30 that is row 210 mod 197 = 13, column 90 mod
// 8 = 2, ending at column 3, row 15. The largest end is row 196 + 2 = 198 and column 7 + 1 = 8,
// inside the sheet; it needs at least 4 rows and 3 columns.
void addDrawings(model::Sheet &sheet, int shapes, int pictures)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    auto picture = std::make_shared<model::Picture>();
    picture->image = image;
    picture->sizePoints = QSizeF(90, 67.5);
    auto font = std::make_shared<const model::Font>();
    const model::DrawingKind kinds[] = {model::DrawingKind::Rectangle, model::DrawingKind::Ellipse,
                                        model::DrawingKind::Line, model::DrawingKind::TextBox};
    for (int i = 0; i < shapes + pictures; ++i) {
        model::DrawingObject o;
        const int row = (i * 7) % (sheet.rowCount - 3), column = (i * 3) % (sheet.columnCount - 2);
        o.anchor.from = {column, row, 100, 50};
        o.anchor.to = {column + 1, row + 2, 500, 100};
        // The first `shapes` objects are shapes cycling through the four kinds, so 1,000 gives 250
        // of each; the remaining `pictures` objects are pictures.
        if (i < shapes) {
            o.kind = kinds[i % 4];
            o.fill.colour = 0xFFEE88;
            // Every shape, not only lines, gets a triangle at its line end.
            o.line.end.style = model::ArrowHead::Style::Triangle;
            if (o.kind == model::DrawingKind::TextBox)
                o.text = model::ShapeText{QStringLiteral("Box %1 with some words").arg(i), {}, font};
        } else {
            o.kind = model::DrawingKind::Picture;
            o.picture = picture;
            // Pictures are drawn without an outline.
            o.line.shown = false;
        }
        sheet.drawing.objects.push_back(std::move(o));
    }
}

// The sheet is built and wrapped in a view once; each pass lays out the pages again and paints
// them into a new in-memory PDF, so layout and painting are both timed.
void paintPages(benchmark::State &state, bool drawings)
{
    model::Sheet sheet = sheetOf(200, 10);
    if (drawings)
        addDrawings(sheet, 1000, 50);
    // The sheet is moved into the view and not used afterwards.
    const std::shared_ptr<const model::SheetView> view = model::SheetView::build(std::move(sheet));
    const model::PageLayout layout{QSizeF(595, 842), QMarginsF(72, 72, 72, 72)};
    for (auto _ : state) {
        const std::vector<model::Page> pages = components::layOutSheetPages(view, layout);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // 72 units per inch and a page size in points make device units match the layout's 595 ×
        // 842 points; the writer's margins are set to zero so it adds none of its own.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(layout.paperSize, QPageSize::Point));
        writer.setPageMargins({});
        QPainter painter(&writer);
        for (size_t i = 0; i < pages.size(); ++i) {
            // The writer already holds a first page when the painter begins, so a new page is
            // started only before the second and later ones.
            if (i > 0)
                writer.newPage();
            pages[i].paint(painter);
        }
        painter.end();
        // Set on every pass; the value left after the last pass is the one reported.
        state.counters["pages"] = double(pages.size());
        benchmark::DoNotOptimize(buffer.size());
    }
}

void withoutDrawings(benchmark::State &state)
{
    paintPages(state, false);
}
BENCHMARK(withoutDrawings)->Unit(benchmark::kMillisecond);

void with1000ShapesAnd50Pictures(benchmark::State &state)
{
    paintPages(state, true);
}
BENCHMARK(with1000ShapesAnd50Pictures)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

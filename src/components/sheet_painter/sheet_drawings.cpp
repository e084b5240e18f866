/*
 * Puts the drawing layer on a sheet's printed pages. withDrawingExtent grows the sheet so the
 * printed range reaches printed objects, and planPlacement turns cell anchors into sheet points
 * from the plan's row and column edges. placeWholeJpegs moves qualifying JPEGs onto the page as
 * placed pictures and records them in plan.passedOn, which paintPartDrawings hands to the painter
 * as its skip set. So placeWholeJpegs must run before paintPartDrawings for a page, or such a
 * picture would be both placed and painted.
 */
#include "components/sheet_painter/sheet_drawings.h"

#include "model/units.h"

#include <QPainter>

#include <algorithm>

namespace quillary::components {

namespace {

int defaultColumnWidth(const model::Sheet &sheet)
{
    // A width of zero or less falls back to the view's default; a larger one is capped at the
    // view's maximum.
    return sheet.defaultColumnWidthTwips > 0
               ? std::min(sheet.defaultColumnWidthTwips, model::SheetView::kMaxColumnWidthTwips)
               : model::SheetView::kDefaultColumnWidthTwips;
}

// Along one direction: the edge of line `index` plus `offset` twips, the
// offset no more than the line's size.
double edgeAt(const std::vector<double> &edges, int index, double offsetTwips, double defaultSize)
{
    // edges holds one entry more than there are lines, the far edge of the last line included.
    const int count = static_cast<int>(edges.size()) - 1;
    const double offset = std::max(model::twipsToPoints(offsetTwips), 0.0);
    // A negative index pins to the first edge and ignores the offset.
    if (index < 0)
        return edges.front();
    if (index < count) {
        const double size = edges[size_t(index) + 1] - edges[size_t(index)];
        return edges[size_t(index)] + std::min(offset, size);
    }
    // Past the last line, each missing line takes defaultSize: with 3 lines, index 5 gives the
    // last edge plus two default sizes plus the offset, at most one default size.
    return edges.back() + (index - count) * defaultSize + std::min(offset, defaultSize);
}

} // namespace

std::shared_ptr<const model::SheetView> withDrawingExtent(std::shared_ptr<const model::SheetView> data)
{
    const model::Sheet &sheet = data->sheet();
    // A print area fixes what prints, so objects outside it must not widen the sheet.
    if (sheet.drawing.objects.empty() || !sheet.pageSetup.printArea.empty())
        return data;
    int rows = sheet.rowCount, columns = sheet.columnCount;
    for (const model::DrawingObject &object : sheet.drawing.objects) {
        if (!drawnOn(object, true) || (object.kind == model::DrawingKind::Chart && !object.chart))
            continue;
        // An object ending at the very start of a cell does not reach into it.
        const model::CellPoint &to = object.anchor.to;
        // An anchor ending at row 9 with dyTwips 0 needs 9 rows; with dyTwips above 0 it needs 10.
        rows = std::max(rows, to.row + (to.dyTwips > 0 ? 1 : 0));
        columns = std::max(columns, to.column + (to.dxTwips > 0 ? 1 : 0));
    }
    rows = std::min(rows, model::SheetView::kMaxRows);
    columns = std::min(columns, model::SheetView::kMaxColumns);
    // Unchanged counts return the same view without copying the sheet.
    if (rows == sheet.rowCount && columns == sheet.columnCount)
        return data;
    model::Sheet larger = sheet;
    larger.rowCount = rows;
    larger.columnCount = columns;
    // Every per-row and per-column vector grows with the counts: new rows are visible at the
    // default height, new columns visible at the sheet's default width.
    larger.rows.resize(size_t(rows));
    larger.rowHeightsTwips.resize(size_t(rows), model::SheetView::kDefaultRowHeightTwips);
    larger.rowHidden.resize(size_t(rows), false);
    larger.columnWidthsTwips.resize(size_t(columns), defaultColumnWidth(sheet));
    larger.columnHidden.resize(size_t(columns), false);
    return model::SheetView::build(std::move(larger));
}

DrawingPlacement planPlacement(const PrintPlan &plan)
{
    const double width = model::twipsToPoints(defaultColumnWidth(plan.data->sheet()));
    const double height = model::twipsToPoints(model::SheetView::kDefaultRowHeightTwips);
    DrawingPlacement placement;
    // The lambda keeps plan by reference, so the placement must not outlive the plan.
    placement.pointOf = [&plan, width, height](const model::CellPoint &point) {
        return QPointF(edgeAt(plan.x, point.column, point.dxTwips, width),
                       edgeAt(plan.y, point.row, point.dyTwips, height));
    };
    return placement;
}

void paintPartDrawings(const PrintPlan &plan, QPainter &painter, const QRectF &part)
{
    const auto &objects = plan.data->sheet().drawing.objects;
    if (objects.empty())
        return;
    DrawingPaintOptions options;
    options.paper = true;
    options.visible = part;
    options.textOwner = painter.deviceTransform().mapRect(part);
    // Pictures that placeWholeJpegs already put on the page are left out here.
    options.skip = &plan.passedOn;
    paintDrawings(painter, objects, planPlacement(plan), options);
}

void placeWholeJpegs(PrintPlan &plan, model::Page &page, const QRectF &part, QPointF bodyOrigin)
{
    const auto &objects = plan.data->sheet().drawing.objects;
    const DrawingPlacement placement = planPlacement(plan);
    for (size_t i = 0; i < objects.size(); ++i) {
        const model::DrawingObject &object = objects[i];
        const model::Picture *picture = object.picture.get();
        // Only pictures whose JPEG bytes can go to paper unchanged qualify: no rotation, flip,
        // crop or outline.
        if (object.kind != model::DrawingKind::Picture || !drawnOn(object, true) || !picture
            || picture->encoding != model::Picture::Encoding::Jpeg || picture->encoded.isEmpty()
            || object.rotationDegrees != 0 || object.flipHorizontal || object.flipVertical || object.line.shown
            || object.crop != QMarginsF())
            continue;
        const QRectF rect = objectRect(object, placement);
        // A picture crossing the part's edge is left to painting, which clips it on each page it
        // reaches.
        if (rect.isEmpty() || !part.contains(rect))
            continue;
        // Drawn on top of the page: only where no later object overlaps it.
        const bool covered = std::any_of(objects.begin() + qsizetype(i) + 1, objects.end(), [&](const auto &later) {
            return drawnOn(later, true) && objectBounds(later, placement).intersects(rect);
        });
        if (covered)
            continue;
        const double scale = plan.layout.scale;
        // Sheet points map to paper by keeping the offset from the part's corner, scaled: at scale
        // 0.5, a picture 100 points right of the part's left edge lands 50 points right of
        // bodyOrigin.
        const QRectF onPaper(bodyOrigin + (rect.topLeft() - part.topLeft()) * scale, rect.size() * scale);
        page.pictures.push_back({object.picture, onPaper});
        plan.passedOn.insert(&object);
    }
}

} // namespace quillary::components

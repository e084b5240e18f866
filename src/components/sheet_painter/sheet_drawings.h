#pragma once

#include "components/sheet_painter/drawing_painter.h"
#include "components/sheet_painter/sheet_print_plan.h"
#include "model/document.h"
#include "model/sheet_view.h"

#include <memory>

class QPainter;

// The drawing layer on a sheet's pages: the printed area takes in the
// objects, each page draws those that reach onto it.
namespace quillary::components {

// The sheet to print: with the rows and columns past those in use that
// printed objects reach, where the whole sheet prints (no print area).
std::shared_ptr<const model::SheetView> withDrawingExtent(std::shared_ptr<const model::SheetView> data);

// Where cell corners lie on the plan's sheet, in sheet points; past its
// last row or column by the default sizes.
DrawingPlacement planPlacement(const PrintPlan &plan);

// Paints the objects that reach into `part` (sheet points) on a painter
// already placed and clipped for it. `passedOn`: pictures the page shows
// as placed pictures.
void paintPartDrawings(const PrintPlan &plan, QPainter &painter, const QRectF &part);

// The JPEG pictures that lie whole, uncut and unturned, in the body part
// `part` (sheet points) of a page placed with its body at `bodyOrigin`:
// placed on `page` as they are, so that the PDF keeps their bytes; noted
// in `plan.passedOn` so that the painting leaves them out.
void placeWholeJpegs(PrintPlan &plan, model::Page &page, const QRectF &part, QPointF bodyOrigin);

} // namespace quillary::components

#pragma once

#include "components/print_layout/print_layout.h"
#include "components/sheet_painter/sheet_print_plan.h"

#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillary::components {

// Paints one part of a page: the band `rows` by the band `columns` of the
// plan's sheet, in sheet points, with its top-left corner at `at` on the
// paper, scaled. `area`: the print area block the page shows, in sheet
// points; texts are cut at its edges.
void paintSheetPart(const PrintPlan &plan, const PrintBand &rows, const PrintBand &columns, const QRectF &area,
                    QPainter &painter, QPointF at);

} // namespace quillary::components

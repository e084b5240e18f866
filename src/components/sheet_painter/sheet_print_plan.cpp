/*
 * Estimates how far one line of cell text reaches across, in sheet points, from its rough width
 * and horizontal alignment, so a painter can tell whether the text runs past the paper's side.
 */
#include "components/sheet_painter/sheet_print_plan.h"

#include "components/sheet_painter/cell_painter.h"
#include "model/cell_alignment.h"

#include <algorithm>

namespace quillary::components {

std::pair<double, double> lineExtent(TextWidthMeter &meter, const model::Cell &cell, const model::CellFormat &format,
                                     double left, double right)
{
    const TextWidthMeter::Face &face = meter.face(format.font);
    const double width = (face.width(cell.text) + 1 + 2 * CellPainter::kHorizontalPadding
                          + std::clamp(format.indent, 0, 15) * face.indentWidth())
                         * kPixel;
    const Qt::Alignment alignment = model::horizontalAlignmentOf(cell.kind, format);
    // Any alignment other than right or centred starts at `left`; centred in a cell from 0 to 50
    // with a width of 80 gives -15 to 65.
    double from = left;
    if (alignment & Qt::AlignRight)
        from = right - width;
    else if (alignment & Qt::AlignHCenter)
        from = (left + right - width) / 2;
    return {from, from + width};
}

} // namespace quillary::components

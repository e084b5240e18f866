#pragma once

#include "components/sheet_painter/text_width_meter.h"
#include "model/sheet_view.h"

namespace quillary::components {

// Whether a format puts ink on paper by itself: a fill or a border.
bool inks(const model::CellFormat &format);

// How many rows and columns a sheet without a print area prints: up to the
// last that holds a value, a cell with a fill or border of its own, a merged
// block with either, a text running over from a value, or a printed object
// of the drawing layer. Trailing rows and columns whose cells have only the
// format of their row or column (no value, no ink of their own) print
// nothing, as a spreadsheet leaves them out of its used range; they would
// only pad the pages (and shrink a sheet scaled to fit). At most the view's
// extent; zero where nothing prints.
struct PrintedExtent
{
    int rows = 0;
    int columns = 0;
};
PrintedExtent printedExtent(const model::SheetView &data, TextWidthMeter &meter);

} // namespace quillary::components

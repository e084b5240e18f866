#pragma once

#include "model/sheet_view.h"

namespace quillary::components {

class TextWidthMeter;

// Padding around a column's widest text when it is fitted, in pixels at
// 96 DPI: a spreadsheet's column holds its text with about this much to
// spare.
constexpr int kFitPaddingPixels = 6;

// "Open Excel File" sizes the columns from column 1 onward to their
// contents; column 0 keeps the width the workbook gives it. The window has
// always fitted so (its grid once kept column 0 for row labels), and the
// batch converter writes a worksheet as the window shows it.
constexpr int kFirstFittedColumn = 1;

// The width `column` takes when fitted to its widest display text, each in
// its cell's font, plus padding, in twips. Cells of merged blocks and texts
// centred across a selection do not count (their text spreads over the
// block or selection), nor do hidden rows, nor texts that show whole over
// the empty neighbours they run into (a title over a table): those are not
// cut, and widening their column would push the table apart. It is never
// narrower than the column is: fitting makes room for texts that would be
// cut, and keeps the widths of the sheet's own layout otherwise. A hidden
// or zero-width column keeps its width (and stays hidden). `column` must be
// in the view.
int fittedColumnWidthTwips(const model::SheetView &view, int column, TextWidthMeter &meter);

// Fits the columns from kFirstFittedColumn to the last, as "Open Excel
// File" does, on the caller's own copy of the view.
void fitColumnsToTexts(model::SheetView &view);

} // namespace quillary::components

#pragma once

#include "components/sheet_painter/text_width_meter.h"
#include "model/sheet_view.h"

namespace quillary::components {

// Where a text that is wider than its cell shows. As in a spreadsheet, a
// text value that neither wraps nor turns runs into the empty cells beside
// it: to the right when it starts at the left, to the left when it ends at
// the right, both ways when centred (a text centred across a selection,
// both ways beyond the selection). It stops at the first cell with a
// value or in a merged block, or where it fits. Numbers run over only when
// centred across a selection; texts that shrink to fit their cell never do.
// Widths are compared in twips, measured at 96 DPI whatever the device, so
// that screen and paper agree.
class TextOverflow
{
public:
    struct Span
    {
        int first;
        int last;
        bool contains(int column) const { return column >= first && column <= last; }
    };

    TextOverflow(const model::SheetView &data, TextWidthMeter &meter) : m_data(data), m_meter(meter) {}

    // Whether the value of `cell` runs into its empty neighbours where wider than its cell.
    static bool canRunOver(const model::Cell &cell, const model::CellFormat &format);
    // The columns the text of `cell` at (row, column) shows over (just its
    // own column when it fits or cannot run over).
    Span spanOf(int row, const model::Cell &cell);
    // The columns the text of `cell` is aligned in: for a value centred
    // across a selection, its cell and the empty cells right of it that
    // share that alignment (the selection, outside merged blocks); for any
    // other, its own column.
    Span alignedColumns(int row, const model::Cell &cell) const;
    // The nearest cell with a value in `row` before (or after) `column`, or
    // nullptr when there is none.
    const model::Cell *valueBefore(int row, int column) const;
    const model::Cell *valueAfter(int row, int column) const;

private:
    bool blocks(int row, int column) const;

    const model::SheetView &m_data;
    TextWidthMeter &m_meter;
};

} // namespace quillary::components

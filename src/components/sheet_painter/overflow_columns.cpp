/*
 * Works out how many blank columns to append to a sheet printed whole, so that left-aligned text
 * running past its last used column is printed. overflowColumns measures, row by row, how far the
 * line of each row's last value reaches, in points. It turns the overshoot past the sheet's right
 * edge into a count of columns of the given width. withOverflowColumns builds a widened copy of
 * the sheet with that many default-width columns, or returns the view unchanged.
 */
#include "components/sheet_painter/overflow_columns.h"

#include "components/sheet_painter/sheet_print_plan.h"
#include "components/sheet_painter/text_overflow.h"
#include "model/cell_alignment.h"
#include "model/units.h"

#include <algorithm>
#include <cmath>

namespace quillary::components {

int overflowColumns(const model::SheetView &data, TextWidthMeter &meter, double columnWidth)
{
    const model::Sheet &sheet = data.sheet();
    // The sheet's own column limit applies when it is positive, capped at kMaxColumns; room is how
    // many columns may still be added.
    const int limit = sheet.columnLimit > 0 ? std::min(sheet.columnLimit, model::SheetView::kMaxColumns)
                                            : model::SheetView::kMaxColumns;
    const int room = limit - data.columnCount();
    if (room <= 0 || columnWidth <= 0)
        return 0;
    // x[c] is the left edge of column c in points, with hidden columns taking no width; x.back()
    // is the sheet's right edge.
    std::vector<double> x(static_cast<size_t>(data.columnCount()) + 1, 0);
    for (int c = 0; c < data.columnCount(); ++c)
        x[size_t(c) + 1] = x[size_t(c)] + (data.columnShows(c) ? model::twipsToPoints(data.columnWidthTwips(c)) : 0);
    const double end = x.back();
    double reach = end;
    const int rowCount = std::min(static_cast<int>(sheet.rows.size()), data.rowCount());
    for (int r = 0; r < rowCount; ++r) {
        const auto &cells = sheet.rows[static_cast<size_t>(r)];
        // Only the last value of a row can run past the last column.
        const auto last = std::find_if(cells.rbegin(), cells.rend(),
                                       [](const model::Cell &cell) { return cell.kind != model::ValueKind::Empty; });
        // Rows holding only empty cells, and hidden rows, cannot reach past the edge.
        if (last == cells.rend() || !data.rowShows(r))
            continue;
        const model::Cell &cell = *last;
        if (cell.column < 0 || cell.column >= data.columnCount() || !data.columnShows(cell.column))
            continue;
        const model::CellFormat &format = sheet.formatOf(cell);
        // Centred and right-aligned texts print only as far as the sheet goes.
        if (!TextOverflow::canRunOver(cell, format)
            || !(model::horizontalAlignmentOf(cell.kind, format) & Qt::AlignLeft))
            continue;
        // The second value of lineExtent is the right end of the text's line, measured from its
        // column's edges.
        reach =
            std::max(reach, lineExtent(meter, cell, format, x[size_t(cell.column)], x[size_t(cell.column) + 1]).second);
    }
    // An overshoot within kSlack adds no column.
    if (reach <= end + kSlack)
        return 0;
    // A reach 100 points past the edge with 48-point columns gives ceil(2.08) = 3 columns, never
    // more than room.
    return static_cast<int>(std::min<double>(room, std::ceil((reach - end) / columnWidth)));
}

std::shared_ptr<const model::SheetView> withOverflowColumns(std::shared_ptr<const model::SheetView> data,
                                                            TextWidthMeter &meter)
{
    const model::Sheet &sheet = data->sheet();
    // When a print area is set, the sheet is returned unchanged.
    if (!sheet.pageSetup.printArea.empty())
        return data;
    // New columns take the sheet's default width, capped at kMaxColumnWidthTwips, or
    // kDefaultColumnWidthTwips when the sheet gives none.
    const int width = sheet.defaultColumnWidthTwips > 0
                          ? std::min(sheet.defaultColumnWidthTwips, model::SheetView::kMaxColumnWidthTwips)
                          : model::SheetView::kDefaultColumnWidthTwips;
    const int extra = overflowColumns(*data, meter, model::twipsToPoints(width));
    if (extra == 0)
        return data;
    model::Sheet wider = sheet;
    wider.columnCount += extra;
    // Only the entries added by the resize take the new width and shown state; existing entries
    // keep theirs.
    wider.columnWidthsTwips.resize(static_cast<size_t>(wider.columnCount), width);
    wider.columnHidden.resize(static_cast<size_t>(wider.columnCount), false);
    return model::SheetView::build(std::move(wider));
}

} // namespace quillary::components

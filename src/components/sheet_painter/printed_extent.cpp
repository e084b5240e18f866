/*
 * Finds how far a sheet prints by scanning each stored row's cells, then the merged blocks, then
 * the printed drawing objects; every pass only raises a running last row and last column that
 * start at -1. A text value that may run over its neighbours is measured through TextOverflow,
 * which is why the width meter is passed in. The result turns those last indices into counts,
 * capped at the view's extent.
 */
#include "components/sheet_painter/printed_extent.h"

#include "components/sheet_painter/drawing_painter.h"
#include "components/sheet_painter/text_overflow.h"

#include <algorithm>

namespace quillary::components {

bool inks(const model::CellFormat &format)
{
    return format.fill || format.left.line != model::BorderLine::None || format.right.line != model::BorderLine::None
           || format.top.line != model::BorderLine::None || format.bottom.line != model::BorderLine::None;
}

PrintedExtent printedExtent(const model::SheetView &data, TextWidthMeter &meter)
{
    const model::Sheet &sheet = data.sheet();
    TextOverflow overflow(data, meter);
    int lastRow = -1;
    int lastColumn = -1;
    // Rows past either the stored rows or the view's row count are never scanned.
    const int rows = std::min(static_cast<int>(sheet.rows.size()), data.rowCount());
    for (int r = 0; r < rows; ++r) {
        const model::Cell *lastValue = nullptr;
        for (const model::Cell &cell : sheet.rows[static_cast<size_t>(r)]) {
            if (cell.column < 0 || cell.column >= data.columnCount())
                continue;
            const bool value = cell.kind != model::ValueKind::Empty;
            // An empty cell counts only when its own format has a fill or a border.
            if (!value && !inks(sheet.formatOf(cell)))
                continue;
            lastRow = r;
            lastColumn = std::max(lastColumn, cell.column);
            if (value)
                lastValue = &cell;
        }
        // Only a row's last value can run past the columns found so far.
        if (lastValue && lastValue->kind == model::ValueKind::Text
            && TextOverflow::canRunOver(*lastValue, sheet.formatOf(*lastValue)))
            lastColumn = std::max(lastColumn, overflow.spanOf(r, *lastValue).last);
    }
    for (const model::MergedRange &block : data.blocks()) {
        const model::Cell *cell = sheet.cellAt(block.firstRow, block.firstColumn);
        // A merged block counts when its top-left cell holds a value or its format inks, and then
        // stretches the extent to the block's far corner even where those cells are empty.
        if ((cell && cell->kind != model::ValueKind::Empty)
            || inks(data.formatAt(block.firstRow, block.firstColumn, cell))) {
            lastRow = std::max(lastRow, block.lastRow);
            lastColumn = std::max(lastColumn, block.lastColumn);
        }
    }
    // Printed objects of the drawing layer print with the cells they cover;
    // one ending at the very start of a cell does not reach into it.
    for (const model::DrawingObject &object : sheet.drawing.objects) {
        if (!drawnOn(object, true) || (object.kind == model::DrawingKind::Chart && !object.chart))
            continue;
        const model::CellPoint &to = object.anchor.to;
        // For example, an anchor ending at row 9 with dyTwips 0 stops on row 8's bottom edge, so
        // lastRow becomes at least 8; with dyTwips 5 it becomes at least 9.
        lastRow = std::max(lastRow, to.dyTwips > 0 ? to.row : to.row - 1);
        lastColumn = std::max(lastColumn, to.dxTwips > 0 ? to.column : to.column - 1);
    }
    // Indices become counts: lastRow 8 gives 9 rows, and nothing found leaves -1, giving 0.
    return {std::min(lastRow + 1, data.rowCount()), std::min(lastColumn + 1, data.columnCount())};
}

} // namespace quillary::components

/*
 * Bounds-checked lookups on a Sheet: a cell by position, its format and its font runs.
 */
#include "model/sheet.h"

#include <algorithm>

namespace quillary::model {

const Cell *Sheet::cellAt(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return nullptr;
    const auto &cells = rows[static_cast<size_t>(row)];
    auto it =
        std::lower_bound(cells.begin(), cells.end(), column, [](const Cell &cell, int c) { return cell.column < c; });
    if (it == cells.end() || it->column != column)
        return nullptr;
    return &*it;
}

const CellFormat &Sheet::formatOf(const Cell &cell) const
{
    static const CellFormat kDefault;
    // A bad index falls back to the first format, or to a static default if there are none.
    if (cell.format < formats.size())
        return formats[cell.format];
    return formats.empty() ? kDefault : formats.front();
}

std::span<const TextRun> Sheet::runsOf(const Cell &cell) const
{
    // runs is one past the index, so runs 1 reads richTexts[0]; a runs of 0, or one past the end,
    // gives an empty span.
    if (cell.runs == 0 || cell.runs > richTexts.size())
        return {};
    return richTexts[cell.runs - 1];
}

} // namespace quillary::model

/*
 * Keeps a sheet's merged blocks clipped to the sheet and free of overlaps, and finds the block
 * that covers a cell. The constructor clips and sorts the ranges and keeps each one that overlaps
 * none kept before it. It then lays out each column's row spans one list after another, and
 * m_columnStart gives where each column's list begins. blockAt searches a column's list by first
 * row.
 */
#include "model/merged_block_index.h"

#include <algorithm>

namespace quillary::model {

// A range that is reversed, lies outside the sheet or shrinks to one cell gives nullopt. Rows
// 0..10 on a 5-row sheet become 0..4.
std::optional<MergedRange> clipMergedRange(MergedRange range, int rowCount, int columnCount)
{
    if (range.firstRow > range.lastRow || range.firstColumn > range.lastColumn)
        return std::nullopt;
    range.firstRow = std::max(range.firstRow, 0);
    range.firstColumn = std::max(range.firstColumn, 0);
    range.lastRow = std::min(range.lastRow, rowCount - 1);
    range.lastColumn = std::min(range.lastColumn, columnCount - 1);
    if (range.firstRow > range.lastRow || range.firstColumn > range.lastColumn)
        return std::nullopt;
    if (range.firstRow == range.lastRow && range.firstColumn == range.lastColumn)
        return std::nullopt;
    return range;
}

MergedBlockIndex::MergedBlockIndex(const std::vector<MergedRange> &ranges, int rowCount, int columnCount)
{
    if (rowCount <= 0 || columnCount <= 0)
        return;

    std::vector<MergedRange> candidates;
    candidates.reserve(ranges.size());
    for (const MergedRange &range : ranges) {
        if (const std::optional<MergedRange> clipped = clipMergedRange(range, rowCount, columnCount))
            candidates.push_back(*clipped);
    }
    // The stable sort keeps the file order among blocks with the same top-left corner, so the
    // earlier one is kept.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.firstColumn < b.firstColumn;
    });

    // Taken in order of first row, a block overlaps one kept before it exactly
    // when, in one of its columns, a kept block reaches down to its first
    // row: so one "lowest row covered" per column finds every overlap, and
    // the work is bounded by the blocks' widths.
    const auto columns = static_cast<size_t>(columnCount);
    std::vector<int> coveredTo(columns, -1);
    std::vector<size_t> perColumn(columns, 0);
    for (const MergedRange &range : candidates) {
        bool overlaps = false;
        for (int c = range.firstColumn; c <= range.lastColumn && !overlaps; ++c)
            overlaps = coveredTo[static_cast<size_t>(c)] >= range.firstRow;
        if (overlaps)
            continue;
        for (int c = range.firstColumn; c <= range.lastColumn; ++c) {
            coveredTo[static_cast<size_t>(c)] = range.lastRow;
            ++perColumn[static_cast<size_t>(c)];
        }
        m_blocks.push_back(range);
    }
    if (m_blocks.empty())
        return;

    // These are prefix sums of the per-column counts: {1,0,2} gives {0,1,1,3}, so column c's
    // entries lie in [start[c], start[c+1]).
    m_columnStart.assign(columns + 1, 0);
    for (size_t c = 0; c < columns; ++c)
        m_columnStart[c + 1] = m_columnStart[c] + perColumn[c];
    m_entries.resize(m_columnStart[columns]);
    std::vector<size_t> next(m_columnStart.begin(), m_columnStart.end() - 1);
    // Blocks go in kept order, which is by first row. Each column's entries are therefore sorted
    // and do not overlap, which the binary search in blockAt relies on.
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const MergedRange &range = m_blocks[b];
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            m_entries[next[static_cast<size_t>(c)]++] = Entry{range.firstRow, range.lastRow, static_cast<int>(b)};
    }
}

const MergedRange *MergedBlockIndex::blockAt(int row, int column) const
{
    // A negative column, one past the sheet, or a sheet with no blocks gives nullptr.
    if (m_blocks.empty() || column < 0 || static_cast<size_t>(column) + 1 >= m_columnStart.size())
        return nullptr;
    const auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(m_columnStart[static_cast<size_t>(column)]);
    const auto last = m_entries.begin() + static_cast<std::ptrdiff_t>(m_columnStart[static_cast<size_t>(column) + 1]);
    // The last entry starting at or above the row is the only one that can cover it. With spans
    // 2..4 and 7..9, row 5 finds 2..4, which ends before 5, so the result is nullptr.
    auto it = std::upper_bound(first, last, row, [](int r, const Entry &entry) { return r < entry.firstRow; });
    if (it == first)
        return nullptr;
    --it;
    if (row > it->lastRow)
        return nullptr;
    return &m_blocks[static_cast<size_t>(it->block)];
}

} // namespace quillary::model

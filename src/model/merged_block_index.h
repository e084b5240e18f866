#pragma once

#include "model/sheet.h"

#include <optional>
#include <vector>

namespace quillary::model {

// `range` clipped to a sheet of `rowCount` x `columnCount`; nothing when it
// is reversed, lies outside the sheet or clips to a single cell.
std::optional<MergedRange> clipMergedRange(MergedRange range, int rowCount, int columnCount);

// The merged blocks of a sheet, indexed so that the block holding a cell is
// found by a binary search in that cell's column rather than by a scan over
// every block: the HTML writer and the painters ask for every cell.
//
// Damaged files can hold ranges that are reversed, lie outside the sheet or
// overlap. Ranges are clipped to the sheet's extent; reversed ones and those
// that clip to a single cell are dropped; of two overlapping blocks the one
// that starts higher (then further left, then earlier in the file) is kept
// and the other dropped, so the blocks left never overlap.
class MergedBlockIndex
{
public:
    MergedBlockIndex() = default;
    MergedBlockIndex(const std::vector<MergedRange> &ranges, int rowCount, int columnCount);

    // The block that holds (row, column), or nullptr when the cell is in none.
    const MergedRange *blockAt(int row, int column) const;

    // The blocks kept, ordered by first row, then first column.
    const std::vector<MergedRange> &blocks() const { return m_blocks; }
    bool isEmpty() const { return m_blocks.empty(); }

private:
    struct Entry
    {
        int firstRow;
        int lastRow;
        int block;
    };

    std::vector<MergedRange> m_blocks;
    // Entries of column c are m_entries[m_columnStart[c] .. m_columnStart[c + 1]),
    // sorted by first row and disjoint.
    std::vector<size_t> m_columnStart;
    std::vector<Entry> m_entries;
};

} // namespace quillary::model

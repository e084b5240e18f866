#pragma once

#include "model/merged_block_index.h"
#include "model/sheet.h"

#include <memory>
#include <vector>

namespace quillary::model {

// What a column's cells have in common, found once per sheet: the
// alignment code and value kind by which the HTML writer aligns and words a
// column's cells.
struct ColumnTraits
{
    // Alignment codes 0 to 8 are left, centre, right, each top, middle,
    // bottom; this one is general.
    static constexpr int kGeneralAlignment = 9;
    static constexpr int kDateKind = 7;
    static constexpr int kBooleanKind = 11;

    int alignment = kGeneralAlignment;
    int valueKind = 0;
};

// A loaded sheet, checked, completed and indexed, for everything that
// shows it: the grid, the pages and the HTML writer read it, none of them
// change it. Rows and columns count from 0. It is shared (a page is
// painted long after, possibly when the grid holds another sheet), so its
// owner changes it only on a copy of its own.
class SheetView
{
public:
    // Row heights and column widths that the sheet does not give: the
    // spreadsheet defaults of 12.75 points and 64 pixels (at 96 DPI).
    static constexpr int kDefaultRowHeightTwips = 255;
    static constexpr int kDefaultColumnWidthTwips = 960;
    // Caps for sizes from damaged files: the largest row height of the
    // format (409.5 points), and about 255 characters for a column.
    static constexpr int kMaxRowHeightTwips = 8190;
    static constexpr int kMaxColumnWidthTwips = 30000;
    // The largest extent any workbook format allows (1,048,576 rows by
    // 16,384 columns; BIFF8 stops at 65,536 by 256): a larger one can only
    // come from a damaged model and would cost memory for nothing.
    static constexpr int kMaxRows = 1 << 20;
    static constexpr int kMaxColumns = 1 << 14;

    // Checks and completes `sheet` (sizes of the layout vectors, sorted rows,
    // at least one format) and builds the indexes.
    static std::shared_ptr<SheetView> build(Sheet sheet);

    const Sheet &sheet() const { return m_sheet; }
    int rowCount() const { return m_sheet.rowCount; }
    int columnCount() const { return m_sheet.columnCount; }
    bool containsCell(int row, int column) const
    {
        return row >= 0 && row < m_sheet.rowCount && column >= 0 && column < m_sheet.columnCount;
    }

    // The cell at (row, column), or nullptr when the sheet holds none there.
    const Cell *cellAt(int row, int column) const { return m_sheet.cellAt(row, column); }
    // The format that applies at (row, column): the cell's own, else its
    // row's, else its column's, else the default. `cell` is the cell there
    // (nullptr when there is none).
    const CellFormat &formatAt(int row, int column, const Cell *cell) const;
    const CellFormat &formatAt(int row, int column) const { return formatAt(row, column, cellAt(row, column)); }
    // The format of a cell without a record in a row and column without a
    // format: no fill, no borders, the workbook's default font.
    const CellFormat &defaultFormat() const { return m_defaultFormat; }

    int columnWidthTwips(int column) const { return m_sheet.columnWidthsTwips[static_cast<size_t>(column)]; }
    int rowHeightTwips(int row) const { return m_sheet.rowHeightsTwips[static_cast<size_t>(row)]; }
    bool columnHidden(int column) const { return m_sheet.columnHidden[static_cast<size_t>(column)]; }
    bool rowHidden(int row) const { return m_sheet.rowHidden[static_cast<size_t>(row)]; }
    // A hidden column or row, or one of no width or height: nothing of it shows.
    bool columnShows(int column) const { return !columnHidden(column) && columnWidthTwips(column) > 0; }
    bool rowShows(int row) const { return !rowHidden(row) && rowHeightTwips(row) > 0; }

    // The merged block that holds (row, column), or nullptr when it is in none.
    const MergedRange *blockAt(int row, int column) const { return m_merges.blockAt(row, column); }
    // The merged blocks, clipped to the sheet and without overlaps, ordered
    // by first row, then first column.
    const std::vector<MergedRange> &blocks() const { return m_merges.blocks(); }
    bool hasBlocks() const { return !m_merges.isEmpty(); }

    const ColumnTraits &columnTraits(int column) const { return m_columns[static_cast<size_t>(column)]; }

    // For the view's owner, on its own copy.
    void setColumnWidthTwips(int column, int twips);
    void setColumnTraits(int column, ColumnTraits traits);

private:
    Sheet m_sheet;
    MergedBlockIndex m_merges;
    std::vector<ColumnTraits> m_columns; // size columnCount
    CellFormat m_defaultFormat;
};

} // namespace quillary::model

/*
 * Builds one story's block tree, where paragraphs sit at top level or inside nested tables. m_open
 * is a stack of open tables, one per depth, each with the row and cell being filled.
 * container(depth) gives the story's blocks for depth 0 and, for depth d, the blocks of the cell
 * in progress in table d. openTo opens or closes tables to reach any depth first, so endParagraph,
 * endCell, endRow and addBlocks take any depth. finish() flushes the last paragraph and closes
 * every table.
 */
#include "readers/rtf/rtf_story_builder.h"

#include <utility>

namespace quillary::readers::rtf {

std::vector<Block> &StoryBuilder::container(int depth)
{
    // depth must not exceed m_open.size(); callers run openTo first.
    return depth == 0 ? m_story.blocks : m_open[size_t(depth - 1)].cell.blocks;
}

void StoryBuilder::openTo(int depth)
{
    depth = clampDepth(depth);
    while (int(m_open.size()) > depth)
        closeTable();
    while (int(m_open.size()) < depth) {
        auto table = std::make_unique<Table>();
        Table *raw = table.get();
        // The new table is owned by a block of the enclosing container; m_open keeps only a raw
        // pointer, which stays valid if that block vector grows because the unique_ptr's target
        // does not move.
        container(int(m_open.size())).emplace_back(std::in_place_type<std::unique_ptr<Table>>, std::move(table));
        m_open.push_back(OpenTable{raw, {}, {}});
    }
}

void StoryBuilder::addCell(OpenTable &open)
{
    // Past kMaxCellsPerRow, a cell's blocks are appended to the row's last cell rather than
    // starting a new one.
    if (int(open.row.cells.size()) < kMaxCellsPerRow) {
        open.row.cells.push_back(std::move(open.cell));
    } else {
        auto &last = open.row.cells.back().blocks;
        for (Block &block : open.cell.blocks)
            last.push_back(std::move(block));
    }
    open.cell = Cell{};
}

void StoryBuilder::closeTable()
{
    OpenTable &open = m_open.back();
    // A table that ends without \cell or \row keeps what was read (files cut
    // short, and writers that leave the last row open): rtf_reader_test
    // readsText "table not closed by \row".
    if (!open.cell.blocks.empty())
        addCell(open);
    // An empty row is dropped.
    if (!open.row.cells.empty()) {
        // The row takes the definition stored for this table's depth.
        open.row.def = rowDef(int(m_open.size()));
        open.table->rows.push_back(std::move(open.row));
    }
    m_open.pop_back();
}

void StoryBuilder::endParagraph(int depth)
{
    depth = clampDepth(depth);
    openTo(depth);
    container(depth).push_back(std::exchange(m_current, Paragraph{}));
}

void StoryBuilder::endCell(int depth)
{
    // A cell mark is always at depth 1 or more, so one read outside a table opens a table.
    depth = std::max(1, clampDepth(depth));
    endParagraph(depth);
    addCell(m_open[size_t(depth - 1)]);
}

void StoryBuilder::endRow(int depth)
{
    depth = std::max(1, clampDepth(depth));
    // Pending text first ends its cell, and blocks already in a cell become a cell, so nothing
    // read is lost.
    if (!m_current.isEmpty())
        endCell(depth);
    openTo(depth);
    OpenTable &open = m_open[size_t(depth - 1)];
    if (!open.cell.blocks.empty())
        addCell(open);
    if (open.row.cells.empty())
        return;
    open.row.def = rowDef(depth);
    open.table->rows.push_back(std::exchange(open.row, Row{}));
}

void StoryBuilder::addBlocks(std::vector<Block> blocks, int depth)
{
    depth = clampDepth(depth);
    openTo(depth);
    std::vector<Block> &target = container(depth);
    for (Block &block : blocks)
        target.push_back(std::move(block));
}

void StoryBuilder::finish()
{
    if (!m_current.isEmpty())
        endParagraph(openTableDepth());
    openTo(0);
}

RowDef &StoryBuilder::rowDef(int depth)
{
    depth = std::max(1, clampDepth(depth));
    // Row definitions are kept per depth and outlive the rows that use them.
    if (int(m_rowDefs.size()) < depth)
        m_rowDefs.resize(size_t(depth));
    return m_rowDefs[size_t(depth - 1)];
}

} // namespace quillary::readers::rtf

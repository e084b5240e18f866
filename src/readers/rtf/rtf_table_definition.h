#pragma once

#include "readers/rtf/rtf_content.h"
#include "readers/rtf/rtf_keyword.h"

namespace quillary::readers::rtf {

class ColorTable;

// Table properties: \trowd, the row's words, and each cell's words up to
// its \cellx; \brdr* words after \clbrdrX or \trbrdrX describe that border.
class TableDefinition
{
public:
    // Applies `keyword` to `row`, the row definition of the table depth the
    // words are for; false when it is no table word.
    bool word(RtfKeyword keyword, int param, RowDef &row, const ColorTable &colors);
    // Whether a formatting word is for the cell or row border last named
    // (\clbrdrb, \trbrdrt ...) rather than for the paragraph; a paragraph's
    // border (\brdrt ... \box) ends the table's.
    bool takesBorderWord(RtfKeyword keyword);
    // \pard: border words that follow are no longer for a cell or row.
    void endBorder() { m_target = Target::None; }

private:
    enum class Target : quint8 { None, Cell, Row };

    Target m_target = Target::None;
    Side m_side = Side::Top;
    int m_rowBorder = 0;
    CellDef m_cell;
};

} // namespace quillary::readers::rtf

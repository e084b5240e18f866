/*
 * Decides which columns of a row a cell's text covers. spanOf measures the text in twips against
 * the column widths and grows the span into neighbouring columns on the side or sides that the
 * alignment pushes the text toward. It stops at a non-empty cell, a merged block or the sheet's
 * edge. alignedColumns gives the run of columns that a centre-across-selection format spreads
 * over. valueBefore and valueAfter find the nearest values outside a band, whose text may run into
 * it.
 */
#include "components/sheet_painter/text_overflow.h"

#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/cell_style.h"

#include <algorithm>

namespace quillary::components {

namespace {

// 1440 twips per inch over 96 pixels per inch, so pixel widths compare with column widths in
// twips.
constexpr double kTwipsPerPixel = 15;

} // namespace

bool TextOverflow::canRunOver(const model::Cell &cell, const model::CellFormat &format)
{
    // A number centred across a selection spreads over it as a text does
    // (a workbook's title "As of "mmmm dd, yyyy over a report's width).
    const bool spreads = cell.kind == model::ValueKind::Text
                         || (cell.kind == model::ValueKind::Number
                             && format.horizontal == model::HorizontalAlignment::CentreAcrossSelection);
    if (!spreads || wrapsText(format) || format.shrinkToFit || format.rotation != 0)
        return false;
    // Fill, justify and distributed keep their text inside the cell.
    switch (format.horizontal) {
    case model::HorizontalAlignment::General:
    case model::HorizontalAlignment::Left:
    case model::HorizontalAlignment::Centre:
    case model::HorizontalAlignment::Right:
    case model::HorizontalAlignment::CentreAcrossSelection: return true;
    case model::HorizontalAlignment::Fill:
    case model::HorizontalAlignment::Justify:
    case model::HorizontalAlignment::Distributed: return false;
    }
    return false;
}

bool TextOverflow::blocks(int row, int column) const
{
    const model::Cell *cell = m_data.sheet().cellAt(row, column);
    // Overflow stops at any non-empty cell or at any cell of a merged block.
    return (cell && cell->kind != model::ValueKind::Empty) || m_data.blockAt(row, column);
}

TextOverflow::Span TextOverflow::alignedColumns(int row, const model::Cell &cell) const
{
    Span span{cell.column, cell.column};
    // Only an unmerged, centre-across-selection cell in the view spreads; otherwise the span is
    // the cell's own column.
    if (!m_data.containsCell(row, cell.column)
        || m_data.sheet().formatOf(cell).horizontal != model::HorizontalAlignment::CentreAcrossSelection
        || m_data.blockAt(row, cell.column))
        return span;
    // Grows right while the next column is empty, unmerged and also centre-across-selection.
    for (int c = cell.column + 1;
         c < m_data.columnCount() && !blocks(row, c)
         && m_data.formatAt(row, c).horizontal == model::HorizontalAlignment::CentreAcrossSelection;
         ++c)
        span.last = c;
    return span;
}

TextOverflow::Span TextOverflow::spanOf(int row, const model::Cell &cell)
{
    const int column = cell.column;
    Span span{column, column};
    if (!m_data.containsCell(row, column))
        return span;
    const model::CellFormat &format = m_data.sheet().formatOf(cell);
    if (!canRunOver(cell, format) || m_data.blockAt(row, column))
        return span;
    const TextWidthMeter::Face &face = m_meter.face(format.font);
    // Pixel width, with padding on both sides and an indent clamped to 0..15, converted to twips.
    const double textTwips = (face.width(cell.text) + 2 * CellPainter::kHorizontalPadding
                              + std::clamp(format.indent, 0, 15) * face.indentWidth())
                             * kTwipsPerPixel;
    const Span aligned = alignedColumns(row, cell);
    double own = 0;
    for (int c = aligned.first; c <= aligned.last; ++c)
        own += m_data.columnWidthTwips(c);
    // With three columns of 1000 twips and a text of 800, the text lies from 1100 to 1900, so the
    // span is the middle column only.
    if (textTwips <= own) {
        // Centred in its selection: the columns it reaches into.
        const double from = (own - textTwips) / 2;
        const double to = from + textTwips;
        double x = 0;
        // Starts inverted so that min and max narrow it to the overlapping columns; if none
        // overlap, the cell's own column is returned.
        span = {aligned.last, aligned.first};
        for (int c = aligned.first; c <= aligned.last; ++c) {
            const double next = x + m_data.columnWidthTwips(c);
            if (next > from && x < to) {
                span.first = std::min(span.first, c);
                span.last = std::max(span.last, c);
            }
            x = next;
        }
        return span.first <= span.last ? span : Span{column, column};
    }

    span = aligned;
    const Qt::Alignment horizontal = horizontalAlignmentOf(cell.kind, format);
    // How far the text reaches beyond its cell (or selection) on either side.
    double needRight = 0;
    double needLeft = 0;
    // Left text needs room to the right, right text to the left, and centred text needs half the
    // excess on each side.
    if (horizontal == Qt::AlignLeft)
        needRight = textTwips - own;
    else if (horizontal == Qt::AlignRight)
        needLeft = textTwips - own;
    else
        needLeft = needRight = (textTwips - own) / 2;
    // Takes whole columns until the need is met, so the last column taken may be only partly
    // covered.
    for (int c = aligned.last + 1; needRight > 0 && c < m_data.columnCount() && !blocks(row, c); ++c) {
        span.last = c;
        needRight -= m_data.columnWidthTwips(c);
    }
    for (int c = column - 1; needLeft > 0 && c >= 0 && !blocks(row, c); --c) {
        span.first = c;
        needLeft -= m_data.columnWidthTwips(c);
    }
    return span;
}

const model::Cell *TextOverflow::valueBefore(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_data.sheet().rows.size())
        return nullptr;
    const auto &cells = m_data.sheet().rows[static_cast<size_t>(row)];
    // The row's cells must be sorted by column; the search then walks left from the first cell at
    // or past `column`, so the result lies strictly before it.
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const model::Cell &cell, int c) { return cell.column < c; });
    while (it != cells.begin()) {
        --it;
        if (it->kind != model::ValueKind::Empty)
            return &*it;
    }
    return nullptr;
}

const model::Cell *TextOverflow::valueAfter(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_data.sheet().rows.size())
        return nullptr;
    const auto &cells = m_data.sheet().rows[static_cast<size_t>(row)];
    // Starts at the first cell strictly after `column` and returns the first non-empty one.
    auto it = std::upper_bound(cells.begin(), cells.end(), column,
                               [](int c, const model::Cell &cell) { return c < cell.column; });
    for (; it != cells.end(); ++it) {
        if (it->kind != model::ValueKind::Empty)
            return &*it;
    }
    return nullptr;
}

} // namespace quillary::components

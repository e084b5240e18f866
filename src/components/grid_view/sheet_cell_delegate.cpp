#include "components/grid_view/sheet_cell_delegate.h"

#include "components/sheet_painter/cell_links.h"
#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/cell_style.h"
#include "components/sheet_painter/text_overflow.h"

#include <QPainter>
#include <QTableView>

#include <functional>

namespace quillary::components {

namespace {

// The grid lines of the view, as the grid reports them (LineColour).
constexpr QRgb kGridLineColour = 0xFFC0C0C0;
// How strongly the selection tints the cells under it.
constexpr int kSelectionAlpha = 70;
// How far a cell looks past hidden rows or columns for the neighbour that
// shares its edge; past that it draws the edge as if it had none.
constexpr int kNeighbourSearch = 256;

// The nearest shown line from `from` in steps of `step`, or -1.
int shownFrom(int from, int step, int count, const std::function<bool(int)> &shows)
{
    for (int i = from, n = 0; i >= 0 && i < count && n < kNeighbourSearch; i += step, ++n) {
        if (shows(i))
            return i;
    }
    return -1;
}

bool hasFill(const model::SheetView &data, int row, int column)
{
    return data.containsCell(row, column) && data.formatAt(row, column).fill.has_value();
}

// The border that the cell at (row, column) gives the edge it shares with
// the cell being painted; none outside the sheet.
const model::Border *facingBorder(const model::SheetView &data, int row, int column, CellPainter::Edge edge)
{
    if (!data.containsCell(row, column))
        return nullptr;
    const model::CellFormat &format = data.formatAt(row, column);
    switch (edge) {
    case CellPainter::Edge::Left: return &format.right;
    case CellPainter::Edge::Right: return &format.left;
    case CellPainter::Edge::Top: return &format.bottom;
    case CellPainter::Edge::Bottom: return &format.top;
    }
    return nullptr;
}

// A cell with a hyperlink shows as a link, blue and underlined, where its
// font keeps the automatic colour and no underline of its own; a link's
// text that its author coloured or underlined keeps that look.
constexpr model::Rgb kLinkColour = 0x0000FF;

model::CellFormat asLink(model::CellFormat format)
{
    if (format.font.colour == 0x000000 && format.font.underline == model::UnderlineStyle::None) {
        format.font.colour = kLinkColour;
        format.font.underline = model::UnderlineStyle::Single;
    }
    return format;
}

} // namespace

SheetCellDelegate::SheetCellDelegate(const SheetGridCore &core, QObject *parent)
    : QStyledItemDelegate(parent), m_core(core)
{}

void SheetCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const model::SheetView &data = m_core.sheetView();
    const int row = index.row();
    const int column = index.column();
    if (option.rect.isEmpty())
        return;
    if (!data.containsCell(row, column)) {
        paintBeyondSheet(painter, option, data.sheet().showGridLines);
        return;
    }
    const auto *view = qobject_cast<const QTableView *>(option.widget);
    const QRect rect = option.rect;
    const CellPainter cells(painter->device()->logicalDpiX() / 96.0, m_meter);
    TextOverflow overflow(data, m_meter);

    // A merged block comes as one index, its top-left cell, over the block's rectangle.
    const model::MergedRange *block = data.blockAt(row, column);
    const int lastRow = block ? block->lastRow : row;
    const int lastColumn = block ? block->lastColumn : column;
    const auto columnShows = [&data](int c) { return data.columnShows(c); };
    const auto rowShows = [&data](int r) { return data.rowShows(r); };
    const int before = shownFrom(column - 1, -1, data.columnCount(), columnShows);
    const int after = shownFrom(lastColumn + 1, 1, data.columnCount(), columnShows);
    const int above = shownFrom(row - 1, -1, data.rowCount(), rowShows);
    const int below = shownFrom(lastRow + 1, 1, data.rowCount(), rowShows);
    const model::Cell *cell = data.sheet().cellAt(row, column);
    const model::CellFormat &format = data.formatAt(row, column, cell);
    const bool hasValue = cell && cell->kind != model::ValueKind::Empty;

    painter->save();
    painter->setClipRect(rect);

    // Texts of the neighbours that run over this cell, when it is empty.
    const model::Cell *runsOver[2] = {nullptr, nullptr};
    bool textCrossesRight = false;
    if (hasValue && !block) {
        textCrossesRight = overflow.spanOf(row, *cell).last > column;
    } else if (!hasValue && !block) {
        int i = 0;
        for (const model::Cell *source : {overflow.valueBefore(row, column), overflow.valueAfter(row, column)}) {
            if (!source || !data.containsCell(row, source->column) || !data.columnShows(source->column))
                continue;
            const TextOverflow::Span span = overflow.spanOf(row, *source);
            if (!span.contains(column))
                continue;
            runsOver[i++] = source;
            textCrossesRight = textCrossesRight || span.contains(column + 1);
        }
    }

    // Fill, or grid lines on the right and bottom edges, the cell's own
    // last pixels; fills hide the grid lines around them.
    if (format.fill) {
        painter->fillRect(rect, toQColor(*format.fill));
    } else if (data.sheet().showGridLines) {
        painter->setPen(QColor::fromRgba(kGridLineColour));
        if (!textCrossesRight && !hasFill(data, row, after))
            painter->drawLine(rect.topRight(), rect.bottomRight());
        if (!hasFill(data, below, column))
            painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }

    cells.paintDiagonals(*painter, rect, format);

    // The cells a text aligns in: its own, or the selection it is centred across.
    const auto alignedRect = [&](const model::Cell &source) {
        const TextOverflow::Span aligned = overflow.alignedColumns(row, source);
        const int left = view ? view->columnViewportPosition(aligned.first) : rect.left();
        const int right =
            view ? view->columnViewportPosition(aligned.last) + view->columnWidth(aligned.last) : rect.right() + 1;
        return QRect(left, rect.top(), right - left, rect.height());
    };
    // The text's look, a link's where the cell has one.
    const auto textFormat = [&](const model::Cell &source, const model::CellFormat &own) {
        return hyperlinkAt(data.sheet().hyperlinks, row, source.column) ? asLink(own) : own;
    };
    if (hasValue) {
        cells.paintText(*painter, block ? rect : alignedRect(*cell), *cell, textFormat(*cell, format), rect,
                        data.sheet().runsOf(*cell));
    } else if (view) {
        for (const model::Cell *source : runsOver) {
            if (!source)
                continue;
            const QRect sourceRect = alignedRect(*source);
            cells.paintText(*painter, sourceRect, *source, textFormat(*source, data.sheet().formatOf(*source)), rect,
                            data.sheet().runsOf(*source));
        }
    }

    // Borders, centred on the edges: an edge lies in the middle of the last
    // pixel column (or row) of the cell before it, or, with no cell before
    // it, of the cell's own first.
    const QRectF edges(QPointF(rect.left() + (before < 0 ? 0.5 : -0.5), rect.top() + (above < 0 ? 0.5 : -0.5)),
                       QPointF(rect.right() + 0.5, rect.bottom() + 0.5));
    using Edge = CellPainter::Edge;
    const struct
    {
        Edge edge;
        const model::Border &own;
        int row;
        int column;
    } sides[] = {
        {Edge::Left, format.left, row, before},
        {Edge::Top, format.top, above, column},
        // A block's right and bottom edges are those of its cells there.
        {Edge::Right, block ? data.formatAt(row, lastColumn).right : format.right, row, after},
        {Edge::Bottom, block ? data.formatAt(lastRow, column).bottom : format.bottom, below, column},
    };
    for (const auto &side : sides) {
        const model::Border *facing = facingBorder(data, side.row, side.column, side.edge);
        cells.paintBorder(*painter, edges, side.edge,
                          facing ? CellPainter::strongerBorder(side.own, *facing) : side.own);
    }

    paintSelection(painter, option);
    painter->restore();
}

void SheetCellDelegate::paintSelection(QPainter *painter, const QStyleOptionViewItem &option)
{
    if (option.state & QStyle::State_Selected) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(kSelectionAlpha);
        painter->fillRect(option.rect, tint);
    }
}

// A cell past the sheet's last row or column: only grid lines.
void SheetCellDelegate::paintBeyondSheet(QPainter *painter, const QStyleOptionViewItem &option, bool gridLines)
{
    painter->save();
    if (gridLines) {
        painter->setPen(QColor::fromRgba(kGridLineColour));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    paintSelection(painter, option);
    painter->restore();
}

} // namespace quillary::components

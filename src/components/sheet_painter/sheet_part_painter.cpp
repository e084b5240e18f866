#include "components/sheet_painter/sheet_part_painter.h"

#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/sheet_drawings.h"
#include "components/sheet_painter/text_overflow.h"
#include "components/sheet_painter/text_pieces.h"
#include "model/cell_alignment.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace quillary::components {

namespace {

// The lines of a band that show, with the nearest shown lines outside it
// (-1 for none).
struct ShownLines
{
    std::vector<int> lines;
    int before = -1;
    int after = -1;
};

ShownLines shownLines(const PrintBand &band, int count, const std::function<bool(int)> &shows)
{
    ShownLines shown;
    for (int i = band.first; i <= band.last; ++i) {
        if (shows(i))
            shown.lines.push_back(i);
    }
    for (int i = band.first - 1; i >= 0 && shown.before < 0; --i) {
        if (shows(i))
            shown.before = i;
    }
    for (int i = band.last + 1; i < count && shown.after < 0; ++i) {
        if (shows(i))
            shown.after = i;
    }
    return shown;
}

// Paints one part of a page: a band of rows by a band of columns, in sheet
// points, with its top-left corner at a point of the paper, scaled.
class PartPainter
{
public:
    // `area`: the print area block the page shows, in sheet points; texts
    // are cut at its edges.
    PartPainter(const PrintPlan &plan, const PrintBand &rows, const PrintBand &columns, const QRectF &area,
                QPainter &painter)
        : m_plan(plan)
        , m_area(area)
        , m_data(*plan.data)
        , m_sheet(plan.data->sheet())
        , m_rowBand(rows)
        , m_columnBand(columns)
        , m_rows(shownLines(rows, m_data.rowCount(), [this](int r) { return m_data.rowShows(r); }))
        , m_columns(shownLines(columns, m_data.columnCount(), [this](int c) { return m_data.columnShows(c); }))
        , m_painter(painter)
        , m_cells(kPixel, *plan.meter)
        , m_pieces(kPixel, *plan.meter, plan.pieceLayouts.get())
        , m_overflow(m_data, *plan.meter)
    {}

    void paint(QPointF at)
    {
        const QRectF part(QPointF(m_columnBand.from, m_rowBand.from), QPointF(m_columnBand.to, m_rowBand.to));
        m_painter.save();
        m_painter.translate(at);
        m_painter.scale(m_plan.layout.scale, m_plan.layout.scale);
        m_painter.translate(-part.topLeft());
        // The paper in sheet points: hidden text is drawn on it, or the
        // page's text would leave it out.
        m_paper = m_painter.transform().inverted().mapRect(QRectF(QPointF(0, 0), m_plan.layout.paperSize));
        m_painter.setClipRect(part);
        findBlocks();
        findRuns();
        if (m_plan.gridLines)
            paintGridLines();
        paintFills();
        paintTexts(part);
        m_painter.setClipRect(part.adjusted(-kBorderRoom, -kBorderRoom, kBorderRoom, kBorderRoom));
        paintBorders();
        m_painter.setClipRect(part);
        paintPartDrawings(m_plan, m_painter, part);
        m_painter.restore();
    }

private:
    // Text that shows in a row: its cell and the columns it runs over.
    struct Run
    {
        int row;
        const model::Cell *cell;
        TextOverflow::Span span;
    };

    double xAt(int column) const { return m_plan.x[static_cast<size_t>(column)]; }
    double yAt(int row) const { return m_plan.y[static_cast<size_t>(row)]; }
    QRectF cellRect(int row, int column) const
    {
        return QRectF(QPointF(xAt(column), yAt(row)), QPointF(xAt(column + 1), yAt(row + 1)));
    }
    QRectF blockRect(const model::MergedRange &block) const
    {
        return QRectF(QPointF(xAt(block.firstColumn), yAt(block.firstRow)),
                      QPointF(xAt(block.lastColumn + 1), yAt(block.lastRow + 1)));
    }
    int firstColumn() const { return m_columnBand.first; }
    int lastColumn() const { return m_columnBand.last; }

    void findBlocks()
    {
        if (m_data.blocks().empty())
            return;
        std::unordered_set<const model::MergedRange *> seen;
        for (int r : m_rows.lines) {
            for (int c : m_columns.lines) {
                const model::MergedRange *block = m_data.blockAt(r, c);
                if (block && seen.insert(block).second)
                    m_blocks.push_back(block);
            }
        }
    }

    void addRun(size_t rowIndex, int row, const model::Cell *cell)
    {
        if (!cell || cell->column < 0 || cell->column >= m_data.columnCount() || !m_data.columnShows(cell->column)
            || m_data.blockAt(row, cell->column))
            return;
        const TextOverflow::Span span = m_overflow.spanOf(row, *cell);
        if (span.last >= firstColumn() && span.first <= lastColumn()) {
            m_runs.push_back({row, cell, span});
            if (span.first != span.last)
                m_spansByRow[rowIndex].push_back(span);
        }
    }

    // The texts of this part's rows, with those of cells beside it that
    // run into it.
    void findRuns()
    {
        m_spansByRow.resize(m_rows.lines.size());
        for (size_t i = 0; i < m_rows.lines.size(); ++i) {
            const int r = m_rows.lines[i];
            if (static_cast<size_t>(r) >= m_sheet.rows.size())
                continue;
            const auto &cells = m_sheet.rows[static_cast<size_t>(r)];
            auto it = std::lower_bound(cells.begin(), cells.end(), firstColumn(),
                                       [](const model::Cell &cell, int c) { return cell.column < c; });
            for (; it != cells.end() && it->column <= lastColumn(); ++it) {
                if (it->kind != model::ValueKind::Empty)
                    addRun(i, r, &*it);
            }
            addRun(i, r, m_overflow.valueBefore(r, firstColumn()));
            addRun(i, r, m_overflow.valueAfter(r, lastColumn()));
        }
    }

    // A text runs across the edge between two columns of a row.
    bool textCrosses(size_t rowIndex, int left, int right) const
    {
        const auto &spans = m_spansByRow[rowIndex];
        return std::any_of(spans.begin(), spans.end(),
                           [&](const TextOverflow::Span &span) { return span.contains(left) && span.contains(right); });
    }

    // Grid lines as long as they run: one line per row or column edge and
    // stretch, broken only by merged blocks and by texts that run over.
    void paintGridLines()
    {
        std::vector<QLineF> lines;
        const std::vector<int> &rows = m_rows.lines;
        const std::vector<int> &columns = m_columns.lines;
        // A stretch along an edge: extended while the next piece starts where
        // it ends, else drawn and started anew.
        struct Stretch
        {
            std::vector<QLineF> &lines;
            QPointF from;
            QPointF to;
            bool open = false;
            void add(QPointF a, QPointF b)
            {
                if (open && a == to) {
                    to = b;
                    return;
                }
                close();
                from = a;
                to = b;
                open = true;
            }
            void close()
            {
                if (open)
                    lines.emplace_back(from, to);
                open = false;
            }
        };
        const auto horizontal = [&](int r, double y) {
            Stretch stretch{lines, {}, {}};
            for (int c : columns) {
                if (m_data.blockAt(r, c))
                    stretch.close();
                else
                    stretch.add(QPointF(xAt(c), y), QPointF(xAt(c + 1), y));
            }
            stretch.close();
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i == 0)
                horizontal(rows[i], yAt(rows[i]));
            horizontal(rows[i], yAt(rows[i] + 1));
        }
        // The edge right of column `c` (left of it when `left`), down the rows.
        const auto vertical = [&](size_t j, bool left) {
            const int c = columns[j];
            const int other = left ? m_columns.before : (j + 1 < columns.size() ? columns[j + 1] : m_columns.after);
            const double x = left ? xAt(c) : xAt(c + 1);
            Stretch stretch{lines, {}, {}};
            for (size_t i = 0; i < rows.size(); ++i) {
                const int r = rows[i];
                const bool crossed = other >= 0 && (left ? textCrosses(i, other, c) : textCrosses(i, c, other));
                if (m_data.blockAt(r, c) || crossed)
                    stretch.close();
                else
                    stretch.add(QPointF(x, yAt(r)), QPointF(x, yAt(r + 1)));
            }
            stretch.close();
        };
        for (size_t j = 0; j < columns.size(); ++j) {
            if (j == 0)
                vertical(j, true);
            vertical(j, false);
        }
        for (const model::MergedRange *block : m_blocks) {
            const QRectF rect = blockRect(*block);
            lines.emplace_back(rect.topLeft(), rect.topRight());
            lines.emplace_back(rect.bottomLeft(), rect.bottomRight());
            lines.emplace_back(rect.topLeft(), rect.bottomLeft());
            lines.emplace_back(rect.topRight(), rect.bottomRight());
        }
        m_painter.save();
        m_painter.setPen(QPen(QColor::fromRgb(kGridLineColour), kGridLineWidth));
        m_painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        m_painter.restore();
    }

    // Fills, and the diagonal lines over them.
    void paintFills()
    {
        // A fill covers the grid lines around its cell, as on screen.
        const double cover = kGridLineWidth / 2;
        for (int r : m_rows.lines) {
            for (int c : m_columns.lines) {
                if (m_data.blockAt(r, c))
                    continue;
                const model::CellFormat &format = m_data.formatAt(r, c);
                const QRectF rect = cellRect(r, c);
                m_cells.paintFill(m_painter, rect.adjusted(-cover, -cover, cover, cover), format);
                m_cells.paintDiagonals(m_painter, rect, format);
            }
        }
        for (const model::MergedRange *block : m_blocks) {
            const model::CellFormat &format = m_data.formatAt(block->firstRow, block->firstColumn);
            const QRectF rect = blockRect(*block);
            m_cells.paintFill(m_painter, rect.adjusted(-cover, -cover, cover, cover), format);
            m_cells.paintDiagonals(m_painter, rect, format);
        }
    }

    // A text whose cells lie on this part is drawn whole; one that the
    // part's edge cuts, in pieces (each character on one page).
    void paintText(const QRectF &part, const QRectF &rect, const model::Cell &cell, const QRectF &cells)
    {
        const model::CellFormat &format = m_sheet.formatOf(cell);
        // Text that runs past the print area is cut at its edge; its
        // characters there count as lying at the edge, so that they reach
        // the page's text though hidden.
        const QRectF clip = cells.intersected(m_area);
        if (clip.isEmpty())
            return;
        if (part.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(clip) && !overflowsDown(clip, cell, format)
            && !runsOffPaper(rect, cell, format))
            m_cells.paintText(m_painter, rect, cell, format, clip, m_sheet.runsOf(cell));
        else
            m_pieces.paint(m_painter, rect, cell, format, clip, part, m_paper, m_sheet.runsOf(cell));
    }

    // A text on one line that reaches past the paper's side: drawn in
    // pieces, which keep its hidden ends on the paper.
    bool runsOffPaper(const QRectF &rect, const model::Cell &cell, const model::CellFormat &format) const
    {
        if (model::wrapsText(format) || format.rotation != 0 || format.shrinkToFit || cell.text.isEmpty()
            || format.horizontal == model::HorizontalAlignment::Fill
            || (cell.kind == model::ValueKind::Number
                && format.horizontal != model::HorizontalAlignment::CentreAcrossSelection))
            return false;
        const auto [from, to] = lineExtent(*m_plan.meter, cell, format, rect.left(), rect.right());
        return from < m_paper.left() || to > m_paper.right();
    }

    // A wrapping text that may need more lines than its cells hold: Qt's
    // drawText leaves out the lines below its rectangle altogether (not
    // only from sight, from the PDF's text as well), so it is drawn line by
    // line, the lines below hidden by the clip alone. A rough count of
    // lines from the text's width errs towards drawing line by line.
    bool overflowsDown(const QRectF &clip, const model::Cell &cell, const model::CellFormat &format) const
    {
        if (!model::wrapsText(format) || format.rotation != 0 || cell.text.isEmpty())
            return false;
        const TextWidthMeter::Face &face = m_plan.meter->face(format.font);
        const double width = std::max(clip.width() / kPixel - 2 * CellPainter::kHorizontalPadding, 1.0);
        const double lines = std::ceil(face.width(cell.text) / width) + cell.text.count(u'\n');
        return lines * face.height() * kPixel > clip.height() - 2 * CellPainter::kVerticalPadding * kPixel;
    }

    void paintTexts(const QRectF &part)
    {
        for (const Run &run : m_runs) {
            const int r = run.row;
            const QRectF clip(QPointF(xAt(run.span.first), yAt(r)), QPointF(xAt(run.span.last + 1), yAt(r + 1)));
            const TextOverflow::Span aligned = m_overflow.alignedColumns(r, *run.cell);
            paintText(part, QRectF(QPointF(xAt(aligned.first), yAt(r)), QPointF(xAt(aligned.last + 1), yAt(r + 1))),
                      *run.cell, clip);
        }
        // A merged block shows the value of its top-left cell over the whole block.
        for (const model::MergedRange *block : m_blocks) {
            const model::Cell *cell = m_sheet.cellAt(block->firstRow, block->firstColumn);
            if (cell && cell->kind != model::ValueKind::Empty)
                paintText(part, blockRect(*block), *cell, blockRect(*block));
        }
    }

    // Each edge once: a cell draws its right and bottom edges (and its left
    // and top at the part's edge), each the stronger of the two borders
    // that the cells beside the edge give it.
    void paintBorders()
    {
        using Edge = CellPainter::Edge;
        const std::vector<int> &rows = m_rows.lines;
        const std::vector<int> &columns = m_columns.lines;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            const int below = i + 1 < rows.size() ? rows[i + 1] : m_rows.after;
            for (size_t j = 0; j < columns.size(); ++j) {
                const int c = columns[j];
                const int right = j + 1 < columns.size() ? columns[j + 1] : m_columns.after;
                if (m_data.blockAt(r, c))
                    continue;
                const model::CellFormat &format = m_data.formatAt(r, c);
                const QRectF rect = cellRect(r, c);
                m_cells.paintBorder(m_painter, rect, Edge::Right,
                                    right < 0
                                        ? format.right
                                        : CellPainter::strongerBorder(format.right, m_data.formatAt(r, right).left));
                m_cells.paintBorder(m_painter, rect, Edge::Bottom,
                                    below < 0
                                        ? format.bottom
                                        : CellPainter::strongerBorder(format.bottom, m_data.formatAt(below, c).top));
                if (j == 0) {
                    const int left = m_columns.before;
                    m_cells.paintBorder(m_painter, rect, Edge::Left,
                                        left < 0
                                            ? format.left
                                            : CellPainter::strongerBorder(format.left, m_data.formatAt(r, left).right));
                }
                if (i == 0) {
                    const int above = m_rows.before;
                    m_cells.paintBorder(
                        m_painter, rect, Edge::Top,
                        above < 0 ? format.top
                                  : CellPainter::strongerBorder(format.top, m_data.formatAt(above, c).bottom));
                }
            }
        }
        // A block's outline: top and left from its top-left cell, right from
        // its top-right cell, bottom from its bottom-left cell.
        for (const model::MergedRange *block : m_blocks) {
            const QRectF rect = blockRect(*block);
            const model::CellFormat &topLeft = m_data.formatAt(block->firstRow, block->firstColumn);
            m_cells.paintBorder(m_painter, rect, Edge::Top, topLeft.top);
            m_cells.paintBorder(m_painter, rect, Edge::Left, topLeft.left);
            m_cells.paintBorder(m_painter, rect, Edge::Right,
                                m_data.formatAt(block->firstRow, block->lastColumn).right);
            m_cells.paintBorder(m_painter, rect, Edge::Bottom,
                                m_data.formatAt(block->lastRow, block->firstColumn).bottom);
        }
    }

    const PrintPlan &m_plan;
    QRectF m_area;
    QRectF m_paper; // sheet points
    const model::SheetView &m_data;
    const model::Sheet &m_sheet;
    PrintBand m_rowBand;
    PrintBand m_columnBand;
    ShownLines m_rows;
    ShownLines m_columns;
    QPainter &m_painter;
    CellPainter m_cells;
    TextPieces m_pieces;
    TextOverflow m_overflow;
    std::vector<const model::MergedRange *> m_blocks;
    std::vector<Run> m_runs;
    std::vector<std::vector<TextOverflow::Span>> m_spansByRow; // spans wider than one column, by shown row
};

} // namespace

void paintSheetPart(const PrintPlan &plan, const PrintBand &rows, const PrintBand &columns, const QRectF &area,
                    QPainter &painter, QPointF at)
{
    PartPainter(plan, rows, columns, area, painter).paint(at);
}

} // namespace quillary::components

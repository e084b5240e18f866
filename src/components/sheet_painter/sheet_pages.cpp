#include "components/sheet_painter/sheet_pages.h"

#include "components/print_layout/print_layout.h"
#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/cell_style.h"
#include "components/sheet_painter/page_header_painter.h"
#include "components/sheet_painter/text_overflow.h"
#include "components/sheet_painter/text_pieces.h"
#include "model/cell_alignment.h"
#include "model/error.h"
#include "model/units.h"
#include "painting/text_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_set>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

namespace {

// One pixel of a 96-DPI screen in points: the scale of borders and padding.
constexpr double kPixel = 0.75;
// Grid lines print light and thin, under everything else.
constexpr double kGridLineWidth = 0.5;
constexpr QRgb kGridLineColour = 0xFFC0C0C0;
// Row numbers and column letters sit in boxes of this colour.
constexpr QRgb kHeadingLineColour = 0xFF808080;
// Room around the printed cells for the outer half of their border lines.
constexpr double kBorderRoom = 2;
// Rounding slack when a text's cells are matched to a page.
constexpr double kSlack = 1e-6;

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

std::vector<int> sizesOf(int count, const std::function<int(int)> &size)
{
    std::vector<int> sizes(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        sizes[static_cast<size_t>(i)] = size(i);
    return sizes;
}

// "A" to "Z", "AA" ...: a column's letters.
QString columnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// How far a text on one line reaches across when laid out in the cell
// from `left` to `right`, by a rough width (its font, padding, indent and
// a pixel to spare), in sheet points.
std::pair<double, double> lineExtent(TextWidthMeter &meter, const model::Cell &cell, const model::CellFormat &format,
                                     double left, double right)
{
    const TextWidthMeter::Face &face = meter.face(format.font);
    const double width = (face.width(cell.text) + 1 + 2 * CellPainter::kHorizontalPadding
                          + std::clamp(format.indent, 0, 15) * face.indentWidth())
                         * kPixel;
    const Qt::Alignment alignment = model::horizontalAlignmentOf(cell.kind, format);
    double from = left;
    if (alignment & Qt::AlignRight)
        from = right - width;
    else if (alignment & Qt::AlignHCenter)
        from = (left + right - width) / 2;
    return {from, from + width};
}

// The sheet laid out for print, shared by all its pages.
struct PrintPlan
{
    std::shared_ptr<const model::SheetView> data;
    // Text widths for every page: pages are painted one after another on
    // the thread that paints them all, never at once.
    std::shared_ptr<TextWidthMeter> meter = std::make_shared<TextWidthMeter>();
    std::vector<double> x; // left edge of each column, and the right edge of the last (sheet points)
    std::vector<double> y; // top edge of each row, and the bottom edge of the last
    PrintLayout layout;
    bool gridLines = true;
    std::optional<PageHeaderPainter> header;
    std::optional<PageHeaderPainter> footer;
    model::HeaderContext fields; // all but the page number
    int firstPageNumber = 1;
};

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
        , m_pieces(kPixel, *plan.meter)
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
            paintText(part, cellRect(r, run.cell->column), *run.cell, clip);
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

// One page: its parts (title rows and columns where they repeat, the
// body), the row numbers and column letters where the sheet prints them,
// the header and the footer.
class PagePainter
{
public:
    PagePainter(const PrintPlan &plan, const PageRef &ref, int pageNumber, int pageCount)
        : m_plan(plan), m_ref(ref), m_pageNumber(pageNumber), m_pageCount(pageCount)
    {}

    void paint(QPainter &painter) const
    {
        const PrintLayout &layout = m_plan.layout;
        if (m_ref.area >= 0) {
            const PagePlacement page = layout.place(m_ref);
            const double scale = layout.scale;
            // Bands along each direction with where each starts on the paper.
            std::vector<std::pair<PrintBand, double>> across;
            std::vector<std::pair<PrintBand, double>> down;
            if (page.repeatsTitleColumns)
                across.emplace_back(*layout.titleColumns, page.bodyOrigin.x() - layout.titleColumns->length() * scale);
            across.emplace_back(page.columns, page.bodyOrigin.x());
            if (page.repeatsTitleRows)
                down.emplace_back(*layout.titleRows, page.bodyOrigin.y() - layout.titleRows->length() * scale);
            down.emplace_back(page.rows, page.bodyOrigin.y());
            const model::CellRange &cells = layout.areas[static_cast<size_t>(m_ref.area)].cells;
            const QRectF area(QPointF(m_plan.x[size_t(cells.firstColumn)], m_plan.y[size_t(cells.firstRow)]),
                              QPointF(m_plan.x[size_t(cells.lastColumn) + 1], m_plan.y[size_t(cells.lastRow) + 1]));
            for (const auto &[rows, top] : down) {
                for (const auto &[columns, left] : across) {
                    // Titles lie outside the area, maybe: they are cut at
                    // the area's edges across them only.
                    const QRectF cut(QPointF(area.left(), std::min(area.top(), rows.from)),
                                     QPointF(area.right(), std::max(area.bottom(), rows.to)));
                    const QRectF bounds =
                        cut.united(QRectF(QPointF(columns.from, cut.top()), QPointF(columns.to, cut.bottom())));
                    PartPainter(m_plan, rows, columns, bounds, painter).paint(QPointF(left, top));
                }
            }
            if (layout.headingsShown)
                paintHeadings(painter, page, across, down);
        }
        model::HeaderContext fields = m_plan.fields;
        fields.pageNumber = m_pageNumber;
        fields.pageCount = m_pageCount;
        if (m_plan.header)
            m_plan.header->paint(painter, layout.paperSize, layout.margins, fields);
        if (m_plan.footer)
            m_plan.footer->paint(painter, layout.paperSize, layout.margins, fields);
    }

private:
    // Column letters above the parts, row numbers left of them, each in a
    // box, in the sheet's default font.
    void paintHeadings(QPainter &painter, const PagePlacement &page,
                       const std::vector<std::pair<PrintBand, double>> &across,
                       const std::vector<std::pair<PrintBand, double>> &down) const
    {
        const PrintLayout &layout = m_plan.layout;
        const model::SheetView &data = *m_plan.data;
        const double scale = layout.scale;
        const double width = layout.rowHeadingWidth;
        const double height = layout.columnHeadingHeight;
        painter.save();
        painter.setFont(toQFont(data.sheet().defaultFont));
        const QPen box(QColor::fromRgb(kHeadingLineColour), kGridLineWidth);
        auto label = [&](const QRectF &rect, const QString &text) {
            painter.setPen(box);
            painter.drawRect(rect);
            painter.setPen(Qt::black);
            painting::drawText(painter, rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        };
        for (const auto &[columns, left] : across) {
            painter.save();
            painter.translate(left, page.origin.y());
            painter.scale(scale, scale);
            painter.translate(-columns.from, 0);
            painter.setClipRect(QRectF(columns.from, 0, columns.length(), height));
            for (int c = columns.first; c <= columns.last; ++c) {
                if (data.columnShows(c))
                    label(QRectF(QPointF(m_plan.x[size_t(c)], 0), QPointF(m_plan.x[size_t(c) + 1], height)),
                          columnLetters(c));
            }
            painter.restore();
        }
        for (const auto &[rows, top] : down) {
            painter.save();
            painter.translate(page.origin.x(), top);
            painter.scale(scale, scale);
            painter.translate(0, -rows.from);
            painter.setClipRect(QRectF(0, rows.from, width, rows.length()));
            for (int r = rows.first; r <= rows.last; ++r) {
                if (data.rowShows(r))
                    label(QRectF(QPointF(0, m_plan.y[size_t(r)]), QPointF(width, m_plan.y[size_t(r) + 1])),
                          QString::number(r + 1));
            }
            painter.restore();
        }
        painter.restore();
    }

    const PrintPlan &m_plan;
    PageRef m_ref; // area -1: a page with no cells
    int m_pageNumber;
    int m_pageCount;
};

bool inks(const model::CellFormat &format)
{
    return format.fill || format.left.line != model::BorderLine::None || format.right.line != model::BorderLine::None
           || format.top.line != model::BorderLine::None || format.bottom.line != model::BorderLine::None;
}

// For each line of a print block, the first and last of the block's bands
// that show part of it (-1 for a hidden line, in none).
struct LineBands
{
    int firstLine = 0;
    std::vector<int> from;
    std::vector<int> to;

    LineBands(const std::vector<PrintBand> &bands, int first, int last)
        : firstLine(first), from(static_cast<size_t>(last - first + 1), -1), to(from)
    {
        for (size_t b = 0; b < bands.size(); ++b) {
            for (int line = bands[b].first; line <= bands[b].last; ++line) {
                const size_t at = static_cast<size_t>(line - first);
                if (from[at] < 0)
                    from[at] = static_cast<int>(b);
                to[at] = static_cast<int>(b);
            }
        }
    }
    // The bands of lines `first` to `last` (clipped to the block): {-1, -1} for none.
    std::pair<int, int> bandsOf(int first, int last) const
    {
        std::pair<int, int> result{-1, -1};
        first = std::max(first, firstLine);
        last = std::min(last, firstLine + static_cast<int>(from.size()) - 1);
        for (int line = first; line <= last; ++line) {
            const size_t at = static_cast<size_t>(line - firstLine);
            if (from[at] < 0)
                continue;
            if (result.first < 0)
                result.first = from[at];
            result.second = to[at];
        }
        return result;
    }
};

// The pages that have something to print, as spreadsheets print no blank
// pages: a page counts when a shown cell on it has a value, a fill or a
// border, or a merged block with content or text running over from a
// neighbour reaches onto it. Gathered in O(cells) from the cells that
// exist, so a sheet of 65,536 by 256 with two values prints on two pages.
class PagesWithContent
{
public:
    explicit PagesWithContent(const PrintPlan &plan) : m_plan(plan), m_data(*plan.data)
    {
        TextOverflow overflow(m_data, *plan.meter);
        const auto &areas = plan.layout.areas;
        for (size_t a = 0; a < areas.size(); ++a) {
            m_area = static_cast<quint64>(a);
            m_areaBands = &areas[a];
            const LineBands rows(areas[a].rows, areas[a].cells.firstRow, areas[a].cells.lastRow);
            const LineBands columns(areas[a].columns, areas[a].cells.firstColumn, areas[a].cells.lastColumn);
            addCells(overflow, rows, columns);
            addRowAndColumnFormats(rows, columns);
            addBlocks(rows, columns);
        }
        compact();
    }

    std::vector<PageRef> pages() const
    {
        std::vector<PageRef> pages;
        pages.reserve(m_pages.size());
        for (quint64 key : m_pages)
            pages.push_back(
                {static_cast<int>(key >> 32), static_cast<int>(key & 0xFFFF), static_cast<int>((key >> 16) & 0xFFFF)});
        m_plan.layout.sortPages(pages);
        return pages;
    }

private:
    void mark(int rowBand, int columnBand)
    {
        if (rowBand < 0 || columnBand < 0)
            return;
        const quint64 key = m_area << 32 | static_cast<quint64>(columnBand) << 16 | static_cast<quint64>(rowBand);
        if (!m_pages.empty() && m_pages.back() == key)
            return;
        m_pages.push_back(key);
        if (m_pages.size() > m_compactAt) {
            compact();
            m_compactAt = std::max(m_compactAt, 2 * m_pages.size());
        }
    }
    void mark(std::pair<int, int> rowBands, std::pair<int, int> columnBands)
    {
        if (rowBands.first < 0 || columnBands.first < 0)
            return;
        const qint64 count =
            qint64(rowBands.second - rowBands.first + 1) * (columnBands.second - columnBands.first + 1);
        if (count > kMaxSheetPages)
            throw Error(ErrorCode::Overflow, {},
                        QStringLiteral("The sheet would print on more than %1 pages.").arg(kMaxSheetPages));
        for (int c = columnBands.first; c <= columnBands.second; ++c) {
            for (int r = rowBands.first; r <= rowBands.second; ++r)
                mark(r, c);
        }
    }

    // Sorted without repeats; more than kMaxSheetPages is an error.
    void compact()
    {
        std::sort(m_pages.begin(), m_pages.end());
        m_pages.erase(std::unique(m_pages.begin(), m_pages.end()), m_pages.end());
        if (m_pages.size() > static_cast<size_t>(kMaxSheetPages))
            throw Error(ErrorCode::Overflow, {},
                        QStringLiteral("The sheet would print on more than %1 pages.").arg(kMaxSheetPages));
    }

    // The column bands that a cell's text shows on, where its column is
    // wider than a page: only those its text reaches.
    std::pair<int, int> textBands(const LineBands &columns, const model::Cell &cell)
    {
        const std::pair<int, int> all = columns.bandsOf(cell.column, cell.column);
        if (all.first == all.second || cell.text.isEmpty())
            return all;
        const model::CellFormat &format = m_data.sheet().formatOf(cell);
        if (format.rotation != 0 || model::wrapsText(format))
            return all;
        const auto [from, to] =
            lineExtent(*m_plan.meter, cell, format, m_plan.x[size_t(cell.column)], m_plan.x[size_t(cell.column) + 1]);
        std::pair<int, int> result{-1, -1};
        for (int b = all.first; b <= all.second; ++b) {
            const PrintBand &band = m_areaBands->columns[static_cast<size_t>(b)];
            if (band.to > from && band.from < to) {
                if (result.first < 0)
                    result.first = b;
                result.second = b;
            }
        }
        return result.first < 0 ? all : result;
    }

    void addCells(TextOverflow &overflow, const LineBands &rows, const LineBands &columns)
    {
        const model::Sheet &sheet = m_data.sheet();
        const model::CellRange &area = m_areaBands->cells;
        const int lastRow = std::min({static_cast<int>(sheet.rows.size()) - 1, m_data.rowCount() - 1, area.lastRow});
        for (int r = area.firstRow; r <= lastRow; ++r) {
            if (!m_data.rowShows(r))
                continue;
            const std::pair<int, int> rowBands = rows.bandsOf(r, r);
            const auto &cells = sheet.rows[static_cast<size_t>(r)];
            auto it = std::lower_bound(cells.begin(), cells.end(), area.firstColumn,
                                       [](const model::Cell &cell, int c) { return cell.column < c; });
            for (; it != cells.end() && it->column <= area.lastColumn; ++it) {
                const model::Cell &cell = *it;
                if (cell.column < 0 || cell.column >= m_data.columnCount() || !m_data.columnShows(cell.column))
                    continue;
                const bool hasValue = cell.kind != model::ValueKind::Empty;
                if (inks(sheet.formatOf(cell)))
                    mark(rowBands, columns.bandsOf(cell.column, cell.column));
                else if (hasValue)
                    mark(rowBands, textBands(columns, cell));
                // Text runs over only into an empty neighbour: measure only then.
                const size_t i = static_cast<size_t>(it - cells.begin());
                const auto valueAt = [&](size_t j, int column) {
                    return j < cells.size() && cells[j].column == column && cells[j].kind != model::ValueKind::Empty;
                };
                const bool leftBlocked = cell.column == 0 || (i > 0 && valueAt(i - 1, cell.column - 1));
                const bool rightBlocked = cell.column + 1 == m_data.columnCount() || valueAt(i + 1, cell.column + 1);
                if (cell.kind != model::ValueKind::Text || (leftBlocked && rightBlocked))
                    continue;
                const TextOverflow::Span span = overflow.spanOf(r, cell);
                if (span.first != span.last)
                    mark(rowBands, columns.bandsOf(span.first, span.last));
            }
        }
    }

    // Cells without a record take their row's or column's format.
    void addRowAndColumnFormats(const LineBands &rows, const LineBands &columns)
    {
        const model::Sheet &sheet = m_data.sheet();
        const model::CellRange &area = m_areaBands->cells;
        const auto inkingFormat = [&](const std::vector<std::optional<quint32>> &formats, int at) {
            if (static_cast<size_t>(at) >= formats.size() || !formats[static_cast<size_t>(at)])
                return false;
            const quint32 index = *formats[static_cast<size_t>(at)];
            return index < sheet.formats.size() && inks(sheet.formats[index]);
        };
        const std::pair<int, int> allColumns = columns.bandsOf(area.firstColumn, area.lastColumn);
        const std::pair<int, int> allRows = rows.bandsOf(area.firstRow, area.lastRow);
        int lastRowBand = -1;
        for (int r = area.firstRow; r <= area.lastRow && static_cast<size_t>(r) < sheet.rowFormats.size(); ++r) {
            const std::pair<int, int> bands = rows.bandsOf(r, r);
            if (!m_data.rowShows(r) || bands.first == lastRowBand || !inkingFormat(sheet.rowFormats, r))
                continue;
            lastRowBand = bands.first;
            mark(bands, allColumns);
        }
        int lastColumnBand = -1;
        for (int c = area.firstColumn; c <= area.lastColumn && static_cast<size_t>(c) < sheet.columnFormats.size();
             ++c) {
            const std::pair<int, int> bands = columns.bandsOf(c, c);
            if (!m_data.columnShows(c) || bands.first == lastColumnBand || !inkingFormat(sheet.columnFormats, c))
                continue;
            lastColumnBand = bands.first;
            mark(allRows, bands);
        }
    }

    void addBlocks(const LineBands &rows, const LineBands &columns)
    {
        for (const model::MergedRange &block : m_data.blocks()) {
            const model::Cell *cell = m_data.sheet().cellAt(block.firstRow, block.firstColumn);
            const bool content = (cell && cell->kind != model::ValueKind::Empty)
                                 || inks(m_data.formatAt(block.firstRow, block.firstColumn, cell));
            if (content)
                mark(rows.bandsOf(block.firstRow, block.lastRow), columns.bandsOf(block.firstColumn, block.lastColumn));
        }
    }

    const PrintPlan &m_plan;
    const model::SheetView &m_data;
    quint64 m_area = 0;
    const PrintAreaBands *m_areaBands = nullptr;
    std::vector<quint64> m_pages; // area << 32 | column band << 16 | row band
    size_t m_compactAt = 4 * static_cast<size_t>(kMaxSheetPages);
};

// The sheet's sizes for the print layout, with the headings' strips: row
// numbers as wide as the last row's number, column letters a row high.
PrintSheet printSheetOf(const model::SheetView &data, TextWidthMeter &meter)
{
    PrintSheet sheet;
    sheet.columnWidthsTwips = sizesOf(data.columnCount(), [&](int c) { return data.columnWidthTwips(c); });
    sheet.rowHeightsTwips = sizesOf(data.rowCount(), [&](int r) { return data.rowHeightTwips(r); });
    sheet.columnHidden.resize(sheet.columnWidthsTwips.size());
    for (int c = 0; c < data.columnCount(); ++c)
        sheet.columnHidden[size_t(c)] = !data.columnShows(c);
    sheet.rowHidden.resize(sheet.rowHeightsTwips.size());
    for (int r = 0; r < data.rowCount(); ++r)
        sheet.rowHidden[size_t(r)] = !data.rowShows(r);
    const QString widest(QString::number(std::max(data.rowCount(), 1)).size(), u'0');
    sheet.rowHeadingWidth =
        (meter.face(data.sheet().defaultFont).width(widest) + 4 * CellPainter::kHorizontalPadding) * kPixel;
    sheet.columnHeadingHeight = model::twipsToPoints(model::SheetView::kDefaultRowHeightTwips);
    return sheet;
}

// How many columns past the last in use the left-aligned texts that run
// over to the right reach, up to the format's last column: a sheet printed whole (no
// print area) prints them, as spreadsheets do.
int overflowColumns(const model::SheetView &data, TextWidthMeter &meter, double columnWidth)
{
    const model::Sheet &sheet = data.sheet();
    const int limit = sheet.columnLimit > 0 ? std::min(sheet.columnLimit, model::SheetView::kMaxColumns)
                                            : model::SheetView::kMaxColumns;
    const int room = limit - data.columnCount();
    if (room <= 0 || columnWidth <= 0)
        return 0;
    std::vector<double> x(static_cast<size_t>(data.columnCount()) + 1, 0);
    for (int c = 0; c < data.columnCount(); ++c)
        x[size_t(c) + 1] = x[size_t(c)] + (data.columnShows(c) ? model::twipsToPoints(data.columnWidthTwips(c)) : 0);
    const double end = x.back();
    double reach = end;
    const int rowCount = std::min(static_cast<int>(sheet.rows.size()), data.rowCount());
    for (int r = 0; r < rowCount; ++r) {
        const auto &cells = sheet.rows[static_cast<size_t>(r)];
        // Only the last value of a row can run past the last column.
        const auto last = std::find_if(cells.rbegin(), cells.rend(),
                                       [](const model::Cell &cell) { return cell.kind != model::ValueKind::Empty; });
        if (last == cells.rend() || !data.rowShows(r))
            continue;
        const model::Cell &cell = *last;
        if (cell.column < 0 || cell.column >= data.columnCount() || !data.columnShows(cell.column))
            continue;
        const model::CellFormat &format = sheet.formatOf(cell);
        // Centred and right-aligned texts print only as far as the sheet goes.
        if (!TextOverflow::canRunOver(cell, format)
            || !(model::horizontalAlignmentOf(cell.kind, format) & Qt::AlignLeft))
            continue;
        reach =
            std::max(reach, lineExtent(meter, cell, format, x[size_t(cell.column)], x[size_t(cell.column) + 1]).second);
    }
    if (reach <= end + kSlack)
        return 0;
    return static_cast<int>(std::min<double>(room, std::ceil((reach - end) / columnWidth)));
}

// The sheet to print: with the columns past the last in use that texts run
// over to where the whole sheet prints.
std::shared_ptr<const model::SheetView> withOverflowColumns(std::shared_ptr<const model::SheetView> data,
                                                            TextWidthMeter &meter)
{
    const model::Sheet &sheet = data->sheet();
    if (!sheet.pageSetup.printArea.empty())
        return data;
    const int width = sheet.defaultColumnWidthTwips > 0
                          ? std::min(sheet.defaultColumnWidthTwips, model::SheetView::kMaxColumnWidthTwips)
                          : model::SheetView::kDefaultColumnWidthTwips;
    const int extra = overflowColumns(*data, meter, model::twipsToPoints(width));
    if (extra == 0)
        return data;
    model::Sheet wider = sheet;
    wider.columnCount += extra;
    wider.columnWidthsTwips.resize(static_cast<size_t>(wider.columnCount), width);
    wider.columnHidden.resize(static_cast<size_t>(wider.columnCount), false);
    return model::SheetView::build(std::move(wider));
}

} // namespace

std::vector<model::Page> layOutSheetPages(std::shared_ptr<const model::SheetView> data,
                                          const model::PageLayout &defaults, const SheetPrintInfo &info)
{
    auto plan = std::make_shared<PrintPlan>();
    data = withOverflowColumns(std::move(data), *plan->meter);
    const model::Sheet &sheet = data->sheet();
    const model::PageSetup &setup = sheet.pageSetup;

    PrintDefaults printDefaults;
    printDefaults.paper = {qRound(defaults.paperSize.width() * 20), qRound(defaults.paperSize.height() * 20)};
    printDefaults.margins = defaults.margins;
    plan->layout = layOutPrint(printSheetOf(*data, *plan->meter), setup, printDefaults);
    const auto edges = [](int count, const std::function<double(int)> &size) {
        std::vector<double> result(static_cast<size_t>(std::max(count, 0)) + 1, 0);
        for (int i = 0; i < count; ++i)
            result[static_cast<size_t>(i) + 1] = result[static_cast<size_t>(i)] + size(i);
        return result;
    };
    plan->x = edges(data->columnCount(), [&](int c) {
        return data->columnShows(c) ? model::twipsToPoints(data->columnWidthTwips(c)) : 0.0;
    });
    plan->y = edges(data->rowCount(),
                    [&](int r) { return data->rowShows(r) ? model::twipsToPoints(data->rowHeightTwips(r)) : 0.0; });
    // Sheets whose workbook says nothing of printed grid lines keep the
    // grid lines they show.
    plan->gridLines = setup.printGridLines.value_or(sheet.showGridLines);
    const model::HeaderFooter header = model::parseHeaderFooter(setup.header);
    const model::HeaderFooter footer = model::parseHeaderFooter(setup.footer);
    if (!header.isEmpty())
        plan->header.emplace(header, PageHeaderPainter::Place::Header, plan->layout.headerMargin, sheet.defaultFont,
                             plan->layout.scale);
    if (!footer.isEmpty())
        plan->footer.emplace(footer, PageHeaderPainter::Place::Footer, plan->layout.footerMargin, sheet.defaultFont,
                             plan->layout.scale);
    plan->firstPageNumber = setup.firstPageNumber.value_or(1);
    plan->fields.printed = info.printed.isValid() ? info.printed : QDateTime::currentDateTime();
    plan->fields.sheetName = sheet.name;
    if (!info.filePath.isEmpty()) {
        const QFileInfo file(info.filePath);
        plan->fields.fileName = file.fileName();
        plan->fields.folder = QDir::toNativeSeparators(file.absolutePath() + u'/');
    }
    plan->data = std::move(data);

    std::vector<PageRef> printed = PagesWithContent(*plan).pages();
    if (printed.empty())
        printed.push_back(plan->layout.areas.empty() ? PageRef{-1, 0, 0} : PageRef{0, 0, 0});

    std::shared_ptr<const PrintPlan> shared = std::move(plan);
    const model::PageLayout paper{shared->layout.paperSize, shared->layout.margins};
    const int count = static_cast<int>(printed.size());
    std::vector<model::Page> pages;
    pages.reserve(printed.size());
    for (int i = 0; i < count; ++i) {
        const PageRef ref = printed[static_cast<size_t>(i)];
        const int number = shared->firstPageNumber + i;
        pages.push_back(model::Page{paper,
                                    [shared, ref, number, count](QPainter &painter) {
                                        PagePainter(*shared, ref, number, count).paint(painter);
                                    },
                                    {},
                                    {}});
    }
    return pages;
}

} // namespace quillary::components

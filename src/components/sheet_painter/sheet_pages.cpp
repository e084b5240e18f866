#include "components/sheet_painter/sheet_pages.h"

#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/text_overflow.h"
#include "model/error.h"
#include "model/units.h"

#include <QPainter>

#include <algorithm>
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
// Room around the printed cells for the outer half of their border lines.
constexpr double kBorderRoom = 2;
// Rounding slack when a band of rows or columns is matched to the paper.
constexpr double kSlack = 1e-6;

// Rows (or columns) printed on one page: the visible ones from `first` to
// `last`, with the visible neighbours outside (-1 for none).
struct Band
{
    int first;
    int last;
    int before;
    int after;
};

// The sheet's geometry in points, shared by all its pages.
struct PrintPlan
{
    std::shared_ptr<const model::SheetView> data;
    // Text widths for every page: pages are painted one after another on
    // the thread that paints them all, never at once.
    std::shared_ptr<TextWidthMeter> meter = std::make_shared<TextWidthMeter>();
    std::vector<double> x; // left edge of each column, and the right edge of the last
    std::vector<double> y; // top edge of each row, and the bottom edge of the last
    QPointF origin;        // the printable area's top-left on the paper
    QSizeF room;           // the printable area's size
};

std::vector<double> edgesOf(int count, const std::function<double(int)> &size)
{
    std::vector<double> edges(static_cast<size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i)
        edges[static_cast<size_t>(i) + 1] = edges[static_cast<size_t>(i)] + size(i);
    return edges;
}

// Consecutive visible lines that fit `room`; at least one line per band, so
// a line larger than the room gets a band of its own.
std::vector<Band> bandsOf(const std::vector<int> &visible, const std::vector<double> &edges, double room)
{
    std::vector<Band> bands;
    size_t i = 0;
    while (i < visible.size()) {
        size_t j = i;
        const double start = edges[static_cast<size_t>(visible[i])];
        while (j + 1 < visible.size() && edges[static_cast<size_t>(visible[j + 1]) + 1] - start <= room + kSlack)
            ++j;
        bands.push_back(
            {visible[i], visible[j], i > 0 ? visible[i - 1] : -1, j + 1 < visible.size() ? visible[j + 1] : -1});
        i = j + 1;
    }
    return bands;
}

class PagePainter
{
public:
    PagePainter(const PrintPlan &plan, const Band &rows, const Band &columns, QPainter &painter)
        : m_plan(plan)
        , m_data(*plan.data)
        , m_sheet(plan.data->sheet())
        , m_rows(rows)
        , m_columns(columns)
        , m_painter(painter)
        , m_cells(kPixel, *plan.meter)
        , m_overflow(m_data, *plan.meter)
    {
        for (int r = rows.first; r <= rows.last; ++r) {
            if (m_data.rowShows(r))
                m_visibleRows.push_back(r);
        }
        for (int c = columns.first; c <= columns.last; ++c) {
            if (m_data.columnShows(c))
                m_visibleColumns.push_back(c);
        }
    }

    void paint()
    {
        const QRectF area(QPointF(xAt(m_columns.first), yAt(m_rows.first)),
                          QPointF(xAt(m_columns.last + 1), yAt(m_rows.last + 1)));
        // A column or row larger than the paper is cut at the paper's edge.
        const QRectF shown(area.topLeft(), QSizeF(std::min(area.width(), m_plan.room.width()),
                                                  std::min(area.height(), m_plan.room.height())));
        m_painter.save();
        m_painter.translate(m_plan.origin - area.topLeft());
        m_painter.setClipRect(shown);
        findBlocks();
        findRuns();
        if (m_sheet.showGridLines)
            paintGridLines();
        paintFills();
        paintTexts();
        m_painter.setClipRect(shown.adjusted(-kBorderRoom, -kBorderRoom, kBorderRoom, kBorderRoom));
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

    void findBlocks()
    {
        if (m_data.blocks().empty())
            return;
        std::unordered_set<const model::MergedRange *> seen;
        for (int r : m_visibleRows) {
            for (int c : m_visibleColumns) {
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
        if (span.last >= m_columns.first && span.first <= m_columns.last) {
            m_runs.push_back({row, cell, span});
            if (span.first != span.last)
                m_spansByRow[rowIndex].push_back(span);
        }
    }

    // The texts of this page's rows, with those of cells beside the page
    // that run into it.
    void findRuns()
    {
        m_spansByRow.resize(m_visibleRows.size());
        for (size_t i = 0; i < m_visibleRows.size(); ++i) {
            const int r = m_visibleRows[i];
            if (static_cast<size_t>(r) >= m_sheet.rows.size())
                continue;
            const auto &cells = m_sheet.rows[static_cast<size_t>(r)];
            auto it = std::lower_bound(cells.begin(), cells.end(), m_columns.first,
                                       [](const model::Cell &cell, int c) { return cell.column < c; });
            for (; it != cells.end() && it->column <= m_columns.last; ++it) {
                if (it->kind != model::ValueKind::Empty)
                    addRun(i, r, &*it);
            }
            addRun(i, r, m_overflow.valueBefore(r, m_columns.first));
            addRun(i, r, m_overflow.valueAfter(r, m_columns.last));
        }
    }

    // A text runs across the edge between two columns of a row.
    bool textCrosses(size_t rowIndex, int left, int right) const
    {
        const auto &spans = m_spansByRow[rowIndex];
        return std::any_of(spans.begin(), spans.end(),
                           [&](const TextOverflow::Span &span) { return span.contains(left) && span.contains(right); });
    }

    void paintGridLines()
    {
        std::vector<QLineF> lines;
        for (size_t i = 0; i < m_visibleRows.size(); ++i) {
            const int r = m_visibleRows[i];
            for (size_t j = 0; j < m_visibleColumns.size(); ++j) {
                const int c = m_visibleColumns[j];
                if (m_data.blockAt(r, c))
                    continue;
                const QRectF rect = cellRect(r, c);
                lines.emplace_back(rect.bottomLeft(), rect.bottomRight());
                if (i == 0)
                    lines.emplace_back(rect.topLeft(), rect.topRight());
                const int next = j + 1 < m_visibleColumns.size() ? m_visibleColumns[j + 1] : m_columns.after;
                if (next < 0 || !textCrosses(i, c, next))
                    lines.emplace_back(rect.topRight(), rect.bottomRight());
                if (j == 0 && (m_columns.before < 0 || !textCrosses(i, m_columns.before, c)))
                    lines.emplace_back(rect.topLeft(), rect.bottomLeft());
            }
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
        for (int r : m_visibleRows) {
            for (int c : m_visibleColumns) {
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

    void paintTexts()
    {
        for (const Run &run : m_runs) {
            const int r = run.row;
            const QRectF clip(QPointF(xAt(run.span.first), yAt(r)), QPointF(xAt(run.span.last + 1), yAt(r + 1)));
            m_cells.paintText(m_painter, cellRect(r, run.cell->column), *run.cell, m_sheet.formatOf(*run.cell), clip,
                              m_sheet.runsOf(*run.cell));
        }
        // A merged block shows the value of its top-left cell over the whole block.
        for (const model::MergedRange *block : m_blocks) {
            const model::Cell *cell = m_sheet.cellAt(block->firstRow, block->firstColumn);
            if (cell && cell->kind != model::ValueKind::Empty)
                m_cells.paintText(m_painter, blockRect(*block), *cell, m_sheet.formatOf(*cell), {},
                                  m_sheet.runsOf(*cell));
        }
    }

    // Each edge once: a cell draws its right and bottom edges (and its left
    // and top at the page's edge), each the stronger of the two borders
    // that the cells beside the edge give it.
    void paintBorders()
    {
        using Edge = CellPainter::Edge;
        for (size_t i = 0; i < m_visibleRows.size(); ++i) {
            const int r = m_visibleRows[i];
            const int below = i + 1 < m_visibleRows.size() ? m_visibleRows[i + 1] : m_rows.after;
            for (size_t j = 0; j < m_visibleColumns.size(); ++j) {
                const int c = m_visibleColumns[j];
                const int right = j + 1 < m_visibleColumns.size() ? m_visibleColumns[j + 1] : m_columns.after;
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
    const model::SheetView &m_data;
    const model::Sheet &m_sheet;
    Band m_rows;
    Band m_columns;
    QPainter &m_painter;
    CellPainter m_cells;
    TextOverflow m_overflow;
    std::vector<int> m_visibleRows;
    std::vector<int> m_visibleColumns;
    std::vector<const model::MergedRange *> m_blocks;
    std::vector<Run> m_runs;
    std::vector<std::vector<TextOverflow::Span>> m_spansByRow; // spans wider than one column, by visible row
};

// Which line of the sheet lies in which band: hidden lines between two
// bands count with the later one, those before the first with the first
// and those after the last with the last.
std::vector<int> bandIndexes(int count, const std::vector<Band> &bands)
{
    std::vector<int> of(static_cast<size_t>(count), 0);
    size_t band = 0;
    for (int i = 0; i < count; ++i) {
        while (band + 1 < bands.size() && i > bands[band].last)
            ++band;
        of[static_cast<size_t>(i)] = static_cast<int>(band);
    }
    return of;
}

bool inks(const model::CellFormat &format)
{
    return format.fill || format.left.line != model::BorderLine::None || format.right.line != model::BorderLine::None
           || format.top.line != model::BorderLine::None || format.bottom.line != model::BorderLine::None;
}

// The pages that have something to print, as spreadsheets print no blank
// pages: a page counts when a shown cell on it has a value, a fill or a
// border, or a merged block with content or text running over from a
// neighbour reaches onto it. Gathered in O(cells) from the cells that
// exist, so a sheet of 65,536 by 256 with two values prints on two pages.
class PagesWithContent
{
public:
    PagesWithContent(const PrintPlan &plan, const std::vector<Band> &rowBands, const std::vector<Band> &columnBands)
        : m_data(*plan.data)
        , m_rowBands(rowBands.size())
        , m_columnBands(columnBands.size())
        , m_rowBand(bandIndexes(m_data.rowCount(), rowBands))
        , m_columnBand(bandIndexes(m_data.columnCount(), columnBands))
    {
        TextOverflow overflow(m_data, *plan.meter);
        addCells(overflow);
        addRowAndColumnFormats();
        addBlocks(plan);
        compact();
        if (m_pages.empty())
            m_pages.push_back(0);
    }

    // Column band, row band of each page, in print order: down, then across.
    std::vector<std::pair<int, int>> pages() const
    {
        std::vector<std::pair<int, int>> pages;
        pages.reserve(m_pages.size());
        for (quint64 key : m_pages)
            pages.emplace_back(static_cast<int>(key >> 32), static_cast<int>(key & 0xFFFFFFFFu));
        return pages;
    }

private:
    int rowBandOf(int row) const { return m_rowBand[static_cast<size_t>(row)]; }
    int columnBandOf(int column) const { return m_columnBand[static_cast<size_t>(column)]; }

    void mark(int rowBand, int columnBand)
    {
        const quint64 key = static_cast<quint64>(columnBand) << 32 | static_cast<quint32>(rowBand);
        if (!m_pages.empty() && m_pages.back() == key)
            return;
        m_pages.push_back(key);
        if (m_pages.size() > m_compactAt) {
            compact();
            m_compactAt = std::max(m_compactAt, 2 * m_pages.size());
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

    void addCells(TextOverflow &overflow)
    {
        const model::Sheet &sheet = m_data.sheet();
        const int rows = std::min(static_cast<int>(sheet.rows.size()), m_data.rowCount());
        for (int r = 0; r < rows; ++r) {
            if (!m_data.rowShows(r))
                continue;
            const int rowBand = rowBandOf(r);
            const auto &cells = sheet.rows[static_cast<size_t>(r)];
            for (size_t i = 0; i < cells.size(); ++i) {
                const model::Cell &cell = cells[i];
                if (cell.column < 0 || cell.column >= m_data.columnCount() || !m_data.columnShows(cell.column))
                    continue;
                const bool hasValue = cell.kind != model::ValueKind::Empty;
                if (hasValue || inks(sheet.formatOf(cell)))
                    mark(rowBand, columnBandOf(cell.column));
                // Text runs over only into an empty neighbour: measure only then.
                const auto valueAt = [&](size_t j, int column) {
                    return j < cells.size() && cells[j].column == column && cells[j].kind != model::ValueKind::Empty;
                };
                const bool leftBlocked = cell.column == 0 || (i > 0 && valueAt(i - 1, cell.column - 1));
                const bool rightBlocked = cell.column + 1 == m_data.columnCount() || valueAt(i + 1, cell.column + 1);
                if (cell.kind != model::ValueKind::Text || (leftBlocked && rightBlocked))
                    continue;
                const TextOverflow::Span span = overflow.spanOf(r, cell);
                for (int c = span.first; c <= span.last; ++c) {
                    if (m_data.columnShows(c))
                        mark(rowBand, columnBandOf(c));
                }
            }
        }
    }

    // Cells without a record take their row's or column's format.
    void addRowAndColumnFormats()
    {
        const model::Sheet &sheet = m_data.sheet();
        const auto inkingFormat = [&](const std::vector<std::optional<quint32>> &formats, int at) {
            if (static_cast<size_t>(at) >= formats.size() || !formats[static_cast<size_t>(at)])
                return false;
            const quint32 index = *formats[static_cast<size_t>(at)];
            return index < sheet.formats.size() && inks(sheet.formats[index]);
        };
        int lastRowBand = -1;
        for (int r = 0; r < m_data.rowCount() && static_cast<size_t>(r) < sheet.rowFormats.size(); ++r) {
            if (!m_data.rowShows(r) || rowBandOf(r) == lastRowBand || !inkingFormat(sheet.rowFormats, r))
                continue;
            lastRowBand = rowBandOf(r);
            for (size_t c = 0; c < m_columnBands; ++c)
                mark(lastRowBand, static_cast<int>(c));
        }
        int lastColumnBand = -1;
        for (int c = 0; c < m_data.columnCount() && static_cast<size_t>(c) < sheet.columnFormats.size(); ++c) {
            if (!m_data.columnShows(c) || columnBandOf(c) == lastColumnBand || !inkingFormat(sheet.columnFormats, c))
                continue;
            lastColumnBand = columnBandOf(c);
            for (size_t r = 0; r < m_rowBands; ++r)
                mark(static_cast<int>(r), lastColumnBand);
        }
    }

    void addBlocks(const PrintPlan &plan)
    {
        for (const model::MergedRange &block : m_data.blocks()) {
            const model::Cell *cell = m_data.sheet().cellAt(block.firstRow, block.firstColumn);
            const bool content = (cell && cell->kind != model::ValueKind::Empty)
                                 || inks(m_data.formatAt(block.firstRow, block.firstColumn, cell));
            // Nothing of a block whose rows or columns are all hidden shows.
            const bool shows =
                plan.x[static_cast<size_t>(block.lastColumn) + 1] > plan.x[static_cast<size_t>(block.firstColumn)]
                && plan.y[static_cast<size_t>(block.lastRow) + 1] > plan.y[static_cast<size_t>(block.firstRow)];
            if (!content || !shows)
                continue;
            const qint64 count = qint64(rowBandOf(block.lastRow) - rowBandOf(block.firstRow) + 1)
                                 * (columnBandOf(block.lastColumn) - columnBandOf(block.firstColumn) + 1);
            if (count > kMaxSheetPages)
                throw Error(ErrorCode::Overflow, {},
                            QStringLiteral("A merged block would print on %1 pages.").arg(count));
            for (int c = columnBandOf(block.firstColumn); c <= columnBandOf(block.lastColumn); ++c) {
                for (int r = rowBandOf(block.firstRow); r <= rowBandOf(block.lastRow); ++r)
                    mark(r, c);
            }
        }
    }

    const model::SheetView &m_data;
    size_t m_rowBands;
    size_t m_columnBands;
    std::vector<int> m_rowBand;
    std::vector<int> m_columnBand;
    std::vector<quint64> m_pages; // column band << 32 | row band
    size_t m_compactAt = 4 * static_cast<size_t>(kMaxSheetPages);
};

} // namespace

std::vector<Page> layOutSheetPages(std::shared_ptr<const model::SheetView> data, const PageLayout &layout)
{
    const QRectF printable = layout.printableRect();
    if (!(printable.width() > 0 && printable.height() > 0))
        throw Error(ErrorCode::InvalidArgument, {}, QStringLiteral("The paper leaves no room to print on."));

    auto plan = std::make_shared<PrintPlan>();
    plan->origin = printable.topLeft();
    plan->room = printable.size();
    plan->x = edgesOf(data->columnCount(), [&](int c) {
        return data->columnShows(c) ? model::twipsToPoints(data->columnWidthTwips(c)) : 0.0;
    });
    plan->y = edgesOf(data->rowCount(),
                      [&](int r) { return data->rowShows(r) ? model::twipsToPoints(data->rowHeightTwips(r)) : 0.0; });
    std::vector<int> visibleRows;
    std::vector<int> visibleColumns;
    for (int r = 0; r < data->rowCount(); ++r) {
        if (data->rowShows(r))
            visibleRows.push_back(r);
    }
    for (int c = 0; c < data->columnCount(); ++c) {
        if (data->columnShows(c))
            visibleColumns.push_back(c);
    }
    const std::vector<Band> rowBands = bandsOf(visibleRows, plan->y, printable.height());
    const std::vector<Band> columnBands = bandsOf(visibleColumns, plan->x, printable.width());
    plan->data = std::move(data);

    if (rowBands.empty() || columnBands.empty())
        return {Page{layout, [](QPainter &) {}, {}, {}}};
    const std::vector<std::pair<int, int>> printed = PagesWithContent(*plan, rowBands, columnBands).pages();

    std::shared_ptr<const PrintPlan> shared = std::move(plan);
    std::vector<Page> pages;
    pages.reserve(printed.size());
    for (const auto &[columnBand, rowBand] : printed) {
        const Band rows = rowBands[static_cast<size_t>(rowBand)];
        const Band columns = columnBands[static_cast<size_t>(columnBand)];
        pages.push_back(
            Page{layout,
                 [shared, rows, columns](QPainter &painter) { PagePainter(*shared, rows, columns, painter).paint(); },
                 {},
                 {}});
    }
    return pages;
}

} // namespace quillary::components

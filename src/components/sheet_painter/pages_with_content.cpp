/*
 * Finds which pages of a print plan have something to print. For each print area, two LineBands
 * map the area's rows and columns to the bands (pages down and across) that show them. Cells, row
 * and column formats, merged blocks and drawing objects then mark the row-band by column-band
 * pages they reach. Marks are packed into 64-bit keys in one vector, which is sorted and made
 * unique whenever it grows past a threshold, and once at the end. pages() unpacks the keys and
 * puts them in the layout's order. More than kMaxSheetPages pages throws an Overflow error.
 */
#include "components/sheet_painter/pages_with_content.h"

#include "components/sheet_painter/drawing_painter.h"
#include "components/sheet_painter/printed_extent.h"
#include "components/sheet_painter/sheet_pages.h"
#include "components/sheet_painter/text_overflow.h"
#include "model/cell_alignment.h"
#include "model/error.h"

#include <algorithm>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

namespace {

// For each line of a print block, the first and last of the block's bands
// that show part of it (-1 for a hidden line, in none).
struct LineBands
{
    // from and to are indexed by line minus firstLine.
    int firstLine = 0;
    std::vector<int> from;
    std::vector<int> to;

    // Bands are walked in order, so from ends up with the first band showing a line and to with
    // the last: a line shown in bands 2 and 3 gets 2 and 3. Every band's lines must lie between
    // first and last.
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
        // Returns the first band of the first shown line and the last band of the last shown line;
        // lines outside the block and hidden lines are skipped.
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
    // One TextOverflow serves every area. m_area and m_areaBands are set before the marking calls,
    // because mark packs the area into its keys and the add steps read the area's bands.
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
            addDrawings(rows, columns);
        }
        compact();
    }

    std::vector<PageRef> pages() const
    {
        std::vector<PageRef> pages;
        pages.reserve(m_pages.size());
        // Keys are unpacked as area, row band (low 16 bits) and column band (bits 16 to 31), the
        // order PageRef is built in here.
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
        // A repeat of the last key is dropped cheaply; compact removes all other repeats.
        if (!m_pages.empty() && m_pages.back() == key)
            return;
        m_pages.push_back(key);
        // After compacting, the threshold becomes at least twice the remaining size, so the
        // sorting cost stays proportional to the number of marks. The vector never grows far past
        // this threshold, which starts at four times kMaxSheetPages, before compact throws.
        if (m_pages.size() > m_compactAt) {
            compact();
            m_compactAt = std::max(m_compactAt, 2 * m_pages.size());
        }
    }
    void mark(std::pair<int, int> rowBands, std::pair<int, int> columnBands)
    {
        if (rowBands.first < 0 || columnBands.first < 0)
            return;
        // The product is taken in 64 bits so that a block spanning many bands cannot overflow, and
        // a single oversized mark throws before looping.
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
        // When the cell's column lies on a single band, or the cell has no text, all of the
        // column's bands are used.
        const std::pair<int, int> all = columns.bandsOf(cell.column, cell.column);
        if (all.first == all.second || cell.text.isEmpty())
            return all;
        const model::CellFormat &format = m_data.sheet().formatOf(cell);
        // Rotated or wrapped text is not one horizontal line, so it is not measured; all bands are
        // used.
        if (format.rotation != 0 || model::wrapsText(format))
            return all;
        const auto [from, to] =
            lineExtent(*m_plan.meter, cell, format, m_plan.x[size_t(cell.column)], m_plan.x[size_t(cell.column) + 1]);
        std::pair<int, int> result{-1, -1};
        for (int b = all.first; b <= all.second; ++b) {
            const PrintBand &band = m_areaBands->columns[static_cast<size_t>(b)];
            // Only bands whose span overlaps the text line's span, from its start to its end in
            // points, are kept.
            if (band.to > from && band.from < to) {
                if (result.first < 0)
                    result.first = b;
                result.second = b;
            }
        }
        // If no band overlaps, all of the column's bands are used.
        return result.first < 0 ? all : result;
    }

    void addCells(TextOverflow &overflow, const LineBands &rows, const LineBands &columns)
    {
        const model::Sheet &sheet = m_data.sheet();
        const model::CellRange &area = m_areaBands->cells;
        // Rows stop at the last row that exists in both the sheet and the view, and at the area's
        // end.
        const int lastRow = std::min({static_cast<int>(sheet.rows.size()) - 1, m_data.rowCount() - 1, area.lastRow});
        for (int r = area.firstRow; r <= lastRow; ++r) {
            if (!m_data.rowShows(r))
                continue;
            const std::pair<int, int> rowBands = rows.bandsOf(r, r);
            const auto &cells = sheet.rows[static_cast<size_t>(r)];
            // The binary search needs each row's cells sorted by column; it starts at the area's
            // first column.
            auto it = std::lower_bound(cells.begin(), cells.end(), area.firstColumn,
                                       [](const model::Cell &cell, int c) { return cell.column < c; });
            for (; it != cells.end() && it->column <= area.lastColumn; ++it) {
                const model::Cell &cell = *it;
                if (cell.column < 0 || cell.column >= m_data.columnCount() || !m_data.columnShows(cell.column))
                    continue;
                const bool hasValue = cell.kind != model::ValueKind::Empty;
                // A fill or border marks every band of the cell's column; a value alone marks only
                // the bands its text reaches.
                if (inks(sheet.formatOf(cell)))
                    mark(rowBands, columns.bandsOf(cell.column, cell.column));
                else if (hasValue)
                    mark(rowBands, textBands(columns, cell));
                // Text runs over only into an empty neighbour: measure only then.
                const size_t i = static_cast<size_t>(it - cells.begin());
                const auto valueAt = [&](size_t j, int column) {
                    return j < cells.size() && cells[j].column == column && cells[j].kind != model::ValueKind::Empty;
                };
                // A side is blocked at the sheet's edge, or when the neighbouring record is the
                // adjacent column and holds a value. Only a text cell with an open side is
                // measured.
                const bool leftBlocked = cell.column == 0 || (i > 0 && valueAt(i - 1, cell.column - 1));
                const bool rightBlocked = cell.column + 1 == m_data.columnCount() || valueAt(i + 1, cell.column + 1);
                if (cell.kind != model::ValueKind::Text || (leftBlocked && rightBlocked))
                    continue;
                const TextOverflow::Span span = overflow.spanOf(r, cell);
                // A span of one column adds nothing beyond the cell's own bands.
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
        // True when the row or column has a format index within sheet.formats and that format
        // inks.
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
            // A formatted row marks its bands across all of the area's column bands, so once a row
            // with first band b is marked, later rows whose first band is b are skipped. Hidden
            // rows give -1 and are skipped too.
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
            // A merged block counts when its top-left cell has a value, or when the format at that
            // corner inks.
            const bool content = (cell && cell->kind != model::ValueKind::Empty)
                                 || inks(m_data.formatAt(block.firstRow, block.firstColumn, cell));
            if (content)
                mark(rows.bandsOf(block.firstRow, block.lastRow), columns.bandsOf(block.firstColumn, block.lastColumn));
        }
    }

    // Printed objects of the drawing layer: the pages their cells are on.
    void addDrawings(const LineBands &rows, const LineBands &columns)
    {
        for (const model::DrawingObject &object : m_data.sheet().drawing.objects) {
            // Hidden objects, objects not printed and charts without chart data add no page.
            if (!drawnOn(object, true) || (object.kind == model::DrawingKind::Chart && !object.chart))
                continue;
            const model::CellAnchor &a = object.anchor;
            // An end offset of zero means the object stops at the top edge of its end row, so that
            // row is not covered unless it is also the start row: from row 2 to row 5 with dy 0
            // covers rows 2 to 4. Columns work the same way.
            const int lastRow = a.to.dyTwips > 0 || a.to.row == a.from.row ? a.to.row : a.to.row - 1;
            const int lastColumn = a.to.dxTwips > 0 || a.to.column == a.from.column ? a.to.column : a.to.column - 1;
            mark(rows.bandsOf(a.from.row, lastRow), columns.bandsOf(a.from.column, lastColumn));
        }
    }

    const PrintPlan &m_plan;
    const model::SheetView &m_data;
    quint64 m_area = 0;
    // Points into plan.layout.areas at the area being gathered.
    const PrintAreaBands *m_areaBands = nullptr;
    std::vector<quint64> m_pages; // area << 32 | column band << 16 | row band
    size_t m_compactAt = 4 * static_cast<size_t>(kMaxSheetPages);
};

} // namespace

// Building PagesWithContent does all the marking and may throw the Overflow error.
std::vector<PageRef> pagesWithContent(const PrintPlan &plan)
{
    return PagesWithContent(plan).pages();
}

} // namespace quillary::components

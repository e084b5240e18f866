/*
 * Builds the strokes of the cell borders of bordered tables from a laid-out document.
 * tableBorderLines walks every frame recursively through addFrame, which hands each table carrying
 * kTableBordersProperty to addTable. addTable finds each row's top and bottom from its cells'
 * first and last blocks, finds the column edges from the fixed widths, and sends each drawn side
 * of each cell to addLine as one or two pen strokes. The strokes are then merged so that an edge
 * two cells share is drawn once.
 */
#include "components/rtf_layout/rtf_table_borders.h"

#include "components/rtf_layout/text_flow.h"
#include "readers/rtf/rtf_document.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace quillary::components {

namespace {

// Marks a row top, row bottom or left edge that no cell has given yet; it is tested with
// std::isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

using readers::rtf::BorderEdge;
using readers::rtf::CellBorders;

void addLine(std::vector<BorderLine> &lines, const QLineF &line, const BorderEdge &side)
{
    if (!side.isDrawn())
        return;
    QPen pen(side.color.isValid() ? side.color : QColor(Qt::black), side.width, Qt::SolidLine, Qt::FlatCap);
    switch (side.style) {
    case BorderEdge::Style::Dotted: pen.setStyle(Qt::DotLine); break;
    case BorderEdge::Style::Dashed: pen.setStyle(Qt::DashLine); break;
    case BorderEdge::Style::Double: {
        // Two strokes, a stroke's width apart.
        const QPointF normal = QLineF(line.p1(), line.p2()).normalVector().unitVector().p2() - line.p1();
        const QPointF offset = normal * side.width;
        lines.push_back({line.translated(offset), pen});
        lines.push_back({line.translated(-offset), pen});
        return;
    }
    default: break;
    }
    lines.push_back({line, pen});
}

void addTable(std::vector<BorderLine> &lines, const QTextDocument &document, const BlockRects &rects, QTextTable *table)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const int rows = table->rows();
    const int columns = table->columns();
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    // Without one width constraint per column the column edges can't be placed, so the table gets
    // no borders.
    if (rows <= 0 || columns <= 0 || widths.size() != columns)
        return;

    // Rows: the top of their top-aligned cells' text, the bottom of their
    // tallest cell's text (which is the row's bottom).
    std::vector<double> top(size_t(rows), kNone);
    std::vector<double> bottom(size_t(rows), kNone);
    double left = kNone;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns a spanning cell at every position it covers; only the position of its
            // top-left corner is handled, so each cell counts once.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            const QRectF first = rects.rect(cell.firstCursorPosition().block());
            const QRectF last = rects.rect(cell.lastCursorPosition().block());
            const double cellTop = first.top() - format.topPadding();
            const double cellBottom = last.bottom() + format.bottomPadding();
            // Middle- and bottom-aligned text sits below the row's top, so only top-aligned cells
            // give the row's top.
            if (format.verticalAlignment() != QTextCharFormat::AlignMiddle
                && format.verticalAlignment() != QTextCharFormat::AlignBottom)
                top[size_t(r)] = std::isnan(top[size_t(r)]) ? cellTop : std::min(top[size_t(r)], cellTop);
            // A cell spanning rows ends in a later row, so only single-row cells give a row's
            // bottom.
            if (format.tableCellRowSpan() <= 1)
                bottom[size_t(r)] =
                    std::isnan(bottom[size_t(r)]) ? cellBottom : std::max(bottom[size_t(r)], cellBottom);
            // The first row with a cell anchored in column 0 gives the table's left edge, less
            // that cell's left padding.
            if (c == 0 && std::isnan(left))
                left = first.left() - format.leftPadding();
        }
    }
    const QRectF frame = layout->frameBoundingRect(table);
    if (std::isnan(left))
        left = frame.left();
    // A row with no top-aligned cell starts where the row above ends, or at the frame's top for
    // the first row.
    for (int r = 0; r < rows; ++r) {
        if (std::isnan(top[size_t(r)]))
            top[size_t(r)] = r > 0 && !std::isnan(bottom[size_t(r - 1)]) ? bottom[size_t(r - 1)] : frame.top();
    }
    // Runs bottom up so a row with no single-row cell can end at the next row's top, which the
    // previous loop has already set; the max keeps every row at least zero high.
    for (int r = rows - 1; r >= 0; --r) {
        if (std::isnan(bottom[size_t(r)]))
            bottom[size_t(r)] = r + 1 < rows ? top[size_t(r + 1)] : frame.bottom();
        bottom[size_t(r)] = std::max(bottom[size_t(r)], top[size_t(r)]);
    }
    // Column edges are cumulative widths from the left edge: with left 10 and widths 100 and 50,
    // the edges are 10, 110 and 160.
    std::vector<double> edges(size_t(columns) + 1, left);
    for (int c = 0; c < columns; ++c)
        edges[size_t(c) + 1] = edges[size_t(c)] + widths[c].rawValue();

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextCharFormat format = cell.format();
            if (!format.hasProperty(readers::rtf::kCellBordersProperty))
                continue;
            const auto borders = format.property(readers::rtf::kCellBordersProperty).value<CellBorders>();
            // Spans are clamped to the table; lastRow is inclusive, while lastColumn is an index
            // into edges, one past the last column covered: a cell in column 1 spanning 2 of 4
            // columns gives lastColumn 3, so its right edge is edges[3].
            const int lastRow = std::min(rows, r + std::max(1, format.tableCellRowSpan())) - 1;
            const int lastColumn = std::min(columns, c + std::max(1, format.tableCellColumnSpan()));
            const QRectF rect(QPointF(edges[size_t(c)], top[size_t(r)]),
                              QPointF(edges[size_t(lastColumn)], bottom[size_t(lastRow)]));
            addLine(lines, QLineF(rect.topLeft(), rect.topRight()), borders.sides[CellBorders::Top]);
            addLine(lines, QLineF(rect.bottomLeft(), rect.bottomRight()), borders.sides[CellBorders::Bottom]);
            addLine(lines, QLineF(rect.topLeft(), rect.bottomLeft()), borders.sides[CellBorders::Left]);
            addLine(lines, QLineF(rect.topRight(), rect.bottomRight()), borders.sides[CellBorders::Right]);
        }
    }
}

void addFrame(std::vector<BorderLine> &lines, const QTextDocument &document, const BlockRects &rects, QTextFrame *frame)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            if (table->format().boolProperty(readers::rtf::kTableBordersProperty))
                addTable(lines, document, rects, table);
        // Also runs for a table, so tables nested in its cells are found.
        addFrame(lines, document, rects, child);
    }
}

} // namespace

std::vector<BorderLine> tableBorderLines(const QTextDocument &document, const BlockRects &rects)
{
    std::vector<BorderLine> lines;
    addFrame(lines, document, rects, document.rootFrame());
    // Neighbouring cells both draw the edge they share; draw it once, the
    // wider of the two (as Word resolves a shared border).
    std::map<std::array<qint64, 4>, size_t> seen;
    std::vector<BorderLine> unique;
    unique.reserve(lines.size());
    for (BorderLine &border : lines) {
        auto key = std::array<qint64, 4>{qRound64(border.line.x1() * 4), qRound64(border.line.y1() * 4),
                                         qRound64(border.line.x2() * 4), qRound64(border.line.y2() * 4)};
        // Keys are the endpoints in quarter units, so 10.1 and 10.12 both round to 40 and match.
        // Lines are always drawn left to right and top to bottom, so a shared edge gets the same
        // key from both cells. On equal widths the first stroke stays, and strokes keep the order
        // in which they were first found.
        const auto [found, added] = seen.emplace(key, unique.size());
        if (added)
            unique.push_back(std::move(border));
        else if (border.pen.widthF() > unique[found->second].pen.widthF())
            unique[found->second] = std::move(border);
    }
    return unique;
}

} // namespace quillary::components

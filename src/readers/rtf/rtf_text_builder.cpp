#include "readers/rtf/rtf_text_builder.h"

#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_picture.h"

#include <QTextCursor>
#include <QTextTable>

#include <map>

namespace quillary::readers::rtf {

namespace {

// Word's 6.5-inch text width, for rows that give no \cellx at all.
constexpr int kDefaultTableWidth = 9360;
// Cell edges of different rows closer than this share a grid line.
constexpr int kEdgeTolerance = 30;
constexpr int kMaxGridColumns = 63;
// About three pages of text.
constexpr int kMaxBlockLength = 10000;

double px(double twips)
{
    return twips * kPixelsPerTwip;
}

// A cell as placed in the table's grid.
struct PlacedCell
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    const CellDef *def = nullptr;
    const RowDef *rowDef = nullptr;
    std::vector<const std::vector<Block> *> contents;
    bool covered = false; // part of a vertical merge above it
};

// A cell of one row after horizontal merges, with its edges in twips.
struct RowCell
{
    int left = 0;
    int right = 0;
    const CellDef *def = nullptr;
    std::vector<const std::vector<Block> *> contents;
};

class DocumentBuilder
{
public:
    DocumentBuilder(QTextDocument &document, const std::vector<QString> &noteLabels)
        : m_document(document), m_cursor(&document), m_noteLabels(noteLabels)
    {}

    void appendBlocks(const std::vector<Block> &blocks) { emitBlocks(m_cursor, blocks, m_fresh); }
    // The number of the block the next paragraph goes into.
    int nextBlockNumber() const { return m_cursor.blockNumber() + (m_fresh ? 0 : 1); }
    void appendRule();
    void finish() { shrinkTrailingBlock(m_cursor, m_fresh); }

private:
    static void shrinkTrailingBlock(QTextCursor &cursor, bool fresh);

    void emitBlocks(QTextCursor &cursor, const std::vector<Block> &blocks, bool &fresh);
    // `above` and `below`: the space in twips above and below it.
    void emitParagraph(QTextCursor &cursor, const Paragraph &paragraph, bool &fresh, int above, int below);
    void emitTable(QTextCursor &cursor, const Table &table, bool &fresh);

    QTextDocument &m_document;
    QTextCursor m_cursor;
    const std::vector<QString> &m_noteLabels;
    bool m_fresh = true; // the cursor's block is empty and has no format yet
};

// Qt keeps an empty paragraph after every table; where nothing follows the
// table it should take no room (a table filling a page would add a page).
void DocumentBuilder::shrinkTrailingBlock(QTextCursor &cursor, bool fresh)
{
    if (!fresh || !cursor.block().text().isEmpty() || !cursor.block().previous().isValid())
        return;
    QTextBlockFormat format;
    format.setLineHeight(1, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(format);
    QTextCharFormat tiny;
    tiny.setFontPointSize(1);
    cursor.mergeBlockCharFormat(tiny);
}

void DocumentBuilder::emitBlocks(QTextCursor &cursor, const std::vector<Block> &blocks, bool &fresh)
{
    int previousSpaceAfter = 0;
    const Paragraph *previous = nullptr;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        if (const Paragraph *paragraph = std::get_if<Paragraph>(&block)) {
            // \contextualspace: a paragraph takes no space before or after
            // where the paragraph on that side has the same style.
            const Paragraph *next = i + 1 < blocks.size() ? std::get_if<Paragraph>(&blocks[i + 1]) : nullptr;
            auto sameStyle = [paragraph](const Paragraph *other) { return other && other->style == paragraph->style; };
            int before = paragraph->spaceBefore;
            int after = paragraph->spaceAfter;
            if (paragraph->contextualSpace && sameStyle(previous))
                before = previousSpaceAfter = 0;
            if (paragraph->contextualSpace && sameStyle(next))
                after = 0;
            emitParagraph(cursor, *paragraph, fresh, before + previousSpaceAfter, after);
            previousSpaceAfter = after;
            previous = paragraph;
        } else {
            previous = nullptr;
            const Table &table = *std::get<std::unique_ptr<Table>>(block);
            if (!table.rows.empty())
                emitTable(cursor, table, fresh);
            previousSpaceAfter = 0;
        }
    }
}

void DocumentBuilder::emitParagraph(QTextCursor &cursor, const Paragraph &paragraph, bool &fresh, int above, int below)
{
    QTextBlockFormat format = paragraph.format;
    // Word adds the space after one paragraph to the space before the next;
    // Qt's layout takes the larger of the two.
    format.setTopMargin(px(above));
    format.setBottomMargin(px(below));
    if (fresh) {
        // A fresh block's char format sits on the marker before it, which
        // for a cell's first block is the cell's own format: merge, never replace.
        cursor.setBlockFormat(format);
        cursor.mergeBlockCharFormat(paragraph.markFormat);
        fresh = false;
    } else {
        cursor.insertBlock(format, paragraph.markFormat);
    }
    // Qt shapes a whole block again each time it draws a part of it: a
    // paragraph of a hundred pages would take quadratic time to print.
    // Very long paragraphs go into blocks of at most kMaxBlockLength
    // characters, split after a space, that continue one another.
    const int length = int(paragraph.text.size());
    std::vector<int> splits;
    for (int start = 0; length - start > kMaxBlockLength;) {
        int split = start + kMaxBlockLength;
        const qsizetype space = paragraph.text.lastIndexOf(u' ', split - 1);
        if (space > start + kMaxBlockLength / 2)
            split = int(space) + 1;
        splits.push_back(split);
        start = split;
    }
    QTextBlockFormat continued = format;
    continued.setTextIndent(0);
    continued.setTopMargin(0);
    continued.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    continued.clearProperty(kColumnBreakProperty);
    auto split = splits.begin();
    int position = 0;
    for (const FormatRun &run : paragraph.runs) {
        int from = position;
        const int end = position + run.length;
        if (run.format.hasProperty(kNoteMarkProperty)) {
            // A note's reference mark: its label, numbered as the document asks.
            const int note = run.format.intProperty(kNoteMarkProperty);
            if (note >= 0 && size_t(note) < m_noteLabels.size()) {
                while (split != splits.end() && *split <= end)
                    ++split;
                cursor.insertText(m_noteLabels[size_t(note)], run.format);
                position = end;
                continue;
            }
        }
        while (split != splits.end() && *split < end) {
            cursor.insertText(paragraph.text.mid(from, *split - from), run.format);
            QTextBlockFormat ended = cursor.blockFormat();
            ended.setBottomMargin(0);
            cursor.setBlockFormat(ended);
            cursor.insertBlock(continued, paragraph.markFormat);
            from = *split++;
        }
        cursor.insertText(paragraph.text.mid(from, end - from), run.format);
        position = end;
    }
}

void DocumentBuilder::appendRule()
{
    QTextBlockFormat format;
    format.setTopMargin(px(240));
    format.setBottomMargin(px(120));
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 30));
    format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); // Qt centres a rule otherwise
    QTextCharFormat small;
    small.setFontPointSize(2);
    if (m_fresh) {
        m_cursor.setBlockFormat(format);
        m_cursor.mergeBlockCharFormat(small);
        m_fresh = false;
    } else {
        m_cursor.insertBlock(format, small);
    }
}

int nearestEdge(const std::vector<int> &edges, int position)
{
    const auto above = std::lower_bound(edges.begin(), edges.end(), position);
    if (above == edges.begin())
        return 0;
    if (above == edges.end())
        return int(edges.size() - 1);
    const auto below = above - 1;
    return int((position - *below <= *above - position ? below : above) - edges.begin());
}

const BorderSpec &rowBorder(const RowDef &row, int index)
{
    return row.borders[size_t(index)];
}

QTextTableCellFormat cellFormat(const PlacedCell &cell, int rowCount, int columnCount)
{
    static const CellDef kNoDef;
    const CellDef &def = cell.def ? *cell.def : kNoDef;
    const RowDef &row = *cell.rowDef;
    QTextTableCellFormat format;
    auto padding = [&](Side side, int otherwise) {
        if (def.paddingSet[size_t(side)])
            return px(def.padding[size_t(side)]);
        return px(row.paddingSet[size_t(side)] ? row.padding[size_t(side)] : otherwise);
    };
    format.setLeftPadding(padding(Side::Left, row.gap));
    format.setRightPadding(padding(Side::Right, row.gap));
    format.setTopPadding(padding(Side::Top, 0));
    format.setBottomPadding(padding(Side::Bottom, 0));
    if (row.keep)
        format.setProperty(kRowKeepProperty, true);
    // A side without its own border takes the row's: outer or inner (\trbrdrh, \trbrdrv).
    const bool first = cell.column == 0;
    const bool last = cell.column + cell.columnSpan >= columnCount;
    const bool top = cell.row == 0;
    const bool bottom = cell.row + cell.rowSpan >= rowCount;
    auto side = [&](Side which, int rowIndex) -> const BorderSpec & {
        const BorderSpec &own = def.borders[size_t(which)];
        return own.isSet() ? own : rowBorder(row, rowIndex);
    };
    CellBorders borders;
    borders.sides[CellBorders::Top] = borderEdge(side(Side::Top, top ? 0 : 4));
    borders.sides[CellBorders::Left] = borderEdge(side(Side::Left, first ? 1 : 5));
    borders.sides[CellBorders::Bottom] = borderEdge(side(Side::Bottom, bottom ? 2 : 4));
    borders.sides[CellBorders::Right] = borderEdge(side(Side::Right, last ? 3 : 5));
    if (borders != CellBorders{})
        format.setProperty(kCellBordersProperty, QVariant::fromValue(borders));
    if (def.shading > 0) {
        // \clshdng mixes the pattern colour (black by default) into the background (white).
        const QColor fore = def.foreground.isValid() ? def.foreground : QColor(Qt::black);
        const QColor back = def.background.isValid() ? def.background : QColor(Qt::white);
        const double share = def.shading / 10000.0;
        format.setBackground(QColor::fromRgbF(float(fore.redF() * share + back.redF() * (1 - share)),
                                              float(fore.greenF() * share + back.greenF() * (1 - share)),
                                              float(fore.blueF() * share + back.blueF() * (1 - share))));
    } else if (def.background.isValid()) {
        format.setBackground(def.background);
    }
    if (def.verticalAlignment == Qt::AlignVCenter)
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    else if (def.verticalAlignment == Qt::AlignBottom)
        format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    return format;
}

// The cells of a row after horizontal merges (\clmgf, \clmrg), with edges
// that only grow from left to right.
std::vector<RowCell> rowCells(const Row &row)
{
    const RowDef &def = row.def;
    const size_t count = row.cells.size();
    const int defaultWidth = def.cells.empty() ? kDefaultTableWidth / int(std::max<size_t>(count, 1)) : 1440;
    std::vector<RowCell> cells;
    int previous = def.left;
    for (size_t i = 0; i < count; ++i) {
        const CellDef *cellDef = i < def.cells.size() ? &def.cells[i] : nullptr;
        int right = cellDef ? cellDef->right : previous + defaultWidth;
        right = std::clamp(right, previous + 20, previous + 31680);
        if (cellDef && cellDef->merged && !cells.empty()) {
            cells.back().right = right;
            cells.back().contents.push_back(&row.cells[i].blocks);
        } else {
            cells.push_back(RowCell{previous, right, cellDef, {&row.cells[i].blocks}});
        }
        previous = right;
    }
    return cells;
}

void DocumentBuilder::emitTable(QTextCursor &cursor, const Table &table, bool &fresh)
{
    const int rowCount = int(table.rows.size());
    std::vector<std::vector<RowCell>> rows;
    rows.reserve(table.rows.size());
    std::vector<int> edges;
    size_t widest = 0;
    for (const Row &row : table.rows) {
        rows.push_back(rowCells(row));
        for (const RowCell &cell : rows.back()) {
            edges.push_back(cell.left);
            edges.push_back(cell.right);
        }
        widest = std::max(widest, rows.back().size());
    }
    std::sort(edges.begin(), edges.end());
    std::vector<int> grid;
    for (int edge : edges) {
        if (grid.empty() || edge - grid.back() > kEdgeTolerance)
            grid.push_back(edge);
    }
    // Rows whose cells line up with no other row's would make too many
    // columns: fall back to one column per cell of the widest row.
    const bool uniform = int(grid.size()) - 1 > kMaxGridColumns || grid.size() < 2;
    int columnCount = uniform ? int(widest) : int(grid.size()) - 1;
    columnCount = std::max(1, columnCount);

    std::vector<PlacedCell> placed;
    std::map<int, size_t> verticalAnchors; // column -> index in `placed` of the cell a \clvmrg continues
    for (int r = 0; r < rowCount; ++r) {
        int nextFree = 0;
        for (size_t i = 0; i < rows[size_t(r)].size(); ++i) {
            const RowCell &cell = rows[size_t(r)][i];
            int column = uniform ? int(i) : nearestEdge(grid, cell.left);
            int end =
                uniform ? (i + 1 == rows[size_t(r)].size() ? columnCount : int(i) + 1) : nearestEdge(grid, cell.right);
            column = std::max(column, nextFree);
            if (column >= columnCount) {
                // No room left in the grid: the content joins the row's last cell.
                if (!placed.empty() && placed.back().row == r)
                    for (const auto *content : cell.contents)
                        placed.back().contents.push_back(content);
                continue;
            }
            end = std::clamp(end, column + 1, columnCount);
            nextFree = end;
            PlacedCell place{r, column, 1, end - column, cell.def, &table.rows[size_t(r)].def, cell.contents, false};
            const bool continues = cell.def && cell.def->vMerged;
            const auto anchor = verticalAnchors.find(column);
            if (continues && anchor != verticalAnchors.end() && placed[anchor->second].columnSpan == place.columnSpan) {
                PlacedCell &first = placed[anchor->second];
                first.rowSpan = r - first.row + 1;
                for (const auto *content : place.contents)
                    first.contents.push_back(content);
                continue;
            }
            if (cell.def && cell.def->vMergeFirst)
                verticalAnchors[column] = placed.size();
            else
                verticalAnchors.erase(column);
            placed.push_back(std::move(place));
        }
    }

    // Qt draws a border per cell side only in collapsed mode, which doubles
    // the time to lay out and draw a table: the borders stay in the cell
    // formats (kCellBordersProperty), and the page painter draws them.
    const bool bordered = std::any_of(placed.begin(), placed.end(), [](const PlacedCell &cell) {
        auto drawn = [](const BorderSpec &spec) { return spec.isDrawn(); };
        return std::any_of(cell.rowDef->borders.begin(), cell.rowDef->borders.end(), drawn)
               || (cell.def && std::any_of(cell.def->borders.begin(), cell.def->borders.end(), drawn));
    });
    QTextTableFormat format;
    format.setBorderCollapse(false);
    if (bordered)
        format.setProperty(kTableBordersProperty, true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    const RowDef &firstRow = table.rows.front().def;
    QList<QTextLength> widths;
    double total = 0;
    if (uniform) {
        const int left = rows.front().empty() ? 0 : rows.front().front().left;
        int right = left + kDefaultTableWidth;
        for (const auto &row : rows)
            if (row.size() == widest && !row.empty())
                right = row.back().right;
        const double width = px(right - left) / columnCount;
        for (int c = 0; c < columnCount; ++c)
            widths.append(QTextLength(QTextLength::FixedLength, width));
        total = px(right - left);
        // Word puts the first cell's edge at \trleft, mostly minus \trgaph, so
        // that the cell's text lines up with the margin: the table starts left of it.
        format.setLeftMargin(px(std::max(left, -1440)));
    } else {
        for (size_t c = 0; c + 1 < grid.size(); ++c)
            widths.append(QTextLength(QTextLength::FixedLength, px(grid[c + 1] - grid[c])));
        total = px(grid.back() - grid.front());
        format.setLeftMargin(px(std::max(grid.front(), -1440)));
    }
    format.setColumnWidthConstraints(widths);
    format.setWidth(QTextLength(QTextLength::FixedLength, total));
    format.setAlignment(firstRow.alignment == 1   ? Qt::AlignHCenter
                        : firstRow.alignment == 2 ? Qt::AlignRight
                                                  : Qt::AlignLeft);
    int headerRows = 0;
    while (headerRows < rowCount && table.rows[size_t(headerRows)].def.header)
        ++headerRows;
    if (headerRows > 0 && headerRows < rowCount)
        format.setHeaderRowCount(headerRows);
    // A page break before the table's first paragraph breaks before the table.
    if (!placed.empty() && !placed.front().contents.empty()) {
        const auto &blocks = *placed.front().contents.front();
        if (!blocks.empty())
            if (const Paragraph *first = std::get_if<Paragraph>(&blocks.front()))
                if (first->format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    }

    if (!fresh) {
        // The table goes after the current paragraph, not inside it.
        cursor.movePosition(QTextCursor::EndOfBlock);
    }
    QTextTable *qtable = cursor.insertTable(rowCount, columnCount, format);
    for (const PlacedCell &cell : placed) {
        if (cell.rowSpan > 1 || cell.columnSpan > 1)
            qtable->mergeCells(cell.row, cell.column, cell.rowSpan, cell.columnSpan);
    }
    // Formats and positions first, then the text from the last cell back:
    // text put into a cell changes the table and makes Qt rebuild its cell
    // grid on the next lookup, and it moves every later cell's position.
    std::vector<int> positions;
    positions.reserve(placed.size());
    for (const PlacedCell &cell : placed) {
        QTextTableCell target = qtable->cellAt(cell.row, cell.column);
        target.setFormat(cellFormat(cell, rowCount, columnCount));
        positions.push_back(target.firstPosition());
    }
    for (size_t i = placed.size(); i-- > 0;) {
        QTextCursor cellCursor(&m_document);
        cellCursor.setPosition(positions[i]);
        bool cellFresh = true;
        for (const auto *content : placed[i].contents)
            emitBlocks(cellCursor, *content, cellFresh);
        shrinkTrailingBlock(cellCursor, cellFresh);
    }
    cursor = qtable->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    fresh = true;
}

} // namespace

namespace {

std::shared_ptr<QTextDocument> newDocument(const TextBuildOptions &options)
{
    auto document = std::make_shared<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setUseDesignMetrics(true);
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(px(std::max(options.defaultTabTwips, 20)));
    document->setDefaultTextOption(option);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(12);
    document->setDefaultFont(font);
    return document;
}

// No layout exists while the text goes in: Qt would lay a table out again
// after every insertion into one of its cells. One edit block: Qt rebuilds
// its frame tree when an edit ends, which after every table makes
// documents with many tables quadratic.
template <typename Fill> void fill(QTextDocument &document, const TextBuildOptions &options, Fill &&fillWith)
{
    QTextCursor edit(&document);
    edit.beginEditBlock();
    DocumentBuilder builder(document, options.noteLabels);
    fillWith(builder);
    builder.finish();
    edit.endEditBlock();
}

void finishDocument(QTextDocument &document, const TextBuildOptions &options)
{
    // A null page size keeps the layout that the handler creates from
    // laying the text out now, on a device whose metrics are not the
    // page's: the caller sets the page size once it has the device.
    document.setPageSize(QSizeF(0, 0));
    if (options.pictures)
        installPictureHandler(document, options.pictures);
}

} // namespace

std::shared_ptr<QTextDocument> buildTextDocument(const Story &story, const std::vector<const Story *> &notes,
                                                 const TextBuildOptions &options)
{
    auto document = newDocument(options);
    fill(*document, options, [&](DocumentBuilder &builder) {
        builder.appendBlocks(story.blocks);
        if (!notes.empty()) {
            builder.appendRule();
            for (const Story *note : notes)
                builder.appendBlocks(note->blocks);
        }
    });
    finishDocument(*document, options);
    return document;
}

std::shared_ptr<QTextDocument> buildNotesDocument(const std::vector<const Story *> &notes,
                                                  const TextBuildOptions &options, std::vector<int> &firstBlocks)
{
    auto document = newDocument(options);
    firstBlocks.clear();
    fill(*document, options, [&](DocumentBuilder &builder) {
        for (const Story *note : notes) {
            // A note that adds no block has none of its own: the number the
            // next block would take is past the document's end for the last
            // note, and the next note's for any other.
            const int first = builder.nextBlockNumber();
            builder.appendBlocks(note->blocks);
            firstBlocks.push_back(builder.nextBlockNumber() == first ? -1 : first);
        }
    });
    finishDocument(*document, options);
    return document;
}

} // namespace quillary::readers::rtf

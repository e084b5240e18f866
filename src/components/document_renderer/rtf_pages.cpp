/*
 * Lays an RTF document out into pages. Qt lays out the reader's body, footnotes, headers and
 * footers on a 96 DPI image, with the body as one long page. paginate cuts that page into bands
 * with TextFlow, following forced breaks, paragraph and table keep rules and the room each page's
 * footnotes need. LaidOutRtf holds the result and paints one page at a time: repeated table header
 * rows, the page's band of body text, its share of the notes, then a header and footer with
 * page-number fields filled in. pagesOf shares it among the pages' paint functions, and
 * layOutRtfData and layOutRtf turn read and memory failures into errors.
 */
#include "components/document_renderer/rtf_pages.h"

#include "components/document_renderer/rtf_table_borders.h"
#include "components/document_renderer/tab_stops.h"
#include "components/document_renderer/text_flow.h"

#include "readers/rtf/rtf_picture.h"
#include "readers/rtf/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <set>

namespace quillary::components {

namespace {

using model::Error;
using model::ErrorCode;
using readers::rtf::FieldKind;
using readers::rtf::HeaderFooterKind;
using readers::rtf::kFieldKindProperty;
using readers::rtf::kPixelsPerPoint;
using readers::rtf::RtfDocument;
using readers::rtf::RtfPageSetup;

// Paper from one inch to Word's largest, 22 inches; at least an inch of text.
constexpr double kMinPaper = 72;
// At 72 points to the inch, 22 inches is 1584 points and one inch is 72.
constexpr double kMaxPaper = 1584;
constexpr double kMinText = 72;

// A QImage of 96 DPI: Qt's text layout takes format lengths as pixels at
// 96 DPI, so laying out on this device keeps every length as the reader
// wrote it; painting scales by 72/96 to points.
std::unique_ptr<QImage> layoutDevice()
{
    auto device = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Dots per metre from dots per inch: 96 / 0.0254 = 3779.5, rounded to 3780.
    const int dotsPerMeter = qRound(readers::rtf::kLayoutDpi / 0.0254);
    device->setDotsPerMeterX(dotsPerMeter);
    device->setDotsPerMeterY(dotsPerMeter);
    return device;
}

PageLayout pageLayoutFor(const RtfPageSetup &setup, const PageLayout &fallback)
{
    // RTF gives lengths in twips, 20 to a point: a paper width of 12240 twips is 612 points.
    // Missing values take the fallback layout's values.
    auto points = [](const std::optional<int> &twips, double otherwise) { return twips ? *twips / 20.0 : otherwise; };
    double width = points(setup.paperWidth, fallback.paperSize.width());
    double height = points(setup.paperHeight, fallback.paperSize.height());
    // An out-of-range size is not clamped itself. It is replaced by the fallback's size, clamped
    // to 72 to 1584.
    if (!(width >= kMinPaper && width <= kMaxPaper))
        width = std::clamp(fallback.paperSize.width(), kMinPaper, kMaxPaper);
    if (!(height >= kMinPaper && height <= kMaxPaper))
        height = std::clamp(fallback.paperSize.height(), kMinPaper, kMaxPaper);
    // Landscape swaps the sides only while the paper is still portrait, so sizes already written
    // wide stay as they are.
    if (setup.landscape && width < height)
        std::swap(width, height);
    // Negative margins count as zero.
    double left = std::max(0.0, points(setup.marginLeft, fallback.margins.left()));
    double right = std::max(0.0, points(setup.marginRight, fallback.margins.right()));
    double top = std::max(0.0, points(setup.marginTop, fallback.margins.top()));
    double bottom = std::max(0.0, points(setup.marginBottom, fallback.margins.bottom()));
    // Margins that leave less than an inch of text shrink in proportion.
    if (left + right > width - kMinText) {
        const double scale = (width - kMinText) / (left + right);
        left *= scale;
        right *= scale;
    }
    if (top + bottom > height - kMinText) {
        const double scale = (height - kMinText) / (top + bottom);
        top *= scale;
        bottom *= scale;
    }
    return PageLayout{QSizeF(width, height), QMarginsF(left, top, right, bottom)};
}

// The reader's documents come with their margin and metrics set; these are
// set again before the layout exists for copies, since changing them later
// lays the whole document out again.
void prepareForLayout(QTextDocument &document, QPaintDevice *device)
{
    if (document.documentMargin() != 0)
        document.setDocumentMargin(0);
    if (!document.useDesignMetrics())
        document.setUseDesignMetrics(true);
    // Every document shares the 96 DPI device, so all lengths are in its pixels.
    document.documentLayout()->setPaintDevice(device);
}

bool hasFields(const QTextDocument &document)
{
    // True at the first fragment that carries a field kind; paintHeaderFooter rewrites only
    // documents for which this was true.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                return true;
    return false;
}

// A table's header rows (\trhdr), which each page the table continues on repeats.
struct TableHeader
{
    // In body pixels: the top of the first header row, the top of the first row below the header
    // rows, and the table's bottom. A page that starts between rowsBottom and tableBottom repeats
    // the rows.
    double top, rowsBottom, tableBottom;
};

// Everything the pages draw, shared by their paint functions.
class LaidOutRtf
{
public:
    LaidOutRtf(RtfDocument rtf, const PageLayout &layout);

    int pageCount() const { return m_pageCount; }
    void paintPage(QPainter &painter, int index) const;
    std::vector<std::vector<PageLink>> links() const;
    // The characters of the text that no installed font has a glyph for.
    QString undrawableCharacters() const;
    // What the reader of the PDF should know: characters no font can draw,
    // text of pictures that cannot be shown.
    QString note() const;

private:
    // One plan per page, in page order, made by paginate.
    struct PagePlan
    {
        double bodyEnd;                    // where the page's text ends (pixels, body coordinates)
        bool notes;                        // has a part of the footnotes
        std::optional<TableHeader> header; // header rows shown above the page's text
    };

    QTextDocument *headerFooterFor(int index, bool footer) const;
    void paintHeaderFooter(QPainter &painter, QTextDocument &document, int index, bool footer) const;
    void paginate();
    void paintNotes(QPainter &painter, int index) const;
    double repeatedHeight(int index) const
    {
        const std::optional<TableHeader> &header = m_plans[size_t(index)].header;
        return header ? header->rowsBottom - header->top : 0;
    }

    std::unique_ptr<QImage> m_device; // first: the documents keep a pointer to it
    RtfDocument m_rtf;
    PageLayout m_layout;
    double m_textWidth = 0; // pixels at 96 DPI
    double m_textHeight = 0;
    double m_bodyTop = 0; // points: the top margin, or lower when a header reaches below it
    int m_pageCount = 1;
    // Whether each header or footer kind holds fields; set in the constructor.
    std::array<bool, readers::rtf::kHeaderFooterKinds> m_hasFields{};
    // The header rows of the body's top-level tables, gathered by addTableRules.
    std::vector<TableHeader> m_headers;
    std::vector<PagePlan> m_plans;
    TextSlices m_body;  // by page
    TextSlices m_notes; // by page
};

// Room the footnote separator takes above the notes, and its length.
constexpr double kSeparatorSpace = 12 * kPixelsPerPoint;
// The rule is two inches long, shortened to the text width when that is narrower (see paintNotes).
constexpr double kSeparatorLength = 144 * kPixelsPerPoint;

LaidOutRtf::LaidOutRtf(RtfDocument rtf, const PageLayout &layout)
    : m_device(layoutDevice()), m_rtf(std::move(rtf)), m_layout(layout)
{
    // The text width comes from the printable area. The height is worked out below, after the
    // headers and footers have been measured.
    const QRectF text = layout.printableRect();
    m_textWidth = text.width() * kPixelsPerPoint;
    // Headers and footers taller than their margin push the body text away
    // from them, as in Word: the body starts below the tallest header.
    double headerBottom = 0;
    double footerTop = 0;
    for (int kind = 0; kind < readers::rtf::kHeaderFooterKinds; ++kind) {
        QTextDocument *document = m_rtf.headerFooters[size_t(kind)].get();
        if (!document)
            continue;
        prepareForLayout(*document, m_device.get());
        document->setTextWidth(m_textWidth);
        reachFarTabStops(*document, m_textWidth);
        m_hasFields[size_t(kind)] = hasFields(*document);
        // The height is converted back to points. headerY and footerY are twips from the paper's
        // top and bottom: a header at 720 twips (36 points) that is 50 points tall ends at 86,
        // below a 72-point margin, so the body starts at 86.
        const double height = document->size().height() / kPixelsPerPoint;
        // Kinds numbered below Footer are treated as headers, the rest as footers.
        if (kind < int(HeaderFooterKind::Footer))
            headerBottom = std::max(headerBottom, m_rtf.pageSetup.headerY / 20.0 + height);
        else
            footerTop = std::max(footerTop, m_rtf.pageSetup.footerY / 20.0 + height);
    }
    const double paperHeight = layout.paperSize.height();
    m_bodyTop = std::max(layout.margins.top(), headerBottom);
    double bodyBottom = std::max(layout.margins.bottom(), footerTop);
    // If the headers and footers together would leave less than an inch of body, they no longer
    // push it, and the margins are used as given.
    if (paperHeight - m_bodyTop - bodyBottom < kMinText) {
        m_bodyTop = layout.margins.top();
        bodyBottom = layout.margins.bottom();
    }
    // The text height in layout pixels, the band height each page's body and notes share.
    m_textHeight = (paperHeight - m_bodyTop - bodyBottom) * kPixelsPerPoint;
    // The text is laid out as one long page and cut into pages here, so
    // that each page can keep room for its footnotes.
    // (Qt lays a text out lazily; asking its size finishes the layout.)
    prepareForLayout(*m_rtf.body, m_device.get());
    m_rtf.body->setTextWidth(m_textWidth);
    reachFarTabStops(*m_rtf.body, m_textWidth);
    m_rtf.body->size();
    // The footnotes are laid out at the same width; paginate cuts their own flow into per-page
    // parts.
    if (m_rtf.footnotes) {
        prepareForLayout(*m_rtf.footnotes, m_device.get());
        m_rtf.footnotes->setTextWidth(m_textWidth);
        m_rtf.footnotes->size();
    }
    paginate();
}

// Paragraphs kept whole (\keep), kept with the next one (\keepn), and
// widow and orphan control: a paragraph's first two and last two lines on one page.
void addParagraphRules(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, bool widowControl)
{
    bool keeping = false; // the paragraph before is kept with this one
    double keptTop = 0;   // from the top of its last line
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const int count = layout ? layout->lineCount() : 0;
        // Hidden blocks and blocks without lines get no rules, and a pending keep-with-next passes
        // on to the next block that has lines.
        if (!block.isVisible() || count < 1)
            continue;
        const double origin = rects.lineOrigin(block).y();
        auto top = [&](int i) { return origin + layout->lineAt(i).y(); };
        auto bottom = [&](int i) { return top(i) + layout->lineAt(i).height(); };
        const QTextBlockFormat format = block.blockFormat();
        if (keeping) {
            // Keep-with-next: from the top of the previous paragraph's last line to the bottom of
            // this paragraph's first line, so no cut falls between them.
            flow.keep({keptTop, bottom(0)});
            keeping = false;
        }
        // Keep-together: the whole paragraph is one span.
        if (format.nonBreakableLines() && count > 1)
            flow.keep({top(0), bottom(count - 1)});
        // A paragraph's own widow-control setting wins over the document's.
        const bool widows = format.hasProperty(readers::rtf::kWidowControlProperty)
                                ? format.boolProperty(readers::rtf::kWidowControlProperty)
                                : widowControl;
        if (widows && count > 1) {
            flow.keep({top(0), bottom(1)});
            flow.keep({top(count - 2), bottom(count - 1)});
        }
        // Keep-with-next is ignored for paragraphs inside tables.
        if (format.boolProperty(readers::rtf::kKeepWithNextProperty) && !QTextCursor(block).currentTable()) {
            keeping = true;
            keptTop = top(count - 1);
        }
    }
}

// Per table row, in body pixels, the extremes over its cells. Sentinels of plus or minus 1e300
// mean that no cell set the value.
struct RowPlaces
{
    std::vector<double> top, bottom, firstLineBottom;
    std::vector<bool> keep;
};

RowPlaces rowPlaces(const BlockRects &rects, QTextTable *table)
{
    const int rows = table->rows();
    RowPlaces places;
    // Tops start at 1e300 and bottoms at -1e300, so min and max take the first real value. A row
    // in which no cell starts keeps a top of 1e300, and callers skip it.
    places.top.assign(size_t(rows), 1e300);
    places.bottom.assign(size_t(rows), -1e300);
    places.firstLineBottom.assign(size_t(rows), -1e300);
    places.keep.assign(size_t(rows), false);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt on a position covered by a merged cell returns the cell at its own origin, so
            // each cell is counted only once, at its first row and column.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            const QTextBlock first = cell.firstCursorPosition().block();
            const QRectF firstRect = rects.rect(first);
            const QRectF lastRect = rects.rect(cell.lastCursorPosition().block());
            // The top includes the cell's padding, so a cut at the row's top lies above the cell's
            // content.
            places.top[size_t(r)] = std::min(places.top[size_t(r)], firstRect.top() - format.topPadding());
            // A cell that spans rows does not show where its first row ends, so only single-row
            // cells set the bottom.
            if (cell.rowSpan() == 1)
                places.bottom[size_t(r)] =
                    std::max(places.bottom[size_t(r)], lastRect.bottom() + format.bottomPadding());
            if (first.layout() && first.layout()->lineCount() > 0) {
                const QTextLine line = first.layout()->lineAt(0);
                // The bottom of the first line of the cell's first block; addTableRules keeps the
                // span from the row's top to here together.
                places.firstLineBottom[size_t(r)] =
                    std::max(places.firstLineBottom[size_t(r)], rects.lineOrigin(first).y() + line.y() + line.height());
            }
            if (format.boolProperty(readers::rtf::kRowKeepProperty))
                places.keep[size_t(r)] = true;
        }
    }
    return places;
}

// Rows: their tops are places to cut, preferred to a cut below a row's
// first lines; rows with \trkeep are kept whole. Tables with header rows
// (\trhdr) show them again on each page they continue on.
void addTableRules(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, QTextFrame *frame,
                   std::vector<TableHeader> &headers)
{
    // Recurses into every child frame, table or not, so nested tables get row rules too; repeated
    // headers are limited to the root frame below.
    for (QTextFrame *child : frame->childFrames()) {
        addTableRules(flow, body, rects, child, headers);
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table || table->rows() < 1)
            continue;
        const RowPlaces rows = rowPlaces(rects, table);
        for (size_t r = 0; r < rows.top.size(); ++r) {
            if (rows.top[r] > 1e299)
                continue;
            // Each row's top is offered as a place to cut.
            flow.place(rows.top[r]);
            if (rows.firstLineBottom[r] > rows.top[r])
                flow.keep({rows.top[r], rows.firstLineBottom[r]});
            if (rows.keep[r] && rows.bottom[r] > rows.top[r])
                flow.keep({rows.top[r], rows.bottom[r]});
        }
        const int headerRows = table->format().headerRowCount();
        // Header rows repeat only for tables directly in the root frame that have at least one row
        // below them, and only when the tops of both the header and the first row below it are
        // known.
        if (frame == body.rootFrame() && headerRows > 0 && headerRows < table->rows() && rows.top[0] < 1e299
            && rows.top[size_t(headerRows)] < 1e299) {
            const double tableBottom = body.documentLayout()->frameBoundingRect(table).bottom();
            headers.push_back({rows.top[0], rows.top[size_t(headerRows)], tableBottom});
            // The header rows go with the first row below them.
            flow.keep({rows.top[0], std::max(rows.top[size_t(headerRows)], rows.firstLineBottom[size_t(headerRows)])});
        }
    }
}

void LaidOutRtf::paginate()
{
    QTextDocument &body = *m_rtf.body;
    // Shared, because TextSlices keeps these rectangles after paginate returns.
    auto rects = std::make_shared<const BlockRects>(body);
    TextFlow flow(body, *rects);
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A page break before a paragraph forces a cut at the top of its first line.
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            flow.forceBreak(rects->firstLineTop(block));
    }
    for (QTextFrame *frame : body.rootFrame()->childFrames()) {
        // The same for frames, such as tables, that have a page break before them.
        if (frame->frameFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            flow.forceBreak(body.documentLayout()->frameBoundingRect(frame).top());
    }
    addParagraphRules(flow, body, *rects, m_rtf.pageSetup.widowControl);
    addTableRules(flow, body, *rects, body.rootFrame(), m_headers);
    // All rules are added before finish, and every cut is asked for after it.
    flow.finish();
    // The header rows a page starting at `y` repeats, if any.
    auto headerAt = [this](double y) -> const TableHeader * {
        // A page that starts from the header rows' bottom up to just before the table's bottom
        // repeats them; the 0.01 allows for rounding.
        for (const TableHeader &header : m_headers)
            if (y >= header.rowsBottom - 0.01 && y < header.tableBottom - 0.01)
                return &header;
        return nullptr;
    };

    // The footnotes' references: where each is, and where its note ends in the notes' text.
    struct Reference
    {
        double y;
        double noteEnd;
    };
    std::vector<Reference> references;
    std::optional<TextFlow> noteFlow;
    std::shared_ptr<const BlockRects> noteRects;
    // The notes get their own flow, with no rules beyond finish.
    if (QTextDocument *notes = m_rtf.footnotes.get()) {
        noteRects = std::make_shared<const BlockRects>(*notes);
        noteFlow.emplace(*notes, *noteRects);
        noteFlow->finish();
        // Each note ends where the next one starts.
        std::vector<std::pair<int, double>> starts; // block number, top
        // footnoteBlocks maps a note's number to its first block in the notes document; negative
        // entries have no block and are left out. The starts are sorted by block number.
        for (const int number : m_rtf.footnoteBlocks)
            if (number >= 0)
                starts.push_back({number, 0});
        std::sort(starts.begin(), starts.end());
        for (auto &[number, top] : starts)
            top = noteRects->firstLineTop(notes->findBlockByNumber(number));
        // upper_bound with (number, 1e300) finds the first note that starts in a later block, and
        // that note's top is where this one ends; the last note ends at the flow's end. For
        // example, with starts at blocks 0, 3 and 7, the note at block 3 ends at block 7's top.
        auto noteEnd = [&](int number) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), std::pair{number, 1e300});
            return next == starts.end() ? noteFlow->end() : next->second;
        };
        for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (!format.hasProperty(readers::rtf::kNoteAnchorProperty))
                    continue;
                const int note = format.intProperty(readers::rtf::kNoteAnchorProperty);
                // Anchors whose note number is out of range or has no block are skipped.
                if (note < 0 || size_t(note) >= m_rtf.footnoteBlocks.size() || m_rtf.footnoteBlocks[size_t(note)] < 0)
                    continue;
                const QTextLayout *layout = block.layout();
                const QTextLine line = layout->lineForTextPosition(fragment.position() - block.position());
                if (!line.isValid())
                    continue;
                // A reference's y is the top of the line that holds the anchor, in body pixels.
                references.push_back(
                    {rects->lineOrigin(block).y() + line.y(), noteEnd(m_rtf.footnoteBlocks[size_t(note)])});
            }
        }
        // Sorted by position so that the page loop can walk them once, with `reference` as its
        // index.
        std::sort(references.begin(), references.end(), [](const auto &a, const auto &b) { return a.y < b.y; });
    }

    std::vector<std::pair<double, double>> bodyBands, noteBands;
    double start = 0;
    // notesShown and notesDue are positions in the notes document's pixels.
    double notesShown = 0; // how far the notes' text has been put on pages
    double notesDue = 0;   // how far the references so far need it
    size_t reference = 0;
    // A page at least; no more pages than lines (a guard against any loop that fails to move on).
    const size_t maxPages =
        size_t(body.blockCount()) * 4 + (noteFlow ? size_t(m_rtf.footnotes->blockCount()) * 4 : 0) + 4;
    // The loop continues until at least one page exists (an empty document still gets one), no
    // body text remains, and all owed notes are shown.
    while (bodyBands.empty() || start < flow.end() - 0.01 || notesShown < notesDue - 0.01) {
        if (bodyBands.size() >= maxPages)
            break;
        // The notes needed if the page's body ends at `next`: the furthest note end among
        // references above `next`, or what earlier pages already owed, whichever is further.
        auto dueWith = [&](double next) {
            double due = notesDue;
            for (size_t i = reference; i < references.size() && references[i].y < next - 0.01; ++i)
                due = std::max(due, references[i].noteEnd);
            return due;
        };
        // The room that owed, unshown notes would take: the separator plus their height. With 40
        // pixels owed and nothing shown, it is kSeparatorSpace + 40.
        auto footRoom = [&](double next) {
            const double due = dueWith(next);
            return due > notesShown + 0.01 ? kSeparatorSpace + due - notesShown : 0.0;
        };
        TextFlow::Cut cut{start, start};
        const TableHeader *header = headerAt(start);
        const double repeated = header ? header->rowsBottom - header->top : 0;
        // Repeated header rows take room only when they are under half the text height; taller
        // ones are not repeated at all.
        const double height = m_textHeight - (repeated < m_textHeight / 2 ? repeated : 0);
        if (repeated >= m_textHeight / 2)
            header = nullptr;
        if (start < flow.end() - 0.01) {
            // The best cut within the page height, or, when none fits, the next cut after `start`,
            // so the page still moves on.
            cut = flow.cut(start, start + height).value_or(flow.nextCut(start));
            // Room for the notes of the page's references: the text ends higher until they fit.
            for (double foot = footRoom(cut.next); cut.end - start + foot > height + 0.01;) {
                const std::optional<TextFlow::Cut> shorter = flow.cut(start, start + height - foot);
                if (!shorter || shorter->next >= cut.next - 0.01)
                    break;
                cut = *shorter;
                foot = footRoom(cut.next);
            }
        }
        const double due = dueWith(cut.next);
        double notesTo = notesShown;
        if (noteFlow && due > notesShown + 0.01) {
            // As much of the notes as fits; a long note goes on on the next page.
            const double room = height - (cut.end - start) - kSeparatorSpace;
            if (due - notesShown <= room + 0.01)
                notesTo = due;
            else if (const std::optional<TextFlow::Cut> part = noteFlow->cut(notesShown, notesShown + room))
                notesTo = part->next;
            else if (cut.next <= start + 0.01)
                notesTo = noteFlow->nextCut(notesShown).next;
        }
        // References above this page's end are now accounted for.
        while (reference < references.size() && references[reference].y < cut.next - 0.01)
            ++reference;
        notesDue = due;
        // A page has notes only when notesTo moved past notesShown.
        m_plans.push_back({cut.end, notesTo > notesShown + 0.01, header ? std::optional(*header) : std::nullopt});
        bodyBands.push_back({start, cut.next});
        noteBands.push_back({notesShown, notesTo});
        notesShown = notesTo;
        start = cut.next;
    }
    m_pageCount = int(bodyBands.size());
    // One band [start, next) per page, which TextSlices draws.
    m_body = TextSlices(body, rects, std::move(bodyBands));
    if (m_rtf.footnotes)
        m_notes = TextSlices(*m_rtf.footnotes, noteRects, std::move(noteBands));
}

void LaidOutRtf::paintNotes(QPainter &painter, int index) const
{
    if (!m_rtf.footnotes || !m_plans[size_t(index)].notes)
        return;
    const auto [from, to] = m_notes.band(index);
    const double bodyTop = m_bodyTop * kPixelsPerPoint;
    const double left = m_layout.margins.left() * kPixelsPerPoint;
    // By default the notes sit at the bottom of the text area.
    double top = bodyTop + m_textHeight - (to - from);
    // With footnotes beneath the text, the notes move up to just under the page's last body line
    // (the band height plus any repeated header) and the separator, when that is higher.
    if (m_rtf.footnotesBeneathText)
        top = std::min(top, bodyTop + repeatedHeight(index) + m_plans[size_t(index)].bodyEnd - m_body.band(index).first
                                + kSeparatorSpace);
    painter.save();
    painter.setPen(QPen(Qt::black, 0.5 * kPixelsPerPoint));
    // The rule is drawn halfway into the separator space above the notes.
    const double rule = top - kSeparatorSpace / 2;
    painter.drawLine(QLineF(left, rule, left + std::min(kSeparatorLength, m_textWidth), rule));
    painter.restore();
    m_notes.draw(painter, index, QPointF(left, top), -left, m_layout.paperSize.width() * kPixelsPerPoint);
}

QTextDocument *LaidOutRtf::headerFooterFor(int index, bool footer) const
{
    const RtfPageSetup &setup = m_rtf.pageSetup;
    auto get = [&](HeaderFooterKind header, HeaderFooterKind footerKind) {
        return m_rtf.headerFooters[size_t(footer ? footerKind : header)].get();
    };
    // With a title page, page 0 uses only the first-page kinds; if those are absent, the first
    // page has no header or footer.
    if (index == 0 && setup.titlePage)
        return get(HeaderFooterKind::HeaderFirst, HeaderFooterKind::FooterFirst);
    // Parity comes from the printed number: with firstPageNumber 1, index 0 is page 1, odd, and
    // gets the right-hand kind.
    const bool odd = (setup.firstPageNumber + index) % 2 != 0;
    if (setup.facingPages) {
        // Facing pages use right for odd and left for even, and fall through to the general order
        // below when that kind is missing.
        if (QTextDocument *sided = odd ? get(HeaderFooterKind::HeaderRight, HeaderFooterKind::FooterRight)
                                       : get(HeaderFooterKind::HeaderLeft, HeaderFooterKind::FooterLeft))
            return sided;
    }
    // \header serves every page; writers that only give \headerr or \headerl mean the same.
    for (auto [header, footerKind] : {std::pair{HeaderFooterKind::Header, HeaderFooterKind::Footer},
                                      std::pair{HeaderFooterKind::HeaderRight, HeaderFooterKind::FooterRight},
                                      std::pair{HeaderFooterKind::HeaderLeft, HeaderFooterKind::FooterLeft}}) {
        if (QTextDocument *document = get(header, footerKind))
            return document;
    }
    return nullptr;
}

void LaidOutRtf::paintHeaderFooter(QPainter &painter, QTextDocument &document, int index, bool footer) const
{
    const auto kind = std::find_if(m_rtf.headerFooters.begin(), m_rtf.headerFooters.end(),
                                   [&](const auto &candidate) { return candidate.get() == &document; });
    // Only documents known to hold fields are rewritten.
    if (kind != m_rtf.headerFooters.end() && m_hasFields[size_t(kind - m_rtf.headerFooters.begin())]) {
        // Page numbers: this page's numbers replace the last page's, which
        // lays out one line again rather than a whole copy of the header.
        struct Field
        {
            int position, length;
            QTextCharFormat format;
        };
        std::vector<Field> fields;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                    fields.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        // Fields are replaced back to front, so a replacement of a different length (9 becoming
        // 10) does not move the positions of earlier fields still to be replaced.
        for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
            const auto fieldKind = FieldKind(field->format.intProperty(kFieldKindProperty));
            // A PageCount field takes the total number of pages; other fields take the printed
            // page number, firstPageNumber + index.
            const int number =
                fieldKind == FieldKind::PageCount ? m_pageCount : m_rtf.pageSetup.firstPageNumber + index;
            const QString text = QString::number(number);
            QTextCursor cursor(&document);
            cursor.setPosition(field->position);
            cursor.setPosition(field->position + field->length, QTextCursor::KeepAnchor);
            // The text is replaced only when it differs, so a number that stays the same causes no
            // new layout.
            if (cursor.selectedText() != text)
                cursor.insertText(text, field->format);
        }
    }
    const double paperHeight = m_layout.paperSize.height() * kPixelsPerPoint;
    const double height = document.size().height();
    // A header's top sits headerY below the paper's top; a footer's bottom sits footerY above the
    // paper's bottom. Both are converted from twips to pixels.
    double y = footer ? paperHeight - m_rtf.pageSetup.footerY / 20.0 * kPixelsPerPoint - height
                      : m_rtf.pageSetup.headerY / 20.0 * kPixelsPerPoint;
    // Clamped onto the paper; a document taller than the paper starts at 0.
    y = std::clamp(y, 0.0, std::max(0.0, paperHeight - height));
    painter.save();
    painter.translate(m_layout.margins.left() * kPixelsPerPoint, y);
    // Paragraph borders and shading too: a rule under a header, a box around a footer.
    const std::vector<ParagraphDecorations> decorations =
        paragraphDecorations(document, BlockRects(document), 1, [](double, double) { return 0; });
    for (const auto &[rect, color] : decorations.front().fills)
        painter.fillRect(rect, color);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    for (const BorderLine &line : decorations.front().lines) {
        painter.setPen(line.pen);
        painter.drawLine(line.line);
    }
    painter.restore();
}

void LaidOutRtf::paintPage(QPainter &painter, int index) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here the painter works in layout pixels, scaled back to points.
    painter.scale(1 / kPixelsPerPoint, 1 / kPixelsPerPoint);

    // The page's band of the long text, as wide as the paper (tables may reach into the margins).
    const double left = m_layout.margins.left() * kPixelsPerPoint;
    const double paperWidth = m_layout.paperSize.width() * kPixelsPerPoint;
    double top = m_bodyTop * kPixelsPerPoint;
    // Repeated header rows are drawn from the body at the top of the page, and the page's band is
    // drawn below them.
    if (const std::optional<TableHeader> &header = m_plans[size_t(index)].header) {
        m_body.drawRange(painter, header->top, header->rowsBottom, QPointF(left, top), -left, paperWidth);
        top += header->rowsBottom - header->top;
    }
    m_body.draw(painter, index, QPointF(left, top), -left, paperWidth);
    paintNotes(painter, index);

    // Headers and footers are painted last, over the body.
    if (QTextDocument *header = headerFooterFor(index, false))
        paintHeaderFooter(painter, *header, index, false);
    if (QTextDocument *footer = headerFooterFor(index, true))
        paintHeaderFooter(painter, *footer, index, true);
    painter.restore();
}

std::vector<std::vector<PageLink>> LaidOutRtf::links() const
{
    std::vector<std::vector<PageLink>> pages(static_cast<size_t>(m_pageCount));
    const QTextDocument &body = *m_rtf.body;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        // The block's top-left corner in the long page's coordinates; line positions are relative
        // to it.
        const QPointF origin = body.documentLayout()->blockBoundingRect(block).topLeft();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length();
            // A link that runs across lines gives one rectangle per line.
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const double x1 = line.cursorToX(from);
                const double x2 = line.cursorToX(to);
                QRectF rect(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
                // The page whose band holds the rectangle. It is moved into that page's
                // coordinates: minus the band's start, plus the left margin, the body's top and
                // the repeated header's height.
                const int page = m_body.bandOf(rect.top(), rect.bottom());
                rect.translate(m_layout.margins.left() * kPixelsPerPoint,
                               m_bodyTop * kPixelsPerPoint + repeatedHeight(page) - m_body.band(page).first);
                // Pixels back to points, the units of PageLink.
                const QRectF points(rect.topLeft() / kPixelsPerPoint, rect.size() / kPixelsPerPoint);
                pages[size_t(page)].push_back(PageLink{points, format.anchorHref()});
            }
        }
    }
    return pages;
}

// Characters for which Qt finds no glyph in the format's font or in any
// font it falls back to come out as glyph 0, the font's empty glyph: a box
// on the page and nothing in the PDF's text. A character the format's font
// lacks is shaped alone, with Qt's own fallback, to see which glyph it gets.
bool drawable(char32_t c, const QFont &font)
{
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    // A one-line layout of the single character in the format's font, so that Qt's fallback
    // chooses a font for it.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return !runs.isEmpty() && std::all_of(runs.begin(), runs.end(), [](const QGlyphRun &run) {
        return !run.glyphIndexes().isEmpty() && !run.glyphIndexes().contains(0u);
    });
}

// The sets are shared across documents, so each character the fonts lack is shaped at most once.
void collectUndrawable(const QTextDocument &document, std::set<char32_t> &checked, std::set<char32_t> &missing)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            std::optional<QFont> font;
            std::optional<QFontMetricsF> metrics;
            for (const char32_t c : fragment.text().toUcs4()) {
                const QChar::Category category = QChar::category(c);
                // Skipped: ASCII, spaces, control and format characters, the object replacement
                // character Qt uses for inline objects, and characters already checked.
                if (c < 0x80 || QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format
                    || c == QChar::ObjectReplacementCharacter || checked.count(c))
                    continue;
                // The font and metrics are made once per fragment, and only when a character needs
                // checking.
                if (!metrics) {
                    font.emplace(fragment.charFormat().font());
                    metrics.emplace(*font);
                }
                // Characters the format's font has pass without being recorded, and only the ones
                // it lacks are shaped.
                if (metrics->inFontUcs4(uint(c)))
                    continue;
                checked.insert(c);
                if (!drawable(c, *font))
                    missing.insert(c);
            }
        }
    }
}

QString LaidOutRtf::undrawableCharacters() const
{
    std::set<char32_t> checked, missing;
    collectUndrawable(*m_rtf.body, checked, missing);
    if (m_rtf.footnotes)
        collectUndrawable(*m_rtf.footnotes, checked, missing);
    for (const auto &document : m_rtf.headerFooters)
        if (document)
            collectUndrawable(*document, checked, missing);
    if (missing.empty())
        return {};
    QStringList shown;
    for (const char32_t c : missing) {
        // At most 20 characters are listed: 25 missing gives 20 codes and "and 5 more".
        if (shown.size() == 20) {
            shown << QStringLiteral("and %1 more").arg(missing.size() - 20);
            break;
        }
        // At least four hex digits, in upper case, as in U+00E9.
        shown << QStringLiteral("U+") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("No installed font can draw %1 character(s) of the document; they show as "
                          "empty boxes and are missing from the PDF's text: %2.")
        .arg(missing.size())
        .arg(shown.join(QLatin1String(", ")));
}

QString LaidOutRtf::note() const
{
    QStringList parts{undrawableCharacters()};
    if (m_rtf.pictures)
        parts << readers::metafile::textNotShownNote(m_rtf.pictures->textNotShown());
    // Empty parts are dropped, so the joined note has no stray spaces.
    parts.removeAll(QString());
    return parts.join(u' ');
}

Document pagesOf(RtfDocument rtf, const PageLayout &defaultLayout)
{
    // The RTF's own page setup overrides the default layout where its values are valid.
    const PageLayout layout = pageLayoutFor(rtf.pageSetup, defaultLayout);
    Document document;
    document.title = rtf.title;
    // Shared and captured by every page's paint function, so the layout lives as long as any of
    // its pages.
    auto shared = std::make_shared<const LaidOutRtf>(std::move(rtf), layout);
    // Links are gathered per page before the pages are built, then moved into their pages.
    std::vector<std::vector<PageLink>> links = shared->links();
    document.note = shared->note();
    document.pages.reserve(size_t(shared->pageCount()));
    for (int index = 0; index < shared->pageCount(); ++index) {
        Page page;
        page.layout = layout;
        page.paint = [shared, index](QPainter &painter) { shared->paintPage(painter, index); };
        page.links = std::move(links[size_t(index)]);
        document.pages.push_back(std::move(page));
    }
    return document;
}

} // namespace

model::Result<Document> layOutRtfData(const QByteArray &rtf, const PageLayout &defaultLayout)
{
    model::Result<RtfDocument> read = readers::rtf::readRtf(rtf);
    if (!read)
        return read.error();
    // A bad_alloc while laying out or painting the pages becomes an OutOfMemory error.
    try {
        return pagesOf(std::move(*read), defaultLayout);
    } catch (const std::bad_alloc &) {
        return Error(ErrorCode::OutOfMemory, {}, QStringLiteral("The document's pages do not fit in memory."));
    }
}

model::Result<Document> layOutRtf(const QString &path, const PageLayout &defaultLayout)
{
    const QFileInfo info(path);
    // An empty path or a file that does not exist gives FileNotFound.
    if (path.isEmpty() || !info.exists())
        return Error(ErrorCode::FileNotFound, path);
    if (info.isDir())
        return Error(ErrorCode::PathFileAccessError, path, QStringLiteral("This is a folder, not a file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll reports failure through file.error(), which is checked here.
    if (file.error() != QFileDevice::NoError)
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    model::Result<Document> document = layOutRtfData(bytes, defaultLayout);
    // An error from reading or from layout gets the path attached.
    if (!document)
        return document.error().withPath(path);
    return document;
}

} // namespace quillary::components

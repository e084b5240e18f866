#include "components/rtf_layout/rtf_pages.h"

#include "components/rtf_layout/rtf_page_plan.h"
#include "components/rtf_layout/rtf_table_borders.h"
#include "components/rtf_layout/tab_stops.h"
#include "components/rtf_layout/text_flow.h"

#include "readers/rtf/rtf_picture.h"

#include <QAbstractTextDocumentLayout>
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
#include <functional>
#include <map>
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
constexpr double kMaxPaper = 1584;
constexpr double kMinText = 72;

// A QImage of 96 DPI: Qt's text layout takes format lengths as pixels at
// 96 DPI, so laying out on this device keeps every length as the reader
// wrote it; painting scales by 72/96 to points.
std::unique_ptr<QImage> layoutDevice()
{
    auto device = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(readers::rtf::kLayoutDpi / 0.0254);
    device->setDotsPerMeterX(dotsPerMeter);
    device->setDotsPerMeterY(dotsPerMeter);
    return device;
}

model::PageLayout pageLayoutFor(const RtfPageSetup &setup, const model::PageLayout &fallback)
{
    auto points = [](const std::optional<int> &twips, double otherwise) { return twips ? *twips / 20.0 : otherwise; };
    double width = points(setup.paperWidth, fallback.paperSize.width());
    double height = points(setup.paperHeight, fallback.paperSize.height());
    if (!(width >= kMinPaper && width <= kMaxPaper))
        width = std::clamp(fallback.paperSize.width(), kMinPaper, kMaxPaper);
    if (!(height >= kMinPaper && height <= kMaxPaper))
        height = std::clamp(fallback.paperSize.height(), kMinPaper, kMaxPaper);
    if (setup.landscape && width < height)
        std::swap(width, height);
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
    return model::PageLayout{QSizeF(width, height), QMarginsF(left, top, right, bottom)};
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
    document.documentLayout()->setPaintDevice(device);
}

// Lays a text out again from its start after an edit to text already laid
// out. Qt re-lays out an edited text only in part, and blocks below the edit
// can keep their places from before it: pages cut from such a layout lose
// paragraphs (a document's last paragraph went missing after a contents list
// whose right tab stops lay past the margin had been re-formatted in place;
// rtf_pages_test keepsEveryParagraphAfterReformattedLines).
void layOutAgain(QTextDocument &document)
{
    document.markContentsDirty(0, document.characterCount());
    document.size();
}

bool hasFields(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                return true;
    return false;
}

// One section's pages: their paper, the room for its text and its columns.
struct SectionPages
{
    const readers::rtf::RtfSection *rtf = nullptr;
    model::PageLayout layout;
    double bodyTop = 0;    // points: the top margin, or lower when a header reaches below it
    double textHeight = 0; // pixels at 96 DPI
    double textWidth = 0;
    double columnWidth = 0;
    double columnSpace = 0;
    int columns = 1;
    std::shared_ptr<const BlockRects> rects;
    std::unique_ptr<TextFlow> flow;
    TextSlices slices;
};

// Everything the pages draw, shared by their paint functions.
class LaidOutRtf
{
public:
    LaidOutRtf(RtfDocument rtf, const model::PageLayout &defaultLayout);

    int pageCount() const { return int(m_plan.pages.size()); }
    const model::PageLayout &pageLayout(int index) const { return sectionOf(index).layout; }
    void paintPage(QPainter &painter, int index) const;
    std::vector<std::vector<model::PageLink>> links() const;
    // The characters of the text that no installed font has a glyph for.
    QString undrawableCharacters() const;
    // What the reader of the PDF should know: characters no font can draw,
    // text of pictures that cannot be shown.
    QString note() const;

private:
    // Where a band of a section's text is drawn: its page and its top-left corner (pixels).
    struct Placement
    {
        int page;
        QPointF at;
    };

    const SectionPages &sectionOf(int page) const { return m_sections[size_t(m_plan.pages[size_t(page)].section)]; }
    void layOutSection(SectionPages &section, const model::PageLayout &defaultLayout);
    QTextDocument *headerFooterFor(int index, bool footer) const;
    void paintHeaderFooter(QPainter &painter, QTextDocument &document, int index, bool footer) const;
    void paginate();
    void numberNotesByPage();
    void paintNotes(QPainter &painter, int index) const;
    void paintColumnLines(QPainter &painter, const PagePlan &page, const RegionPlan &region) const;
    QPointF columnOrigin(const PagePlan &page, const RegionPlan &region, int column) const;

    std::unique_ptr<QImage> m_device; // first: the documents keep a pointer to it
    RtfDocument m_rtf;
    std::vector<SectionPages> m_sections;
    std::map<const QTextDocument *, bool> m_hasFields;
    PageFlowPlan m_plan;
    std::vector<std::vector<Placement>> m_placements; // by section, by band
    TextSlices m_notes;                               // by page
};

// Room the footnote separator takes above the notes, and its length.
constexpr double kSeparatorSpace = 12 * kPixelsPerPoint;
constexpr double kSeparatorLength = 144 * kPixelsPerPoint;

void LaidOutRtf::layOutSection(SectionPages &section, const model::PageLayout &defaultLayout)
{
    const readers::rtf::RtfSection &rtf = *section.rtf;
    const model::PageLayout layout = pageLayoutFor(rtf.pageSetup, defaultLayout);
    section.layout = layout;
    section.textWidth = layout.printableRect().width() * kPixelsPerPoint;
    // Columns at least an inch wide: fewer of them where the page has no room.
    section.columnSpace = std::max(0, rtf.columnSpace) / 20.0 * kPixelsPerPoint;
    int columns = std::max(1, rtf.columns);
    const double minColumn = kMinText * kPixelsPerPoint;
    while (columns > 1 && (section.textWidth - (columns - 1) * section.columnSpace) / columns < minColumn)
        --columns;
    section.columns = columns;
    section.columnWidth = (section.textWidth - (columns - 1) * section.columnSpace) / columns;
    // Headers and footers taller than their margin push the body text away
    // from them, as in Word: the body starts below the tallest header.
    double headerBottom = 0;
    double footerTop = 0;
    for (int kind = 0; kind < readers::rtf::kHeaderFooterKinds; ++kind) {
        QTextDocument *document = rtf.headerFooters[size_t(kind)].get();
        if (!document)
            continue;
        if (!m_hasFields.count(document)) {
            prepareForLayout(*document, m_device.get());
            m_hasFields[document] = hasFields(*document);
        }
        if (document->textWidth() != section.textWidth) {
            reachFarTabStops(*document, section.textWidth);
            document->setTextWidth(section.textWidth);
        }
        const double height = document->size().height() / kPixelsPerPoint;
        if (kind < int(HeaderFooterKind::Footer))
            headerBottom = std::max(headerBottom, rtf.pageSetup.headerY / 20.0 + height);
        else
            footerTop = std::max(footerTop, rtf.pageSetup.footerY / 20.0 + height);
    }
    const double paperHeight = layout.paperSize.height();
    section.bodyTop = std::max(layout.margins.top(), headerBottom);
    double bodyBottom = std::max(layout.margins.bottom(), footerTop);
    if (paperHeight - section.bodyTop - bodyBottom < kMinText) {
        section.bodyTop = layout.margins.top();
        bodyBottom = layout.margins.bottom();
    }
    section.textHeight = (paperHeight - section.bodyTop - bodyBottom) * kPixelsPerPoint;
    // The text is laid out as one long page and cut into pages here, so
    // that each page can keep room for its footnotes.
    // (Qt lays a text out lazily; asking its size finishes the layout.)
    prepareForLayout(*rtf.body, m_device.get());
    // Formats first, then the width, which lays the whole text out once.
    reachFarTabStops(*rtf.body, section.columnWidth);
    rtf.body->setTextWidth(section.columnWidth);
    rtf.body->size();
}

LaidOutRtf::LaidOutRtf(RtfDocument rtf, const model::PageLayout &defaultLayout)
    : m_device(layoutDevice()), m_rtf(std::move(rtf))
{
    if (m_rtf.sections.empty()) {
        readers::rtf::RtfSection only;
        only.pageSetup = m_rtf.pageSetup;
        only.body = m_rtf.body;
        only.headerFooters = m_rtf.headerFooters;
        for (auto [plain, right] : {std::pair{HeaderFooterKind::Header, HeaderFooterKind::HeaderRight},
                                    std::pair{HeaderFooterKind::Footer, HeaderFooterKind::FooterRight}})
            if (!only.headerFooters[size_t(right)])
                only.headerFooters[size_t(right)] = only.headerFooters[size_t(plain)];
        m_rtf.sections.push_back(std::move(only));
    }
    m_sections.resize(m_rtf.sections.size());
    for (size_t i = 0; i < m_sections.size(); ++i) {
        m_sections[i].rtf = &m_rtf.sections[i];
        layOutSection(m_sections[i], defaultLayout);
    }
    if (m_rtf.footnotes) {
        // One text for the notes of every page: as wide as the narrowest page's text.
        double notesWidth = m_sections.front().textWidth;
        for (const SectionPages &section : m_sections)
            notesWidth = std::min(notesWidth, section.textWidth);
        prepareForLayout(*m_rtf.footnotes, m_device.get());
        m_rtf.footnotes->setTextWidth(notesWidth);
        m_rtf.footnotes->size();
    }
    paginate();
    if (!m_rtf.pageNoteLabels.empty() && m_rtf.footnotes) {
        numberNotesByPage();
        for (SectionPages &section : m_sections)
            section.rtf->body->size();
        m_rtf.footnotes->size();
        paginate();
    }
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
        if (!block.isVisible() || count < 1)
            continue;
        const double origin = rects.lineOrigin(block).y();
        auto top = [&](int i) { return origin + layout->lineAt(i).y(); };
        auto bottom = [&](int i) { return top(i) + layout->lineAt(i).height(); };
        const QTextBlockFormat format = block.blockFormat();
        if (keeping) {
            flow.keep({keptTop, bottom(0)});
            keeping = false;
        }
        if (format.nonBreakableLines() && count > 1)
            flow.keep({top(0), bottom(count - 1)});
        const bool widows = format.hasProperty(readers::rtf::kWidowControlProperty)
                                ? format.boolProperty(readers::rtf::kWidowControlProperty)
                                : widowControl;
        if (widows && count > 1) {
            flow.keep({top(0), bottom(1)});
            flow.keep({top(count - 2), bottom(count - 1)});
        }
        if (format.boolProperty(readers::rtf::kKeepWithNextProperty) && !QTextCursor(block).currentTable()) {
            keeping = true;
            keptTop = top(count - 1);
        }
    }
}

struct RowPlaces
{
    std::vector<double> top, bottom, firstLineBottom;
    std::vector<bool> keep;
};

RowPlaces rowPlaces(const BlockRects &rects, QTextTable *table)
{
    const int rows = table->rows();
    RowPlaces places;
    places.top.assign(size_t(rows), 1e300);
    places.bottom.assign(size_t(rows), -1e300);
    places.firstLineBottom.assign(size_t(rows), -1e300);
    places.keep.assign(size_t(rows), false);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            const QTextBlock first = cell.firstCursorPosition().block();
            const QRectF firstRect = rects.rect(first);
            const QRectF lastRect = rects.rect(cell.lastCursorPosition().block());
            places.top[size_t(r)] = std::min(places.top[size_t(r)], firstRect.top() - format.topPadding());
            if (cell.rowSpan() == 1)
                places.bottom[size_t(r)] =
                    std::max(places.bottom[size_t(r)], lastRect.bottom() + format.bottomPadding());
            if (first.layout() && first.layout()->lineCount() > 0) {
                const QTextLine line = first.layout()->lineAt(0);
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
    for (QTextFrame *child : frame->childFrames()) {
        addTableRules(flow, body, rects, child, headers);
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table || table->rows() < 1)
            continue;
        const RowPlaces rows = rowPlaces(rects, table);
        for (size_t r = 0; r < rows.top.size(); ++r) {
            if (rows.top[r] > 1e299)
                continue;
            flow.place(rows.top[r]);
            if (rows.firstLineBottom[r] > rows.top[r])
                flow.keep({rows.top[r], rows.firstLineBottom[r]});
            if (rows.keep[r] && rows.bottom[r] > rows.top[r])
                flow.keep({rows.top[r], rows.bottom[r]});
        }
        const int headerRows = table->format().headerRowCount();
        if (frame == body.rootFrame() && headerRows > 0 && headerRows < table->rows() && rows.top[0] < 1e299
            && rows.top[size_t(headerRows)] < 1e299) {
            const double tableBottom = body.documentLayout()->frameBoundingRect(table).bottom();
            headers.push_back({rows.top[0], rows.top[size_t(headerRows)], tableBottom});
            // The header rows go with the first row below them.
            flow.keep({rows.top[0], std::max(rows.top[size_t(headerRows)], rows.firstLineBottom[size_t(headerRows)])});
        }
    }
}

// Forced breaks of a section's text: before paragraphs and tables that
// start a page (\page, \pagebb) and before paragraphs that start a column
// (\column); those are also `pageBreaks`.
void addBreaks(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, std::vector<double> &pageBreaks)
{
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            flow.forceBreak(rects.firstLineTop(block));
            pageBreaks.push_back(rects.firstLineTop(block));
        } else if (format.boolProperty(readers::rtf::kColumnBreakProperty)) {
            flow.forceBreak(rects.firstLineTop(block));
        }
    }
    for (QTextFrame *frame : body.rootFrame()->childFrames()) {
        if (frame->frameFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            const double top = body.documentLayout()->frameBoundingRect(frame).top();
            flow.forceBreak(top);
            pageBreaks.push_back(top);
        }
    }
    std::sort(pageBreaks.begin(), pageBreaks.end());
}

// The notes' references in `body`: where each is and where its note ends in the notes' text.
std::vector<NoteReference> noteReferences(const QTextDocument &body, const BlockRects &rects,
                                          const std::vector<int> &footnoteBlocks,
                                          const std::function<double(int)> &noteEnd)
{
    std::vector<NoteReference> references;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(readers::rtf::kNoteAnchorProperty))
                continue;
            const int note = format.intProperty(readers::rtf::kNoteAnchorProperty);
            if (note < 0 || size_t(note) >= footnoteBlocks.size() || footnoteBlocks[size_t(note)] < 0)
                continue;
            const QTextLayout *layout = block.layout();
            const QTextLine line = layout->lineForTextPosition(fragment.position() - block.position());
            if (!line.isValid())
                continue;
            references.push_back({rects.lineOrigin(block).y() + line.y(), noteEnd(footnoteBlocks[size_t(note)]), note});
        }
    }
    std::stable_sort(references.begin(), references.end(), [](const auto &a, const auto &b) { return a.y < b.y; });
    return references;
}

void LaidOutRtf::paginate()
{
    std::shared_ptr<const BlockRects> noteRects;
    std::optional<TextFlow> noteFlow;
    std::vector<std::pair<int, double>> starts; // block number, top
    if (m_rtf.footnotes) {
        const QTextDocument *notes = m_rtf.footnotes.get();
        noteRects = std::make_shared<const BlockRects>(*notes);
        noteFlow.emplace(*notes, *noteRects);
        noteFlow->finish();
        // Each note ends where the next one starts.
        for (const int number : m_rtf.footnoteBlocks)
            if (number >= 0)
                starts.push_back({number, 0});
        std::sort(starts.begin(), starts.end());
        for (auto &[number, top] : starts)
            top = noteRects->firstLineTop(notes->findBlockByNumber(number));
    }
    auto noteEnd = [&](int number) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), std::pair{number, 1e300});
        return next == starts.end() ? noteFlow->end() : next->second;
    };

    std::vector<SectionFlow> flows;
    flows.reserve(m_sections.size());
    for (SectionPages &section : m_sections) {
        QTextDocument &body = *section.rtf->body;
        section.rects = std::make_shared<const BlockRects>(body);
        section.flow = std::make_unique<TextFlow>(body, *section.rects);
        SectionFlow flow;
        addBreaks(*section.flow, body, *section.rects, flow.pageBreaks);
        addParagraphRules(*section.flow, body, *section.rects, section.rtf->pageSetup.widowControl);
        addTableRules(*section.flow, body, *section.rects, body.rootFrame(), flow.headers);
        section.flow->finish();
        flow.flow = section.flow.get();
        if (noteFlow)
            flow.references = noteReferences(body, *section.rects, m_rtf.footnoteBlocks, noteEnd);
        flow.textHeight = section.textHeight;
        flow.paper = section.layout.paperSize;
        flow.columns = section.columns;
        flow.sectionBreak = section.rtf->sectionBreak;
        flow.restartNumbers = section.rtf->restartPageNumbers;
        flow.firstNumber = section.rtf->pageSetup.firstPageNumber;
        flows.push_back(std::move(flow));
    }
    m_plan = planPages(flows, noteFlow ? &*noteFlow : nullptr, kSeparatorSpace);

    m_placements.assign(m_sections.size(), {});
    for (size_t s = 0; s < m_sections.size(); ++s) {
        m_placements[s].resize(m_plan.bands[s].size());
        m_sections[s].slices = TextSlices(*m_sections[s].rtf->body, m_sections[s].rects, m_plan.bands[s]);
    }
    for (int index = 0; index < pageCount(); ++index) {
        const PagePlan &page = m_plan.pages[size_t(index)];
        for (const RegionPlan &region : page.regions)
            for (int column = 0; column < int(region.columns.size()); ++column) {
                const ColumnPlan &plan = region.columns[size_t(column)];
                m_placements[size_t(plan.section)][size_t(plan.band)] =
                    Placement{index, columnOrigin(page, region, column)};
            }
    }
    if (m_rtf.footnotes)
        m_notes = TextSlices(*m_rtf.footnotes, noteRects, m_plan.noteBands);
}

// \ftnrstpg: the notes of each page numbered from 1, in the text and in the notes.
void LaidOutRtf::numberNotesByPage()
{
    std::map<int, QString> labels; // by note
    std::vector<int> onPage(static_cast<size_t>(pageCount()), 0);
    // Each reference's page, in the planner's order of references.
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const QTextDocument &body = *m_sections[s].rtf->body;
        const std::vector<NoteReference> references =
            noteReferences(body, *m_sections[s].rects, m_rtf.footnoteBlocks, [](int) { return 0.0; });
        const std::vector<int> &pages = m_plan.referencePages[s];
        for (size_t i = 0; i < references.size() && i < pages.size(); ++i) {
            const int count = ++onPage[size_t(pages[i])];
            if (size_t(count) <= m_rtf.pageNoteLabels.size())
                labels[references[i].note] = m_rtf.pageNoteLabels[size_t(count - 1)];
        }
    }
    auto relabel = [&](QTextDocument &document, bool anchors) {
        struct Mark
        {
            int position, length;
            QTextCharFormat format;
            QString label;
        };
        std::vector<Mark> marks;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.hasProperty(readers::rtf::kNoteMarkProperty)
                    || format.hasProperty(readers::rtf::kNoteAnchorProperty) != anchors)
                    continue;
                const auto label = labels.find(format.intProperty(readers::rtf::kNoteMarkProperty));
                if (label != labels.end() && !label->second.isEmpty() && label->second != it.fragment().text())
                    marks.push_back({it.fragment().position(), it.fragment().length(), format, label->second});
            }
        for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
            QTextCursor cursor(&document);
            cursor.setPosition(mark->position);
            cursor.setPosition(mark->position + mark->length, QTextCursor::KeepAnchor);
            cursor.insertText(mark->label, mark->format);
        }
        if (!marks.empty())
            layOutAgain(document);
    };
    for (SectionPages &section : m_sections)
        relabel(*section.rtf->body, true);
    relabel(*m_rtf.footnotes, false);
}

QPointF LaidOutRtf::columnOrigin(const PagePlan &page, const RegionPlan &region, int column) const
{
    const SectionPages &paper = m_sections[size_t(page.section)];
    const SectionPages &own = m_sections[size_t(region.section)];
    const double left = own.layout.margins.left() * kPixelsPerPoint + column * (own.columnWidth + own.columnSpace);
    double top = paper.bodyTop * kPixelsPerPoint + region.top;
    if (const std::optional<TableHeader> &header = region.columns[size_t(column)].header)
        top += header->rowsBottom - header->top;
    return QPointF(left, top);
}

void LaidOutRtf::paintColumnLines(QPainter &painter, const PagePlan &page, const RegionPlan &region) const
{
    const SectionPages &own = m_sections[size_t(region.section)];
    if (!own.rtf->lineBetweenColumns || region.columns.size() < 2)
        return;
    const SectionPages &paper = m_sections[size_t(page.section)];
    const double top = paper.bodyTop * kPixelsPerPoint + region.top;
    painter.save();
    painter.setPen(QPen(Qt::black, 0.5 * kPixelsPerPoint));
    for (size_t column = 1; column < region.columns.size(); ++column) {
        const double x = columnOrigin(page, region, int(column)).x() - own.columnSpace / 2;
        painter.drawLine(QLineF(x, top, x, top + region.height));
    }
    painter.restore();
}

void LaidOutRtf::paintNotes(QPainter &painter, int index) const
{
    const PagePlan &page = m_plan.pages[size_t(index)];
    if (!m_rtf.footnotes || !page.notes)
        return;
    const SectionPages &section = sectionOf(index);
    const auto [from, to] = m_notes.band(index);
    const double bodyTop = section.bodyTop * kPixelsPerPoint;
    const double left = section.layout.margins.left() * kPixelsPerPoint;
    double top = bodyTop + section.textHeight - (to - from);
    if (m_rtf.footnotesBeneathText)
        top = std::min(top, bodyTop + page.textBottom + kSeparatorSpace);
    painter.save();
    painter.setPen(QPen(Qt::black, 0.5 * kPixelsPerPoint));
    const double rule = top - kSeparatorSpace / 2;
    painter.drawLine(QLineF(left, rule, left + std::min(kSeparatorLength, section.textWidth), rule));
    painter.restore();
    m_notes.draw(painter, index, QPointF(left, top), -left, section.layout.paperSize.width() * kPixelsPerPoint);
}

QTextDocument *LaidOutRtf::headerFooterFor(int index, bool footer) const
{
    const PagePlan &page = m_plan.pages[size_t(index)];
    if (page.blank)
        return nullptr;
    const readers::rtf::RtfSection &section = *sectionOf(index).rtf;
    auto get = [&](HeaderFooterKind header, HeaderFooterKind footerKind) {
        return section.headerFooters[size_t(footer ? footerKind : header)].get();
    };
    if (page.firstOfSection && section.pageSetup.titlePage)
        return get(HeaderFooterKind::HeaderFirst, HeaderFooterKind::FooterFirst);
    const bool odd = page.number % 2 != 0;
    if (m_rtf.pageSetup.facingPages) {
        if (QTextDocument *sided = odd ? get(HeaderFooterKind::HeaderRight, HeaderFooterKind::FooterRight)
                                       : get(HeaderFooterKind::HeaderLeft, HeaderFooterKind::FooterLeft))
            return sided;
    }
    // \headerr serves every page; writers that only give \headerl mean the same.
    for (auto [header, footerKind] : {std::pair{HeaderFooterKind::HeaderRight, HeaderFooterKind::FooterRight},
                                      std::pair{HeaderFooterKind::HeaderLeft, HeaderFooterKind::FooterLeft}}) {
        if (QTextDocument *document = get(header, footerKind))
            return document;
    }
    return nullptr;
}

void LaidOutRtf::paintHeaderFooter(QPainter &painter, QTextDocument &document, int index, bool footer) const
{
    const PagePlan &page = m_plan.pages[size_t(index)];
    const SectionPages &section = sectionOf(index);
    // A header the section before handed on may be laid out for other paper.
    if (document.textWidth() != section.textWidth)
        document.setTextWidth(section.textWidth);
    const auto fields = m_hasFields.find(&document);
    if (fields != m_hasFields.end() && fields->second) {
        // Page numbers: this page's numbers replace the last page's, which
        // lays out one line again rather than a whole copy of the header.
        struct Field
        {
            int position, length;
            QTextCharFormat format;
        };
        std::vector<Field> found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                    found.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        for (auto field = found.rbegin(); field != found.rend(); ++field) {
            const auto fieldKind = FieldKind(field->format.intProperty(kFieldKindProperty));
            const QString text = fieldKind == FieldKind::PageCount
                                     ? QString::number(pageCount())
                                     : readers::rtf::formatPageNumber(page.number, section.rtf->pageNumberFormat);
            QTextCursor cursor(&document);
            cursor.setPosition(field->position);
            cursor.setPosition(field->position + field->length, QTextCursor::KeepAnchor);
            if (cursor.selectedText() != text)
                cursor.insertText(text, field->format);
        }
    }
    const RtfPageSetup &setup = section.rtf->pageSetup;
    const double paperHeight = section.layout.paperSize.height() * kPixelsPerPoint;
    const double height = document.size().height();
    double y =
        footer ? paperHeight - setup.footerY / 20.0 * kPixelsPerPoint - height : setup.headerY / 20.0 * kPixelsPerPoint;
    y = std::clamp(y, 0.0, std::max(0.0, paperHeight - height));
    painter.save();
    painter.translate(section.layout.margins.left() * kPixelsPerPoint, y);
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
    painter.scale(1 / kPixelsPerPoint, 1 / kPixelsPerPoint);

    // Each column's band of its section's long text.
    const PagePlan &page = m_plan.pages[size_t(index)];
    const double paperWidth = sectionOf(index).layout.paperSize.width() * kPixelsPerPoint;
    for (const RegionPlan &region : page.regions) {
        for (int column = 0; column < int(region.columns.size()); ++column) {
            const ColumnPlan &plan = region.columns[size_t(column)];
            const SectionPages &text = m_sections[size_t(plan.section)];
            const QPointF at = columnOrigin(page, region, column);
            // As wide as the paper: a table wider than its column reaches over the next one, as in Word.
            const double left = -at.x(), width = paperWidth;
            if (plan.header)
                text.slices.drawRange(painter, plan.header->top, plan.header->rowsBottom,
                                      at - QPointF(0, plan.header->rowsBottom - plan.header->top), left, width);
            text.slices.draw(painter, plan.band, at, left, width);
        }
        paintColumnLines(painter, page, region);
    }
    paintNotes(painter, index);

    if (QTextDocument *header = headerFooterFor(index, false))
        paintHeaderFooter(painter, *header, index, false);
    if (QTextDocument *footer = headerFooterFor(index, true))
        paintHeaderFooter(painter, *footer, index, true);
    painter.restore();
}

std::vector<std::vector<model::PageLink>> LaidOutRtf::links() const
{
    std::vector<std::vector<model::PageLink>> pages(static_cast<size_t>(pageCount()));
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionPages &section = m_sections[s];
        if (m_plan.bands[s].empty())
            continue;
        const QTextDocument &body = *section.rtf->body;
        for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
            QTextLayout *layout = block.layout();
            if (!layout || layout->lineCount() == 0)
                continue;
            const QPointF origin = body.documentLayout()->blockBoundingRect(block).topLeft();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (!format.isAnchor() || format.anchorHref().isEmpty())
                    continue;
                const int start = fragment.position() - block.position();
                const int end = start + fragment.length();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const int from = std::max(start, line.textStart());
                    const int to = std::min(end, line.textStart() + line.textLength());
                    if (from >= to)
                        continue;
                    const double x1 = line.cursorToX(from);
                    const double x2 = line.cursorToX(to);
                    QRectF rect(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
                    const int band = section.slices.bandOf(rect.top(), rect.bottom());
                    const Placement &placement = m_placements[s][size_t(band)];
                    rect.translate(placement.at - QPointF(0, m_plan.bands[s][size_t(band)].first));
                    const QRectF points(rect.topLeft() / kPixelsPerPoint, rect.size() / kPixelsPerPoint);
                    pages[size_t(placement.page)].push_back(model::PageLink{points, format.anchorHref()});
                }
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
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return !runs.isEmpty() && std::all_of(runs.begin(), runs.end(), [](const QGlyphRun &run) {
        return !run.glyphIndexes().isEmpty() && !run.glyphIndexes().contains(0u);
    });
}

void collectUndrawable(const QTextDocument &document, std::set<char32_t> &checked, std::set<char32_t> &missing)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            std::optional<QFont> font;
            std::optional<QFontMetricsF> metrics;
            for (const char32_t c : fragment.text().toUcs4()) {
                const QChar::Category category = QChar::category(c);
                if (c < 0x80 || QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format
                    || c == QChar::ObjectReplacementCharacter || checked.count(c))
                    continue;
                if (!metrics) {
                    font.emplace(fragment.charFormat().font());
                    metrics.emplace(*font);
                }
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
    std::set<const QTextDocument *> checkedDocuments;
    for (const readers::rtf::RtfSection &section : m_rtf.sections) {
        collectUndrawable(*section.body, checked, missing);
        for (const auto &document : section.headerFooters)
            if (document && !checkedDocuments.count(document.get())) {
                checkedDocuments.insert(document.get());
                collectUndrawable(*document, checked, missing);
            }
    }
    if (m_rtf.footnotes)
        collectUndrawable(*m_rtf.footnotes, checked, missing);
    if (missing.empty())
        return {};
    QStringList shown;
    for (const char32_t c : missing) {
        if (shown.size() == 20) {
            shown << QStringLiteral("and %1 more").arg(missing.size() - 20);
            break;
        }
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
    parts.removeAll(QString());
    return parts.join(u' ');
}

model::Document pagesOf(RtfDocument rtf, const model::PageLayout &defaultLayout)
{
    model::Document document;
    document.title = rtf.title;
    document.warnings = rtf.warnings;
    auto shared = std::make_shared<const LaidOutRtf>(std::move(rtf), defaultLayout);
    std::vector<std::vector<model::PageLink>> links = shared->links();
    document.note = shared->note();
    document.pages.reserve(size_t(shared->pageCount()));
    for (int index = 0; index < shared->pageCount(); ++index) {
        model::Page page;
        page.layout = shared->pageLayout(index);
        page.paint = [shared, index](QPainter &painter) { shared->paintPage(painter, index); };
        page.links = std::move(links[size_t(index)]);
        document.pages.push_back(std::move(page));
    }
    return document;
}

} // namespace

model::Result<model::Document> layOutRtf(RtfDocument rtf, const model::PageLayout &defaultLayout)
{
    try {
        return pagesOf(std::move(rtf), defaultLayout);
    } catch (const std::bad_alloc &) {
        return Error(ErrorCode::OutOfMemory, {}, QStringLiteral("The document's pages do not fit in memory."));
    }
}

} // namespace quillary::components

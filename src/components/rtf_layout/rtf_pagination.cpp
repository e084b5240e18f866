/*
 * Turns the Qt layout of each RTF section into rules for cutting its text into pages, and turns
 * the resulting plan into slices and page places. For each section body, BlockRects measures the
 * blocks. The free functions then record three kinds of rule on a TextFlow: forced breaks, ranges
 * to keep together, and preferred cut places. paginate hands every section's flow, and a flow for
 * the notes text, to planPages. It then maps each planned band to a page index and column origin.
 * numberNotesByPage must run after paginate, since it reads the section rects and the plan's
 * reference pages, and it edits note marks in place.
 */
#include "components/rtf_layout/rtf_pagination.h"

#include "components/rtf_layout/laid_out_rtf.h"
#include "readers/rtf/rtf_document.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <map>
#include <optional>

namespace quillary::components {

namespace {

// Lays a text out again from its start after an edit to text already laid
// out. Qt re-lays out an edited text only in part, and blocks below the edit
// can keep their places from before it: pages cut from such a layout lose
// paragraphs (a document's last paragraph went missing after a contents list
// whose right tab stops lay past the margin had been re-formatted in place;
// rtf_pages_test keepsEveryParagraphAfterReformattedLines).
void layOutAgain(QTextDocument &document)
{
    // Marking every character dirty throws away all block positions the layout kept; asking for
    // the size then makes the layout compute them again before BlockRects reads them.
    document.markContentsDirty(0, document.characterCount());
    document.size();
}

// Vertical extents of each table row in document coordinates, indexed by row number, together with
// whether any cell starting in that row carries the row-keep property.
struct RowPlaces
{
    std::vector<double> top, bottom, firstLineBottom;
    std::vector<bool> keep;
};

RowPlaces rowPlaces(const BlockRects &rects, QTextTable *table)
{
    const int rows = table->rows();
    RowPlaces places;
    // The ±1e300 starting values mean no cell starts in the row; min and max then gather over the
    // row's cells, and callers skip a row whose top stays above 1e299.
    places.top.assign(size_t(rows), 1e300);
    places.bottom.assign(size_t(rows), -1e300);
    places.firstLineBottom.assign(size_t(rows), -1e300);
    places.keep.assign(size_t(rows), false);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns a spanning cell for every position it covers, so a cell is counted
            // only at its own top-left, once, in its first row.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            const QTextBlock first = cell.firstCursorPosition().block();
            const QRectF firstRect = rects.rect(first);
            const QRectF lastRect = rects.rect(cell.lastCursorPosition().block());
            // The top includes the cell's top padding: a first block at 120 with padding 4 gives
            // 116.
            places.top[size_t(r)] = std::min(places.top[size_t(r)], firstRect.top() - format.topPadding());
            // A cell spanning several rows ends in a later row, so only single-row cells set this
            // row's bottom.
            if (cell.rowSpan() == 1)
                places.bottom[size_t(r)] =
                    std::max(places.bottom[size_t(r)], lastRect.bottom() + format.bottomPadding());
            // The lowest first-line bottom among the row's cells, so the kept range covers the
            // tallest first line.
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

} // namespace

// Paragraphs kept whole (\keep), kept with the next one (\keepn), and
// widow and orphan control: a paragraph's first two and last two lines on one page.
void addParagraphRules(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, bool widowControl)
{
    bool keeping = false; // the paragraph before is kept with this one
    double keptTop = 0;   // from the top of its last line
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const int count = layout ? layout->lineCount() : 0;
        // Hidden or empty blocks are skipped without clearing `keeping`, so a keep-with-next
        // passes over them to the next visible paragraph.
        if (!block.isVisible() || count < 1)
            continue;
        const double origin = rects.lineOrigin(block).y();
        auto top = [&](int i) { return origin + layout->lineAt(i).y(); };
        auto bottom = [&](int i) { return top(i) + layout->lineAt(i).height(); };
        const QTextBlockFormat format = block.blockFormat();
        // The range runs from the previous paragraph's last line to this paragraph's first line,
        // so no cut can fall between the two.
        if (keeping) {
            flow.keep({keptTop, bottom(0)});
            keeping = false;
        }
        // A single line can't be split, so only longer paragraphs need this range.
        if (format.boolProperty(readers::rtf::kKeepTogetherProperty) && count > 1)
            flow.keep({top(0), bottom(count - 1)});
        // A paragraph's own setting wins over the section's default.
        const bool widows = format.hasProperty(readers::rtf::kWidowControlProperty)
                                ? format.boolProperty(readers::rtf::kWidowControlProperty)
                                : widowControl;
        if (widows && count > 1) {
            flow.keep({top(0), bottom(1)});
            flow.keep({top(count - 2), bottom(count - 1)});
        }
        // Inside a table the next block in document order may sit in another cell, so
        // keep-with-next is applied only outside tables.
        if (format.boolProperty(readers::rtf::kKeepWithNextProperty) && !QTextCursor(block).currentTable()) {
            keeping = true;
            keptTop = top(count - 1);
        }
    }
}

// Rows: their tops are places to cut, preferred to a cut below a row's
// first lines; rows with \trkeep are kept whole. Tables with header rows
// (\trhdr) show them again on each page they continue on.
void addTableRules(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, QTextFrame *frame,
                   std::vector<TableHeader> &headers)
{
    // Nested tables get their row rules too, but only tables directly under the root frame can add
    // headers.
    for (QTextFrame *child : frame->childFrames()) {
        addTableRules(flow, body, rects, child, headers);
        auto *table = qobject_cast<QTextTable *>(child);
        if (!table || table->rows() < 1)
            continue;
        const RowPlaces rows = rowPlaces(rects, table);
        for (size_t r = 0; r < rows.top.size(); ++r) {
            if (rows.top[r] > 1e299)
                continue;
            // Each row top is offered as a cut place, and a row's top through its first lines is
            // kept, so a cut inside a row falls only below them.
            flow.place(rows.top[r]);
            if (rows.firstLineBottom[r] > rows.top[r])
                flow.keep({rows.top[r], rows.firstLineBottom[r]});
            if (rows.keep[r] && rows.bottom[r] > rows.top[r])
                flow.keep({rows.top[r], rows.bottom[r]});
        }
        const int headerRows = table->format().headerRowCount();
        // Header rows must be fewer than all rows, and both the first row and the first row below
        // the headers must have a top.
        if (frame == body.rootFrame() && headerRows > 0 && headerRows < table->rows() && rows.top[0] < 1e299
            && rows.top[size_t(headerRows)] < 1e299) {
            const double tableBottom = body.documentLayout()->frameBoundingRect(table).bottom();
            // Records the header's top, its bottom (the next row's top), and the table's bottom.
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
        // Page breaks are both forced and recorded; column breaks are only forced and stay out of
        // `pageBreaks`.
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            flow.forceBreak(rects.firstLineTop(block));
            pageBreaks.push_back(rects.firstLineTop(block));
        } else if (format.boolProperty(readers::rtf::kColumnBreakProperty)) {
            flow.forceBreak(rects.firstLineTop(block));
        }
    }
    // Only frames directly under the root frame, such as top-level tables, are checked for a page
    // break before them.
    for (QTextFrame *frame : body.rootFrame()->childFrames()) {
        if (frame->frameFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            const double top = body.documentLayout()->frameBoundingRect(frame).top();
            flow.forceBreak(top);
            pageBreaks.push_back(top);
        }
    }
    // Blocks and frames are appended in two separate passes, so the combined list is sorted by
    // position.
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
            // Note numbers outside `footnoteBlocks`, or whose block number there is negative, give
            // no reference.
            if (note < 0 || size_t(note) >= footnoteBlocks.size() || footnoteBlocks[size_t(note)] < 0)
                continue;
            const QTextLayout *layout = block.layout();
            // The fragment's position is made relative to its block to find the line holding the
            // reference.
            const QTextLine line = layout->lineForTextPosition(fragment.position() - block.position());
            if (!line.isValid())
                continue;
            // y is the top of the line holding the reference; end is where its note's text ends.
            references.push_back({rects.lineOrigin(block).y() + line.y(), noteEnd(footnoteBlocks[size_t(note)]), note});
        }
    }
    // Sorted by height, since table cells come in document order rather than top to bottom; the
    // stable sort keeps document order for references on the same line.
    std::stable_sort(references.begin(), references.end(), [](const auto &a, const auto &b) { return a.y < b.y; });
    return references;
}

void LaidOutRtf::paginate()
{
    // The notes text is measured and given a flow once, with no extra rules, and is shared by all
    // sections.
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
        // Sorted by block number so upper_bound can find the next note's start.
        std::sort(starts.begin(), starts.end());
        for (auto &[number, top] : starts)
            top = noteRects->firstLineTop(notes->findBlockByNumber(number));
    }
    auto noteEnd = [&](int number) {
        // With starts (3,0), (8,40), (12,95): noteEnd(8) finds (12,95) and gives 95, while
        // noteEnd(12) finds none and gives the end of the notes flow.
        const auto next = std::upper_bound(starts.begin(), starts.end(), std::pair{number, 1e300});
        return next == starts.end() ? noteFlow->end() : next->second;
    };

    std::vector<SectionFlow> flows;
    flows.reserve(m_sections.size());
    // Each section's rects and flow are kept on the section, because its slices are later cut from
    // them; breaks and rules are all added before finish.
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
    // Without footnotes, the planner gets no notes flow.
    m_plan = planPages(flows, noteFlow ? &*noteFlow : nullptr, kSeparatorSpace);

    // Placements are indexed by section and then by band, the same as the plan's bands.
    m_placements.assign(m_sections.size(), {});
    for (size_t s = 0; s < m_sections.size(); ++s) {
        m_placements[s].resize(m_plan.bands[s].size());
        m_sections[s].slices = TextSlices(*m_sections[s].rtf->body, m_sections[s].rects, m_plan.bands[s]);
    }
    // Each column plan on each page sets the page index and origin of its section's band.
    for (int index = 0; index < pageCount(); ++index) {
        const PagePlan &page = m_plan.pages[size_t(index)];
        for (const RegionPlan &region : page.regions)
            for (int column = 0; column < int(region.columns.size()); ++column) {
                const ColumnPlan &plan = region.columns[size_t(column)];
                m_placements[size_t(plan.section)][size_t(plan.band)] =
                    Placement{index, columnOrigin(page, region, column)};
            }
    }
    // The notes are cut into the planner's note bands using the same rects they were measured
    // with.
    if (m_rtf.footnotes)
        m_notes = TextSlices(*m_rtf.footnotes, noteRects, m_plan.noteBands);
}

// \ftnrstpg: the notes of each page numbered from 1, in the text and in the notes.
void LaidOutRtf::numberNotesByPage()
{
    // onPage counts references on each page, and labels maps a note number to its new label.
    std::map<int, QString> labels; // by note
    std::vector<int> onPage(static_cast<size_t>(pageCount()), 0);
    // Each reference's page, in the planner's order of references.
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const QTextDocument &body = *m_sections[s].rtf->body;
        const std::vector<NoteReference> references =
            noteReferences(body, *m_sections[s].rects, m_rtf.footnoteBlocks, [](int) { return 0.0; });
        const std::vector<int> &pages = m_plan.referencePages[s];
        for (size_t i = 0; i < references.size() && i < pages.size(); ++i) {
            // The third reference on a page takes pageNoteLabels[2]; if a page has more references
            // than labels, those notes keep their marks.
            const int count = ++onPage[size_t(pages[i])];
            if (size_t(count) <= m_rtf.pageNoteLabels.size())
                labels[references[i].note] = m_rtf.pageNoteLabels[size_t(count - 1)];
        }
    }
    // With anchors set, it rewrites reference marks in a body; without it, the marks in the notes
    // text. Marks that are unlabelled, have an empty label or already show the label are left
    // alone.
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
        // Replacing from last to first keeps earlier positions valid when a label's length differs
        // from the old text.
        for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
            QTextCursor cursor(&document);
            cursor.setPosition(mark->position);
            cursor.setPosition(mark->position + mark->length, QTextCursor::KeepAnchor);
            cursor.insertText(mark->label, mark->format);
        }
        // Qt re-lays out edited text only in part, so the whole document is laid out again after
        // any change.
        if (!marks.empty())
            layOutAgain(document);
    };
    for (SectionPages &section : m_sections)
        relabel(*section.rtf->body, true);
    relabel(*m_rtf.footnotes, false);
}

} // namespace quillary::components

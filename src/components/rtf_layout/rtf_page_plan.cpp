/*
 * Cuts the sections' text flows into pages. planPages hands the sections to a Planner, whose run
 * goes through them in order. startSection decides whether a section goes on on the open page,
 * joins that page's columns, or starts a new page, adding a blank page for an odd or even start.
 * singleColumn or columns then takes bands of the flow until it is used up. openPage and closePage
 * bracket each page; closePage records the page's text bottom and its share of the footnotes.
 * Passing a note reference raises m_notesDue, and footRoom keeps room below the text for notes not
 * yet shown.
 */
#include "components/rtf_layout/rtf_page_plan.h"

#include <algorithm>
#include <cmath>

namespace quillary::components {

namespace {

using readers::rtf::SectionBreak;

constexpr double kEpsilon = 0.01;
// Less room than this left on a page: a continuous section starts on the next one.
constexpr double kMinRegion = 24;
// Bisection rounds for balanced columns: 16 halvings pin the height to within 1/65536 of the first
// guess.
constexpr int kBalanceSteps = 16;

class Planner
{
public:
    Planner(const std::vector<SectionFlow> &sections, const TextFlow *notes, double separatorSpace)
        : m_sections(sections), m_notes(notes), m_separator(separatorSpace)
    {
        m_plan.bands.resize(sections.size());
        m_plan.referencePages.resize(sections.size());
        // A cap on the page count, so the loops in run stop even if a cut never advances. Two
        // sections with flows ending at 1000 and 200, and no notes, allow 4 + 504 + 104 = 612
        // pages.
        size_t lines = 4;
        for (const SectionFlow &section : sections)
            lines += size_t(section.flow->end() / 2) + 4;
        m_maxPages = lines + (notes ? size_t(notes->end() / 2) : 0);
    }

    PageFlowPlan run();

private:
    // What one fill of columns yields: a cut per filled column, the flow position where the text
    // goes on, and whether a forced page break stopped it.
    struct ColumnCuts
    {
        std::vector<TextFlow::Cut> cuts;
        double next = 0;
        bool pageBreak = false;
    };

    const SectionFlow &section(int index) const { return m_sections[size_t(index)]; }
    // The open (last) page's section sets the height, so a page must exist before this is called.
    double pageHeight() const { return section(m_plan.pages.back().section).textHeight; }
    bool full() const { return m_plan.pages.size() >= m_maxPages; }
    bool isPageBreak(int index, double y) const;

    void startSection(int index);
    void openPage(int index, int number, bool first);
    void closePage();
    double dueWith(int index, double next) const;
    double footRoom(int index, double next) const
    {
        const double due = dueWith(index, next);
        // The room the notes still need below the text: with 80 due, 50 shown and a separator of
        // 16, it is 46. When nothing new is due, it is 0.
        return due > m_notesShown + kEpsilon ? m_separator + due - m_notesShown : 0.0;
    }
    void passReferences(int index, double next);
    std::optional<double> singleColumn(int index, double start);
    std::optional<double> columns(int index, double start, bool balance);
    ColumnCuts fill(int index, double start, double height, bool mustMove, int firstColumn) const;

    const std::vector<SectionFlow> &m_sections;
    const TextFlow *m_notes;
    double m_separator;
    PageFlowPlan m_plan;
    size_t m_maxPages = 0;
    bool m_open = false;
    double m_used = 0;
    double m_notesShown = 0;
    double m_notesDue = 0;
    size_t m_reference = 0;     // the current section's next reference
    bool m_joinColumns = false; // the section starts in the next column of the page's last columns (\sbkcol)
};

bool Planner::isPageBreak(int index, double y) const
{
    const std::vector<double> &breaks = section(index).pageBreaks;
    // The search needs pageBreaks in ascending order; a break within 0.01 of y counts.
    const auto found = std::lower_bound(breaks.begin(), breaks.end(), y - kEpsilon);
    return found != breaks.end() && *found <= y + kEpsilon;
}

void Planner::openPage(int index, int number, bool first)
{
    PagePlan page;
    page.section = index;
    page.number = number;
    page.firstOfSection = first;
    m_plan.pages.push_back(std::move(page));
    m_open = true;
    m_used = 0;
}

void Planner::closePage()
{
    // Closing twice does nothing, so callers may close without checking.
    if (!m_open)
        return;
    m_open = false;
    PagePlan &page = m_plan.pages.back();
    page.textBottom = m_used;
    double notesTo = m_notesShown;
    if (m_notes && m_notesDue > m_notesShown + kEpsilon) {
        // As much of the notes as fits; a long note goes on on the next page.
        const double room = pageHeight() - m_used - m_separator;
        if (m_notesDue - m_notesShown <= room + kEpsilon)
            notesTo = m_notesDue;
        else if (const std::optional<TextFlow::Cut> part = m_notes->cut(m_notesShown, m_notesShown + room))
            notesTo = part->next;
        else if (m_used <= kEpsilon)
            notesTo = m_notes->nextCut(m_notesShown).next;
    }
    // Every closed page adds a note band, which is empty (from equals to) when no notes were
    // shown, so noteBands holds one entry per page.
    page.notes = notesTo > m_notesShown + kEpsilon;
    m_plan.noteBands.push_back({m_notesShown, notesTo});
    m_notesShown = notesTo;
}

double Planner::dueWith(int index, double next) const
{
    // The notes that would be due if the references above `next` were passed, without passing
    // them. References are taken in ascending y, stopping at the first one at or below next.
    double due = m_notesDue;
    const std::vector<NoteReference> &references = section(index).references;
    for (size_t i = m_reference; i < references.size() && references[i].y < next - kEpsilon; ++i)
        due = std::max(due, references[i].noteEnd);
    return due;
}

void Planner::passReferences(int index, double next)
{
    const std::vector<NoteReference> &references = section(index).references;
    std::vector<int> &pages = m_plan.referencePages[size_t(index)];
    // Each reference passed records the current last page as its page and raises the due notes to
    // its note's end.
    for (; m_reference < references.size() && references[m_reference].y < next - kEpsilon; ++m_reference) {
        m_notesDue = std::max(m_notesDue, references[m_reference].noteEnd);
        pages.push_back(int(m_plan.pages.size()) - 1);
    }
}

void Planner::startSection(int index)
{
    const SectionFlow &flow = section(index);
    const bool first = m_plan.pages.empty();
    const bool samePaper = m_open && section(m_plan.pages.back().section).paper == flow.paper;
    // A section with no break goes on on the open page when the paper matches and at least
    // kMinRegion is left.
    const bool continuous = flow.sectionBreak == SectionBreak::None && samePaper && pageHeight() - m_used >= kMinRegion;
    if (continuous)
        return;
    // A column break joins the last region when the section has as many columns as that region's
    // section and the region still has an unfilled column.
    if (flow.sectionBreak == SectionBreak::Column && samePaper && flow.columns > 1
        && !m_plan.pages.back().regions.empty()) {
        const RegionPlan &last = m_plan.pages.back().regions.back();
        if (section(last.section).columns == flow.columns && int(last.columns.size()) < flow.columns) {
            m_joinColumns = true;
            return;
        }
    }
    const int previous = first ? 0 : m_plan.pages.back().number;
    // The first page, and a section that restarts numbering, take the section's first number;
    // otherwise numbering goes on.
    int number = first || flow.restartNumbers ? flow.firstNumber : previous + 1;
    closePage();
    const bool wantOdd = flow.sectionBreak == SectionBreak::Odd;
    // abs is needed because the remainder of a negative number is negative. When the parity is
    // wrong, a blank page of the previous section goes in: after page 3, an odd start numbered 4
    // gives blank page 4, and the section starts at 5. With restartNumbers, the blank page takes
    // previous+1 and the start number stays.
    if (!first && (wantOdd || flow.sectionBreak == SectionBreak::Even) && (std::abs(number) % 2 == 1) != wantOdd) {
        openPage(m_plan.pages.back().section, previous + 1, false);
        m_plan.pages.back().blank = true;
        closePage();
        if (!flow.restartNumbers)
            ++number;
    }
    openPage(index, number, true);
}

// One column as wide as the text: the page's text ends higher until the
// notes of its references fit below it.
std::optional<double> Planner::singleColumn(int index, double start)
{
    const SectionFlow &flow = section(index);
    const TableHeader *header = nullptr;
    // A table header repeats when start lies below its header rows but inside its table; of
    // several matches, the last one is used.
    for (const TableHeader &candidate : flow.headers)
        if (start >= candidate.rowsBottom - kEpsilon && start < candidate.tableBottom - kEpsilon)
            header = &candidate;
    double repeated = header ? header->rowsBottom - header->top : 0;
    const double available = pageHeight() - m_used;
    // A header that takes half the room or more is not repeated.
    if (repeated >= available / 2) {
        header = nullptr;
        repeated = 0;
    }
    const double height = available - repeated;
    std::optional<TextFlow::Cut> found = flow.flow->cut(start, start + height);
    // When no cut fits and the page already has text, the caller starts a new page. On an empty
    // page, the next cut is taken even though it overflows.
    if (!found) {
        if (m_used > kEpsilon)
            return std::nullopt; // on the next page
        found = flow.flow->nextCut(start);
    }
    TextFlow::Cut cut = *found;
    // Shortens the cut until the text, plus the room for the notes its references bring, fits in
    // height. It stops when no shorter cut exists or the shorter cut would not end earlier.
    for (double foot = footRoom(index, cut.next); cut.end - start + foot > height + kEpsilon;) {
        const std::optional<TextFlow::Cut> shorter = flow.flow->cut(start, start + height - foot);
        if (!shorter || shorter->next >= cut.next - kEpsilon)
            break;
        cut = *shorter;
        foot = footRoom(index, cut.next);
    }
    std::vector<std::pair<double, double>> &bands = m_plan.bands[size_t(index)];
    // The region's height counts to cut.end, while the band runs to cut.next, where the following
    // page resumes.
    RegionPlan region{m_used, repeated + cut.end - start, index, {}};
    region.columns.push_back({index, int(bands.size()), header ? std::optional(*header) : std::nullopt});
    bands.push_back({start, cut.next});
    m_plan.pages.back().regions.push_back(std::move(region));
    m_used += repeated + cut.end - start;
    passReferences(index, cut.next);
    return cut.next;
}

Planner::ColumnCuts Planner::fill(int index, double start, double height, bool mustMove, int firstColumn) const
{
    const SectionFlow &flow = section(index);
    ColumnCuts result;
    result.next = start;
    // Fills from firstColumn onward while text remains; columns beyond the text are not added at
    // all.
    for (int column = firstColumn; column < flow.columns && result.next < flow.flow->end() - kEpsilon; ++column) {
        std::optional<TextFlow::Cut> cut = flow.flow->cut(result.next, result.next + height);
        // Only the first column on a page with nothing above it may overflow, so some text always
        // moves on.
        if (!cut && column == firstColumn && mustMove)
            cut = flow.flow->nextCut(result.next);
        if (!cut)
            break;
        result.cuts.push_back(*cut);
        result.next = cut->next;
        // A forced page break ends the fill, leaving this page's remaining columns unfilled.
        if (isPageBreak(index, cut->next)) {
            result.pageBreak = true;
            break;
        }
    }
    return result;
}

// Columns side by side, filled one after another; balanced (as short as
// the text allows) when the next section goes on on the same page.
std::optional<double> Planner::columns(int index, double start, bool balance)
{
    const SectionFlow &flow = section(index);
    // \sbkcol: the columns the section before left empty on this page.
    RegionPlan *joined = m_joinColumns ? &m_plan.pages.back().regions.back() : nullptr;
    m_joinColumns = false;
    const int firstColumn = joined ? int(joined->columns.size()) : 0;
    const double top = joined ? joined->top : m_used;
    const double available = pageHeight() - top;
    // Only a region at the very top of the page may take an overflowing cut.
    const bool mustMove = top <= kEpsilon;
    double height = available - footRoom(index, start);
    auto fill = [&](double columnHeight, bool move) {
        return this->fill(index, start, columnHeight, move, firstColumn);
    };
    ColumnCuts cuts = fill(height, mustMove);
    // Up to four rounds make room for the notes that the filled text references. Each refill uses
    // the height left after those notes, until text and notes fit or the text would get less than
    // kMinRegion.
    for (int round = 0; round < 4; ++round) {
        const double foot = footRoom(index, cuts.next);
        if (height + foot <= available + kEpsilon || available - foot <= kMinRegion)
            break;
        height = available - foot;
        cuts = fill(height, mustMove);
    }
    const double end = flow.flow->end();
    const bool allFit = cuts.next >= end - kEpsilon && !cuts.pageBreak;
    // When the next section goes on on this page and all the text fits, bisection finds the
    // shortest column height that still takes all of it without a page break.
    if (balance && allFit) {
        double low = 0, high = height;
        for (int step = 0; step < kBalanceSteps; ++step) {
            const double middle = (low + high) / 2;
            const ColumnCuts tried = fill(middle, false);
            if (tried.next >= end - kEpsilon && !tried.pageBreak)
                high = middle;
            else
                low = middle;
        }
        cuts = fill(high, false);
        // If the shortest height found does not take all the text after all, the unbalanced fill
        // at full height is used.
        if (cuts.next < end - kEpsilon)
            cuts = fill(height, mustMove);
    }
    // When no column got text, the caller starts a new page.
    if (cuts.cuts.empty())
        return std::nullopt;
    std::vector<std::pair<double, double>> &bands = m_plan.bands[size_t(index)];
    if (!joined) {
        m_plan.pages.back().regions.push_back({m_used, 0, index, {}});
        joined = &m_plan.pages.back().regions.back();
    }
    double from = start;
    for (const TextFlow::Cut &cut : cuts.cuts) {
        joined->columns.push_back({index, int(bands.size()), std::nullopt});
        bands.push_back({from, cut.next});
        // The region is as tall as its tallest column; a joined region can only grow.
        joined->height = std::max(joined->height, cut.end - from);
        from = cut.next;
    }
    m_used = joined->top + joined->height;
    passReferences(index, cuts.next);
    return cuts.next;
}

PageFlowPlan Planner::run()
{
    for (int index = 0; index < int(m_sections.size()); ++index) {
        const SectionFlow &flow = section(index);
        m_reference = 0;
        startSection(index);
        // Columns are balanced only before a section with no break, which goes on below them on
        // the same page.
        const bool balance =
            size_t(index) + 1 < m_sections.size() && section(index + 1).sectionBreak == SectionBreak::None;
        double start = 0;
        // full() stops pagination at the page cap, even with text left.
        while (start < flow.flow->end() - kEpsilon && !full()) {
            const std::optional<double> next =
                flow.columns > 1 ? columns(index, start, balance) : singleColumn(index, start);
            if (next)
                start = *next;
            // A new page in the same section starts when nothing fit or text remains. A section
            // that has ended leaves its page open for the next startSection.
            if (!next || start < flow.flow->end() - kEpsilon) {
                closePage();
                openPage(index, m_plan.pages.back().number + 1, false);
            }
        }
    }
    closePage();
    // Notes that did not fit go on on pages of their own.
    while (m_notes && m_notesShown < m_notesDue - kEpsilon && !full()) {
        openPage(m_plan.pages.back().section, m_plan.pages.back().number + 1, false);
        closePage();
    }
    return std::move(m_plan);
}

} // namespace

PageFlowPlan planPages(const std::vector<SectionFlow> &sections, const TextFlow *notes, double separatorSpace)
{
    return Planner(sections, notes, separatorSpace).run();
}

} // namespace quillary::components

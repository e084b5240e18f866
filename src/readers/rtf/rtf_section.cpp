/*
 * Turns page and section control words into per-section formatting, formats page numbers as
 * decimals, Roman numerals or letters, and splits a finished body into sections with their own
 * texts, headers and footers. SectionSetup keeps the document's values in m_setup, the section
 * being read in m_current and closed sections in m_done. word() fills these while reading,
 * nextSection() closes a section at each \sect, and pageSetup()/section() later merge document and
 * section values. buildSections needs a finished SectionSetup and Stories, since it moves story
 * 0's blocks out into the sections and then clears the body.
 */
#include "readers/rtf/rtf_section.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

bool SectionSetup::word(RtfKeyword keyword, int param, bool inBody)
{
    // A throwaway SectionSetup runs the same switch, so the return still says whether the keyword
    // is a page or section word while nothing here changes; its default inBody is true, so this
    // does not recurse again.
    if (!inBody) {
        SectionSetup ignored;
        return ignored.word(keyword, param);
    }
    Words &section = m_current;
    switch (keyword) {
    // The tab width is kept between 20 and kMaxTwips, so \deftab0 becomes 20.
    case K::DefTab: m_setup.defaultTab = std::clamp(param, 20, kMaxTwips); return true;
    case K::PaperW: m_setup.paperWidth = param; return true;
    case K::PaperH: m_setup.paperHeight = param; return true;
    case K::MargL: m_setup.marginLeft = param; return true;
    case K::MargR: m_setup.marginRight = param; return true;
    case K::MargT: m_setup.marginTop = param; return true;
    case K::MargB: m_setup.marginBottom = param; return true;
    case K::Landscape: m_setup.landscape = true; return true;
    case K::FacingP: m_setup.facingPages = true; return true;
    case K::WidowCtrl: m_setup.widowControl = true; return true;
    // Section words go to m_current only; a paper size or margin left unset falls back to the
    // document value in pageSetup().
    case K::PgWSxn: section.paperWidth = param; return true;
    case K::PgHSxn: section.paperHeight = param; return true;
    case K::MargLSxn: section.marginLeft = param; return true;
    case K::MargRSxn: section.marginRight = param; return true;
    case K::MargTSxn: section.marginTop = param; return true;
    case K::MargBSxn: section.marginBottom = param; return true;
    case K::LndscpSxn: section.landscape = true; return true;
    case K::TitlePg: section.titlePage = true; return true;
    case K::HeaderY: section.headerY = std::clamp(param, 0, kMaxTwips); return true;
    case K::FooterY: section.footerY = std::clamp(param, 0, kMaxTwips); return true;
    // Kept between 0 and 1000000.
    case K::PgnStarts: section.firstPageNumber = std::clamp(param, 0, 1000000); return true;
    case K::PgnRestart: section.restart = true; return true;
    case K::PgnCont: section.restart = false; return true;
    case K::PgnDec: section.numberFormat = PageNumberFormat::Decimal; return true;
    case K::PgnUcrm: section.numberFormat = PageNumberFormat::UpperRoman; return true;
    case K::PgnLcrm: section.numberFormat = PageNumberFormat::LowerRoman; return true;
    case K::PgnUcltr: section.numberFormat = PageNumberFormat::UpperLetter; return true;
    case K::PgnLcltr: section.numberFormat = PageNumberFormat::LowerLetter; return true;
    case K::SbkNone: section.sectionBreak = SectionBreak::None; return true;
    case K::SbkCol: section.sectionBreak = SectionBreak::Column; return true;
    case K::SbkPage: section.sectionBreak = SectionBreak::Page; return true;
    case K::SbkEven: section.sectionBreak = SectionBreak::Even; return true;
    case K::SbkOdd: section.sectionBreak = SectionBreak::Odd; return true;
    // \cols0 gives one column and \cols100 gives kMaxColumns (45).
    case K::Cols: section.columns = std::clamp(param, 1, kMaxColumns); return true;
    case K::ColSx: section.columnSpace = std::clamp(param, 0, kMaxTwips); return true;
    case K::LineBetCol: section.lineBetween = true; return true;
    // Resets every section value to its default, which includes a page break, one column and a
    // column space of 720.
    case K::Sectd: section = Words{}; return true;
    default: return false;
    }
}

bool SectionSetup::nextSection()
{
    // With kMaxSections at 500, this refuses once m_done holds 499, so there are at most 500
    // sections counting the current one; later text stays in the last section.
    if (int(m_done.size()) + 1 >= kMaxSections)
        return false;
    // The current values are copied, so the next section starts with them unless \sectd resets
    // them.
    m_done.push_back(m_current);
    // The words go on into the next section; its break is its own.
    m_current.sectionBreak = SectionBreak::Page;
    return true;
}

// Starts from the document's values; each paper or margin value the section sets replaces the
// document's. Landscape is or-ed, so a section cannot turn off a document-wide \landscape. Title
// page comes only from the section, and the first page number is 1 when the section gives no
// \pgnstarts, whatever earlier sections said.
RtfPageSetup SectionSetup::pageSetup(int index) const
{
    // Any index at or past m_done.size() reads the section still being built.
    const Words &section = words(index);
    RtfPageSetup setup = m_setup;
    auto own = [](std::optional<int> &value, const std::optional<int> &sectionValue) {
        if (sectionValue)
            value = sectionValue;
    };
    own(setup.paperWidth, section.paperWidth);
    own(setup.paperHeight, section.paperHeight);
    own(setup.marginLeft, section.marginLeft);
    own(setup.marginRight, section.marginRight);
    own(setup.marginTop, section.marginTop);
    own(setup.marginBottom, section.marginBottom);
    setup.landscape = m_setup.landscape || section.landscape;
    setup.headerY = section.headerY.value_or(setup.headerY);
    setup.footerY = section.footerY.value_or(setup.footerY);
    setup.titlePage = section.titlePage;
    setup.firstPageNumber = section.firstPageNumber.value_or(1);
    return setup;
}

RtfSection SectionSetup::section(int index) const
{
    // Body and headers are left empty here; buildSections fills them.
    const Words &section = words(index);
    RtfSection result;
    result.pageSetup = pageSetup(index);
    result.sectionBreak = section.sectionBreak;
    result.columns = section.columns;
    result.columnSpace = section.columnSpace;
    result.lineBetweenColumns = section.lineBetween;
    result.restartPageNumbers = section.restart;
    result.pageNumberFormat = section.numberFormat;
    return result;
}

QString formatPageNumber(int number, PageNumberFormat format)
{
    auto roman = [number](bool upper) {
        static const std::pair<int, const char *> kParts[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        // Only 1 to 3999 become numerals; others fall back to decimal. Greedy subtraction: 1994
        // takes m (994 left), cm (94), xc (4), iv, giving "mcmxciv".
        if (number < 1 || number > 3999)
            return QString::number(number);
        QString text;
        int rest = number;
        for (const auto &[value, part] : kParts)
            for (; rest >= value; rest -= value)
                text += QLatin1String(part);
        return upper ? text.toUpper() : text;
    };
    // a ... z, aa ... zz, aaa ...: the letter repeated once per round.
    auto letters = [number](char16_t a) {
        if (number < 1)
            return QString::number(number);
        // For 28: rounds = 27 / 26 + 1 = 2 and the letter is a + 27 % 26 = b, giving "bb". Length
        // is capped at 50, so past 1300 the label stops growing.
        const int rounds = std::min((number - 1) / 26 + 1, 50);
        return QString(rounds, QChar(char16_t(a + (number - 1) % 26)));
    };
    switch (format) {
    case PageNumberFormat::Decimal: return QString::number(number);
    case PageNumberFormat::UpperRoman: return roman(true);
    case PageNumberFormat::LowerRoman: return roman(false);
    case PageNumberFormat::UpperLetter: return letters(u'A');
    case PageNumberFormat::LowerLetter: return letters(u'a');
    }
    // Reached only for a value outside the listed enumerators.
    return QString::number(number);
}

} // namespace quillary::readers::rtf

namespace quillary::readers::rtf {

// Splits the body into sections, builds each one's text, and lets sections without their own
// header or footer reuse the previous section's.
void buildSections(RtfDocument &document, const SectionSetup &setup, Stories &stories,
                   const std::vector<size_t> &starts, const TextBuildOptions &options,
                   const std::vector<const Story *> &endnotes)
{
    std::vector<Block> &blocks = stories.at(0).story().blocks;
    // There is always at least one section, so sections.front() below exists.
    const int count = int(starts.size()) + 1;
    std::array<std::shared_ptr<QTextDocument>, kHeaderFooterKinds> last;
    for (int index = 0; index < count; ++index) {
        // Both ends are clamped to the body's size, so a start past the end gives an empty
        // section. With starts {3, 7} and 10 blocks, the sections take blocks [0,3), [3,7) and
        // [7,10).
        const size_t from = index == 0 ? 0 : std::min(starts[size_t(index - 1)], blocks.size());
        const size_t to = index + 1 < count ? std::min(starts[size_t(index)], blocks.size()) : blocks.size();
        Story part;
        part.blocks.reserve(to > from ? to - from : 0);
        for (size_t i = from; i < to; ++i)
            part.blocks.push_back(std::move(blocks[i]));
        RtfSection section = setup.section(index);
        // Only the last section's text gets the endnotes.
        section.body = buildTextDocument(part, index + 1 == count ? endnotes : std::vector<const Story *>{}, options);

        std::array<std::shared_ptr<QTextDocument>, kHeaderFooterKinds> own;
        for (int kind = 0; kind < kHeaderFooterKinds; ++kind) {
            const int story = stories.headerFooter(index, HeaderFooterKind(kind));
            if (story >= 0)
                own[size_t(kind)] = buildTextDocument(stories.at(story).story(), {}, options);
        }
        // The document keeps the first section's own headers and footers as read, before the plain
        // kinds are folded into the right kinds below.
        if (index == 0)
            document.headerFooters = own;
        // \header and \footer serve the pages \headerr and \footerr would.
        for (auto [plain, right] : {std::pair{HeaderFooterKind::Header, HeaderFooterKind::HeaderRight},
                                    std::pair{HeaderFooterKind::Footer, HeaderFooterKind::FooterRight}}) {
            if (own[size_t(plain)] && !own[size_t(right)])
                own[size_t(right)] = own[size_t(plain)];
            own[size_t(plain)] = nullptr;
        }
        // last holds the newest text per kind across sections, so a section without its own footer
        // gets the previous section's.
        for (int kind = 0; kind < kHeaderFooterKinds; ++kind) {
            if (own[size_t(kind)])
                last[size_t(kind)] = own[size_t(kind)];
            section.headerFooters[size_t(kind)] = last[size_t(kind)];
        }
        document.sections.push_back(std::move(section));
    }
    blocks.clear();
    document.body = document.sections.front().body;
    document.pageSetup = document.sections.front().pageSetup;
    // At most 1000 page labels are made, however many notes there are.
    if (stories.notesRestartEachPage())
        document.pageNoteLabels = stories.pageNoteLabels(std::min(stories.noteCount(), 1000));
}

} // namespace quillary::readers::rtf

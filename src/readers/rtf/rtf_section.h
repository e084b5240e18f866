#pragma once

#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_keyword.h"
#include "readers/rtf/rtf_stories.h"
#include "readers/rtf/rtf_text_builder.h"

#include <vector>

namespace quillary::readers::rtf {

// Document and section formatting: paper, margins, headers' places, page
// numbers, columns. The document's words come first; a section's own words
// override them. A section takes the words of the one before it unless
// \sectd resets them.
class SectionSetup
{
public:
    // Sections past this many join the last one (its text still breaks to
    // a new page): each section is a text of its own to lay out.
    static constexpr int kMaxSections = 500;
    // Columns of a section, at most; Word allows 45.
    static constexpr int kMaxColumns = 45;

    // False when `keyword` is no page or section word. Outside the body
    // (headers, footers, notes) the words are known but change nothing:
    // writers repeat \sectd in a footer's table.
    bool word(RtfKeyword keyword, int param, bool inBody = true);
    // \sect in the body: the words that follow belong to the next section.
    // False when the section limit is reached and the body stays in the last one.
    bool nextSection();
    // The section being read.
    int index() const { return int(m_done.size()); }

    // The page setup of section `index` (of those read so far, the current included).
    RtfPageSetup pageSetup(int index = 0) const;
    // Section `index` without its text and headers.
    RtfSection section(int index) const;
    int sectionCount() const { return int(m_done.size()) + 1; }
    int defaultTab() const { return m_setup.defaultTab; }

private:
    struct Words
    {
        std::optional<int> paperWidth, paperHeight;
        std::optional<int> marginLeft, marginRight, marginTop, marginBottom;
        bool landscape = false;
        std::optional<int> headerY, footerY;
        bool titlePage = false;
        std::optional<int> firstPageNumber;
        bool restart = false;
        PageNumberFormat numberFormat = PageNumberFormat::Decimal;
        SectionBreak sectionBreak = SectionBreak::Page;
        int columns = 1;
        int columnSpace = 720;
        bool lineBetween = false;
    };
    const Words &words(int index) const { return size_t(index) < m_done.size() ? m_done[size_t(index)] : m_current; }

    RtfPageSetup m_setup; // the document's words
    Words m_current;
    std::vector<Words> m_done;
};

// Cuts the body (story 0) at `starts`, the first block of each section
// after the first, and makes each section's text, with `endnotes` after
// the last; gives each section its headers and footers (own or inherited)
// and fills the document's first-section fields.
void buildSections(RtfDocument &document, const SectionSetup &setup, Stories &stories,
                   const std::vector<size_t> &starts, const TextBuildOptions &options,
                   const std::vector<const Story *> &endnotes);

} // namespace quillary::readers::rtf

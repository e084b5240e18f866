#pragma once

#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_keyword.h"

namespace quillary::readers::rtf {

// Document and section formatting: paper, margins, headers' places, page
// numbers. The document's words come first; a section's own words override
// them.
class SectionSetup
{
public:
    // False when `keyword` is no page or section word.
    bool word(RtfKeyword keyword, int param);
    // \sect in the body: the words that follow belong to the next section.
    void nextSection() { ++m_sectionIndex; }

    // The page setup of the document as laid out: its first section's.
    RtfPageSetup pageSetup() const;
    int defaultTab() const { return m_setup.defaultTab; }

private:
    RtfPageSetup m_setup;
    RtfPageSetup m_sectionSetup; // the first section's own values
    int m_sectionIndex = 0;
};

} // namespace quillary::readers::rtf

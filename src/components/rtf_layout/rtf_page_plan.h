#pragma once

#include "components/rtf_layout/text_flow.h"

#include "readers/rtf/rtf_document.h"

#include <QSizeF>

#include <optional>
#include <utility>
#include <vector>

namespace quillary::components {

// A table's header rows (\trhdr), which each page the table continues on repeats.
struct TableHeader
{
    double top, rowsBottom, tableBottom;
};

// A note's reference in a section's text and where the note's text ends
// in the notes' text.
struct NoteReference
{
    double y;
    double noteEnd;
    int note; // the note's index
};

// One section's laid-out text as the page planner sees it; lengths in pixels.
struct SectionFlow
{
    const TextFlow *flow = nullptr;
    std::vector<TableHeader> headers;
    std::vector<double> pageBreaks;        // forced cuts that end the page; the others end a column
    std::vector<NoteReference> references; // sorted by y
    double textHeight = 0;                 // of this section's pages
    QSizeF paper;                          // a section on other paper starts a new page, whatever its break
    int columns = 1;
    readers::rtf::SectionBreak sectionBreak = readers::rtf::SectionBreak::Page;
    bool restartNumbers = false;
    int firstNumber = 1;
};

struct ColumnPlan
{
    int section;
    int band; // in the section's bands
    std::optional<TableHeader> header;
};

// A strip of a page across its text width holding one section's columns.
struct RegionPlan
{
    double top;    // from the top of the page's text
    double height; // as far as its columns reach
    int section;
    std::vector<ColumnPlan> columns;
};

struct PagePlan
{
    int section = 0; // the section whose paper, margins and headers the page has
    int number = 1;
    bool firstOfSection = false;
    bool blank = false; // put in so that a section starts on an odd or even page
    std::vector<RegionPlan> regions;
    double textBottom = 0; // where the page's text ends, from the top of its text
    bool notes = false;    // has a part of the footnotes
};

struct PageFlowPlan
{
    std::vector<PagePlan> pages;
    std::vector<std::vector<std::pair<double, double>>> bands; // by section: the parts of its text, in order
    std::vector<std::pair<double, double>> noteBands;          // by page
    std::vector<std::vector<int>> referencePages;              // by section, by reference: its page
};

// Cuts the sections' texts into pages and columns: each section starts as
// its break asks, fills its columns one after another, and leaves room at
// the foot of each page for the notes its references need (`notes`, may be
// null), as much as fits, a long note going on on the next page.
PageFlowPlan planPages(const std::vector<SectionFlow> &sections, const TextFlow *notes, double separatorSpace);

} // namespace quillary::components

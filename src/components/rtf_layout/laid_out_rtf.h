#pragma once

#include "components/rtf_layout/rtf_page_plan.h"
#include "components/rtf_layout/text_flow.h"
#include "model/document.h"
#include "readers/rtf/rtf_document.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

// The laid-out RTF document behind layOutRtf's pages. Its members live in
// one file a concern: the layout of each section and the links
// (rtf_pages.cpp), the cut into pages (rtf_pagination.cpp), the painting of
// a page (rtf_page_painter.cpp).
namespace quillary::components {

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
    LaidOutRtf(readers::rtf::RtfDocument rtf, const model::PageLayout &defaultLayout);

    int pageCount() const { return int(m_plan.pages.size()); }
    const model::PageLayout &pageLayout(int index) const { return sectionOf(index).layout; }
    void paintPage(QPainter &painter, int index) const;
    std::vector<std::vector<model::PageLink>> links() const;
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
    readers::rtf::RtfDocument m_rtf;
    std::vector<SectionPages> m_sections;
    std::map<const QTextDocument *, bool> m_hasFields;
    PageFlowPlan m_plan;
    std::vector<std::vector<Placement>> m_placements; // by section, by band
    TextSlices m_notes;                               // by page
};

// Room the footnote separator takes above the notes.
constexpr double kSeparatorSpace = 12 * readers::rtf::kPixelsPerPoint;

} // namespace quillary::components

/*
 * Turns a read RTF document into laid-out pages. Each section's page setup becomes a paper size
 * and margins in points. Its header and footer documents are laid out at the section's text width
 * to find where the body may start and end, and its body is laid out once as one long column at
 * the section's column width. The constructor first builds a single section from the document-wide
 * values when the reader gave none. It then lays out every section and the shared footnote text,
 * calls paginate(), and paginates a second time when page-relative note labels change the texts.
 * links() maps each anchor's line rectangles through the section's bands and placements onto
 * pages. pagesOf builds model pages whose paint closures share one LaidOutRtf, and layOutRtf turns
 * an allocation failure into an OutOfMemory error.
 */
#include "components/rtf_layout/rtf_pages.h"

#include "components/rtf_layout/font_coverage.h"
#include "components/rtf_layout/laid_out_rtf.h"
#include "components/rtf_layout/tab_stops.h"

#include "readers/rtf/rtf_picture.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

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
    // A one-pixel image is enough, since only its resolution reaches the text layout. The dots per
    // meter come from dots per inch divided by 0.0254 meters per inch: at 96 DPI, 96 / 0.0254 ≈
    // 3779.5, which rounds to 3780.
    auto device = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(readers::rtf::kLayoutDpi / 0.0254);
    device->setDotsPerMeterX(dotsPerMeter);
    device->setDotsPerMeterY(dotsPerMeter);
    return device;
}

// Gives the section's paper and margins in points. A value the setup leaves unset comes from
// `fallback`. A paper side outside one to 22 inches is replaced by the fallback's side clamped
// into that range, and landscape turns portrait numbers around. Negative margins become zero, and
// margins leaving less than an inch of text shrink in proportion.
model::PageLayout pageLayoutFor(const RtfPageSetup &setup, const model::PageLayout &fallback)
{
    // RTF page lengths are in twips, twenty to a point: 12240 twips gives 612 points.
    auto points = [](const std::optional<int> &twips, double otherwise) { return twips ? *twips / 20.0 : otherwise; };
    double width = points(setup.paperWidth, fallback.paperSize.width());
    double height = points(setup.paperHeight, fallback.paperSize.height());
    // Written as a negated range test so that a NaN width fails it too and falls back, where a
    // plain comparison against the bounds would let it through.
    if (!(width >= kMinPaper && width <= kMaxPaper))
        width = std::clamp(fallback.paperSize.width(), kMinPaper, kMaxPaper);
    if (!(height >= kMinPaper && height <= kMaxPaper))
        height = std::clamp(fallback.paperSize.height(), kMinPaper, kMaxPaper);
    // Only portrait numbers are swapped, so a landscape section whose width is already the larger
    // side keeps it.
    if (setup.landscape && width < height)
        std::swap(width, height);
    // A negative margin becomes zero: \margt-300 gives -15 points and then 0.
    double left = std::max(0.0, points(setup.marginLeft, fallback.margins.left()));
    double right = std::max(0.0, points(setup.marginRight, fallback.margins.right()));
    double top = std::max(0.0, points(setup.marginTop, fallback.margins.top()));
    double bottom = std::max(0.0, points(setup.marginBottom, fallback.margins.bottom()));
    // Margins that leave less than an inch of text shrink in proportion.
    if (left + right > width - kMinText) {
        // With Letter's 612-point width and margins of 1000 points each (20000 twips), width -
        // kMinText is 540 and the scale is 540 / 2000 = 0.27, leaving 270 points on each side.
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
    // Each setter runs only when the value differs, so a document that already has these values is
    // not set again.
    if (document.documentMargin() != 0)
        document.setDocumentMargin(0);
    if (!document.useDesignMetrics())
        document.setUseDesignMetrics(true);
    // Measuring on the 96 DPI device keeps the layout's lengths in the same pixels the reader
    // wrote.
    document.documentLayout()->setPaintDevice(device);
}

bool hasFields(const QTextDocument &document)
{
    // Scans every fragment of every block and stops at the first one carrying the field-kind
    // property. An empty document gives false.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                return true;
    return false;
}

} // namespace

// Fills one section's geometry from its RTF: paper and margins, text width and column width in
// pixels, and the body's top and its text height, both set from the tallest header and footer. The
// section's headers, footers and body are laid out here at those widths.
void LaidOutRtf::layOutSection(SectionPages &section, const model::PageLayout &defaultLayout)
{
    const readers::rtf::RtfSection &rtf = *section.rtf;
    const model::PageLayout layout = pageLayoutFor(rtf.pageSetup, defaultLayout);
    section.layout = layout;
    section.textWidth = layout.printableRect().width() * kPixelsPerPoint;
    // Columns at least an inch wide: fewer of them where the page has no room.
    section.columnSpace = std::max(0, rtf.columnSpace) / 20.0 * kPixelsPerPoint;
    // Zero or negative column counts become one column, and negative spacing becomes zero.
    int columns = std::max(1, rtf.columns);
    const double minColumn = kMinText * kPixelsPerPoint;
    // The ratio is the same in points or pixels. On 468 points of text with 36 points between
    // columns, seven columns give (468 − 216) / 7 = 36, too narrow. Four give (468 − 108) / 4 =
    // 90, so the loop stops at four.
    while (columns > 1 && (section.textWidth - (columns - 1) * section.columnSpace) / columns < minColumn)
        --columns;
    section.columns = columns;
    section.columnWidth = (section.textWidth - (columns - 1) * section.columnSpace) / columns;
    // Headers and footers taller than their margin push the body text away
    // from them, as in Word: the body starts below the tallest header.
    double headerBottom = 0;
    double footerTop = 0;
    // Kinds numbered below Footer count as headers and the rest as footers. Each kind's height is
    // added to its own distance from the paper's edge (headerY or footerY, in twips), and the
    // largest result is kept.
    for (int kind = 0; kind < readers::rtf::kHeaderFooterKinds; ++kind) {
        QTextDocument *document = rtf.headerFooters[size_t(kind)].get();
        if (!document)
            continue;
        // m_hasFields doubles as a record of documents already prepared, so a header shared by
        // several sections or kinds is prepared and scanned once.
        if (!m_hasFields.count(document)) {
            prepareForLayout(*document, m_device.get());
            m_hasFields[document] = hasFields(*document);
        }
        // Relaid out only when the width changes, so sections of equal width sharing a header do
        // not lay it out again.
        if (document->textWidth() != section.textWidth) {
            reachFarTabStops(*document, section.textWidth);
            document->setTextWidth(section.textWidth);
        }
        // The document's size is in layout pixels; dividing by kPixelsPerPoint puts it in points
        // like the page setup.
        const double height = document->size().height() / kPixelsPerPoint;
        if (kind < int(HeaderFooterKind::Footer))
            headerBottom = std::max(headerBottom, rtf.pageSetup.headerY / 20.0 + height);
        else
            footerTop = std::max(footerTop, rtf.pageSetup.footerY / 20.0 + height);
    }
    const double paperHeight = layout.paperSize.height();
    section.bodyTop = std::max(layout.margins.top(), headerBottom);
    double bodyBottom = std::max(layout.margins.bottom(), footerTop);
    // When headers and footers would leave less than an inch of body, they are ignored and the
    // plain margins are used, so the body keeps at least kMinText.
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

// The constructor lays out everything at once, so the object is complete before any page is
// painted.
LaidOutRtf::LaidOutRtf(RtfDocument rtf, const model::PageLayout &defaultLayout)
    : m_device(layoutDevice()), m_rtf(std::move(rtf))
{
    // A reader result without sections becomes one section with the document-wide setup, body and
    // headers. The right-page header and footer default to the plain ones so that page-side
    // lookups find a document.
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
    // m_sections holds pointers into m_rtf.sections, which stays the same size from here on, so
    // the pointers stay valid.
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
        // The footnotes get the same device and margin settings as the bodies before their width
        // is set, which lays them out once.
        prepareForLayout(*m_rtf.footnotes, m_device.get());
        m_rtf.footnotes->setTextWidth(notesWidth);
        m_rtf.footnotes->size();
    }
    // The first pagination places notes with their labels as the reader wrote them.
    paginate();
    // Page-relative note labels can only be filled in once pages are known. numberNotesByPage()
    // changes the texts, so bodies and notes are measured again and the pages are planned anew.
    if (!m_rtf.pageNoteLabels.empty() && m_rtf.footnotes) {
        numberNotesByPage();
        for (SectionPages &section : m_sections)
            section.rtf->body->size();
        m_rtf.footnotes->size();
        paginate();
    }
}

// Returns, for each page, the links drawn on it in points. A link wrapping over several lines
// gives one rectangle per line it touches.
std::vector<std::vector<model::PageLink>> LaidOutRtf::links() const
{
    std::vector<std::vector<model::PageLink>> pages(static_cast<size_t>(pageCount()));
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionPages &section = m_sections[s];
        // A section with no bands placed nothing, so its links have no page.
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
                // Positions relative to the block, in the same terms as the QTextLine's text
                // ranges.
                const int start = fragment.position() - block.position();
                const int end = start + fragment.length();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const int from = std::max(start, line.textStart());
                    const int to = std::min(end, line.textStart() + line.textLength());
                    // The anchor does not reach into this line.
                    if (from >= to)
                        continue;
                    // min and abs keep the rectangle's width positive when the second cursor lies
                    // left of the first, as in right-to-left text.
                    const double x1 = line.cursorToX(from);
                    const double x2 = line.cursorToX(to);
                    QRectF rect(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
                    // The band holding the rectangle gives its placement. Subtracting the band's
                    // start and adding the placement's point moves the rectangle from the long
                    // laid-out column onto its page.
                    const int band = section.slices.bandOf(rect.top(), rect.bottom());
                    const Placement &placement = m_placements[s][size_t(band)];
                    rect.translate(placement.at - QPointF(0, m_plan.bands[s][size_t(band)].first));
                    // Link rectangles go out in points, like page layouts.
                    const QRectF points(rect.topLeft() / kPixelsPerPoint, rect.size() / kPixelsPerPoint);
                    pages[size_t(placement.page)].push_back(model::PageLink{points, format.anchorHref()});
                }
            }
        }
    }
    return pages;
}

// Joins the reader's notes about characters that cannot be drawn and text of pictures not shown.
// Empty parts are dropped so that no stray spaces remain.
QString LaidOutRtf::note() const
{
    QStringList parts{undrawableCharacters(m_rtf)};
    if (m_rtf.pictures)
        parts << readers::metafile::textNotShownNote(m_rtf.pictures->textNotShown());
    parts.removeAll(QString());
    return parts.join(u' ');
}

namespace {

// The title and warnings are copied before `rtf` is moved into the laid-out object.
model::Document pagesOf(RtfDocument rtf, const model::PageLayout &defaultLayout)
{
    model::Document document;
    document.title = rtf.title;
    document.warnings = rtf.warnings;
    auto shared = std::make_shared<const LaidOutRtf>(std::move(rtf), defaultLayout);
    // links() runs once for the whole document; each page then takes its own list by move.
    std::vector<std::vector<model::PageLink>> links = shared->links();
    document.note = shared->note();
    document.pages.reserve(size_t(shared->pageCount()));
    for (int index = 0; index < shared->pageCount(); ++index) {
        model::Page page;
        page.layout = shared->pageLayout(index);
        // Every page's closure holds the shared_ptr, so the laid-out text lives as long as any
        // page does.
        page.paint = [shared, index](QPainter &painter) { shared->paintPage(painter, index); };
        page.links = std::move(links[size_t(index)]);
        document.pages.push_back(std::move(page));
    }
    return document;
}

} // namespace

// Only std::bad_alloc is turned into an Error; any other exception leaves this function.
model::Result<model::Document> layOutRtf(RtfDocument rtf, const model::PageLayout &defaultLayout)
{
    try {
        return pagesOf(std::move(rtf), defaultLayout);
    } catch (const std::bad_alloc &) {
        return Error(ErrorCode::OutOfMemory, {}, QStringLiteral("The document's pages do not fit in memory."));
    }
}

} // namespace quillary::components

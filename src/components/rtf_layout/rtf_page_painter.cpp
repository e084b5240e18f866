/*
 * Draws one planned page of a LaidOutRtf. paintPage scales the painter so that its pixel
 * coordinates land in points. For each region of the page's plan, it draws every column's band of
 * section text, with any repeated table header rows above it, and then the lines between the
 * columns. After the body come the footnotes, the header and the footer. Positions combine the
 * page's section (its paper, body top and text height) with the region's section (its margins and
 * column widths). These differ when a section goes on on a page that another section opened. Every
 * painter change sits inside a save and restore pair, so the caller's painter state comes back
 * unchanged.
 */
#include "components/rtf_layout/laid_out_rtf.h"

#include "components/rtf_layout/paragraph_decorations.h"
#include "components/rtf_layout/rtf_table_borders.h"
#include "readers/rtf/rtf_document.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace quillary::components {

namespace {

using readers::rtf::FieldKind;
using readers::rtf::HeaderFooterKind;
using readers::rtf::kFieldKindProperty;
using readers::rtf::kPixelsPerPoint;
using readers::rtf::RtfPageSetup;

// The footnote separator's length.
constexpr double kSeparatorLength = 144 * kPixelsPerPoint;

} // namespace

QPointF LaidOutRtf::columnOrigin(const PagePlan &page, const RegionPlan &region, int column) const
{
    const SectionPages &paper = m_sections[size_t(page.section)];
    const SectionPages &own = m_sections[size_t(region.section)];
    // The region's own section gives the margin and the column pitch: column 2 starts two column
    // widths and two gaps right of the left margin.
    const double left = own.layout.margins.left() * kPixelsPerPoint + column * (own.columnWidth + own.columnSpace);
    double top = paper.bodyTop * kPixelsPerPoint + region.top;
    // bodyTop is in points, while region.top is already in pixels from the body's top. A repeated
    // table header pushes the column's text down by the height of the repeated rows, which
    // paintPage draws in that space.
    if (const std::optional<TableHeader> &header = region.columns[size_t(column)].header)
        top += header->rowsBottom - header->top;
    return QPointF(left, top);
}

void LaidOutRtf::paintColumnLines(QPainter &painter, const PagePlan &page, const RegionPlan &region) const
{
    const SectionPages &own = m_sections[size_t(region.section)];
    // Drawn only when the region's section asks for it and the region has at least two columns,
    // counting columns joined by a column break.
    if (!own.rtf->lineBetweenColumns || region.columns.size() < 2)
        return;
    const SectionPages &paper = m_sections[size_t(page.section)];
    const double top = paper.bodyTop * kPixelsPerPoint + region.top;
    painter.save();
    painter.setPen(QPen(Qt::black, 0.5 * kPixelsPerPoint));
    for (size_t column = 1; column < region.columns.size(); ++column) {
        // Each line sits halfway across the gap to the left of each column after the first,
        // spanning the region's full height from its top, without the header shift.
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
    // By default the notes end at the bottom of the text area: their band's height is taken off
    // the text height.
    double top = bodyTop + section.textHeight - (to - from);
    if (m_rtf.footnotesBeneathText)
        top = std::min(top, bodyTop + page.textBottom + kSeparatorSpace);
    painter.save();
    painter.setPen(QPen(Qt::black, 0.5 * kPixelsPerPoint));
    // The separator rule runs through the middle of the separator room above the notes, and is
    // never longer than the text is wide.
    const double rule = top - kSeparatorSpace / 2;
    painter.drawLine(QLineF(left, rule, left + std::min(kSeparatorLength, section.textWidth), rule));
    painter.restore();
    m_notes.draw(painter, index, QPointF(left, top), -left, section.layout.paperSize.width() * kPixelsPerPoint);
}

QTextDocument *LaidOutRtf::headerFooterFor(int index, bool footer) const
{
    const PagePlan &page = m_plan.pages[size_t(index)];
    // Blank pages inserted for odd or even section starts get no header or footer.
    if (page.blank)
        return nullptr;
    const readers::rtf::RtfSection &section = *sectionOf(index).rtf;
    auto get = [&](HeaderFooterKind header, HeaderFooterKind footerKind) {
        return section.headerFooters[size_t(footer ? footerKind : header)].get();
    };
    // A title page uses only the first-page kind; when that is absent, the page gets none.
    if (page.firstOfSection && section.pageSetup.titlePage)
        return get(HeaderFooterKind::HeaderFirst, HeaderFooterKind::FooterFirst);
    const bool odd = page.number % 2 != 0;
    // On facing pages, odd numbers take the right kind and even numbers the left. Page 4 asks for
    // HeaderLeft and, when that is missing, falls through to the loop below.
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
    // Only documents that m_hasFields marks as holding fields are rewritten; the others are drawn
    // as they stand.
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
        // Fields are replaced from last to first, so text of another length, like 10 in place of
        // 9, does not shift the positions of fields still to be replaced.
        for (auto field = found.rbegin(); field != found.rend(); ++field) {
            const auto fieldKind = FieldKind(field->format.intProperty(kFieldKindProperty));
            const QString text = fieldKind == FieldKind::PageCount
                                     ? QString::number(pageCount())
                                     : readers::rtf::formatPageNumber(page.number, section.rtf->pageNumberFormat);
            QTextCursor cursor(&document);
            cursor.setPosition(field->position);
            cursor.setPosition(field->position + field->length, QTextCursor::KeepAnchor);
            // A field that already shows the right text is left alone, so a page whose numbers
            // match the last page's causes no new layout.
            if (cursor.selectedText() != text)
                cursor.insertText(text, field->format);
        }
    }
    const RtfPageSetup &setup = section.rtf->pageSetup;
    const double paperHeight = section.layout.paperSize.height() * kPixelsPerPoint;
    const double height = document.size().height();
    // headerY and footerY are in twentieths of a point. A header's top lies headerY below the
    // paper's top, and a footer's bottom lies footerY above the paper's bottom.
    double y =
        footer ? paperHeight - setup.footerY / 20.0 * kPixelsPerPoint - height : setup.headerY / 20.0 * kPixelsPerPoint;
    // Keeps the header or footer on the paper; one taller than the paper starts at the paper's
    // top.
    y = std::clamp(y, 0.0, std::max(0.0, paperHeight - height));
    painter.save();
    painter.translate(section.layout.margins.left() * kPixelsPerPoint, y);
    // Paragraph borders and shading too: a rule under a header, a box around a footer.
    const std::vector<ParagraphDecorations> decorations =
        paragraphDecorations(document, BlockRects(document), 1, [](double, double) { return 0; });
    // Fills are drawn before the text and lines after it, so shading lies under the words and
    // rules lie over them.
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
    // Page coordinates are pixels (kPixelsPerPoint per point); the scale maps them onto the
    // painter's points.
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

} // namespace quillary::components

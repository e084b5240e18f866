#include "components/document_renderer/rtf_pages.h"

#include "components/document_renderer/rtf_table_borders.h"

#include "readers/rtf/rtf_picture.h"
#include "readers/rtf/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>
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

PageLayout pageLayoutFor(const RtfPageSetup &setup, const PageLayout &fallback)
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
    return PageLayout{QSizeF(width, height), QMarginsF(left, top, right, bottom)};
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

bool hasFields(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                return true;
    return false;
}

// Everything the pages draw, shared by their paint functions.
class LaidOutRtf
{
public:
    LaidOutRtf(RtfDocument rtf, const PageLayout &layout);

    int pageCount() const { return m_pageCount; }
    void paintPage(QPainter &painter, int index) const;
    std::vector<std::vector<PageLink>> links() const;
    // The characters of the text that no installed font has a glyph for.
    QString undrawableCharacters() const;
    // What the reader of the PDF should know: characters no font can draw,
    // text of pictures that cannot be shown.
    QString note() const;

private:
    QTextDocument *headerFooterFor(int index, bool footer) const;
    void paintHeaderFooter(QPainter &painter, QTextDocument &document, int index, bool footer) const;

    std::unique_ptr<QImage> m_device; // first: the documents keep a pointer to it
    RtfDocument m_rtf;
    PageLayout m_layout;
    double m_textWidth = 0; // pixels at 96 DPI
    double m_textHeight = 0;
    double m_bodyTop = 0; // points: the top margin, or lower when a header reaches below it
    int m_pageCount = 1;
    std::array<bool, readers::rtf::kHeaderFooterKinds> m_hasFields{};
    std::vector<std::vector<BorderLine>> m_borders; // by page
    // By page: the paragraphs that run across one of its edges, and the
    // part of the long text shown (a line on an edge is shown whole).
    std::vector<std::vector<QTextBlock>> m_edgeBlocks;
    std::vector<std::pair<double, double>> m_shownBands;

    void assignEdgeLines(QTextDocument &body);
    QPointF lineOrigin(const QTextBlock &block) const;
    int ownerPage(double top, double bottom) const;
    void drawEdgeBlocks(QPainter &painter, int index) const;
};

LaidOutRtf::LaidOutRtf(RtfDocument rtf, const PageLayout &layout)
    : m_device(layoutDevice()), m_rtf(std::move(rtf)), m_layout(layout)
{
    const QRectF text = layout.printableRect();
    m_textWidth = text.width() * kPixelsPerPoint;
    // Headers and footers taller than their margin push the body text away
    // from them, as in Word: the body starts below the tallest header.
    double headerBottom = 0;
    double footerTop = 0;
    for (int kind = 0; kind < readers::rtf::kHeaderFooterKinds; ++kind) {
        QTextDocument *document = m_rtf.headerFooters[size_t(kind)].get();
        if (!document)
            continue;
        prepareForLayout(*document, m_device.get());
        document->setTextWidth(m_textWidth);
        m_hasFields[size_t(kind)] = hasFields(*document);
        const double height = document->size().height() / kPixelsPerPoint;
        if (kind < int(HeaderFooterKind::Footer))
            headerBottom = std::max(headerBottom, m_rtf.pageSetup.headerY / 20.0 + height);
        else
            footerTop = std::max(footerTop, m_rtf.pageSetup.footerY / 20.0 + height);
    }
    const double paperHeight = layout.paperSize.height();
    m_bodyTop = std::max(layout.margins.top(), headerBottom);
    double bodyBottom = std::max(layout.margins.bottom(), footerTop);
    if (paperHeight - m_bodyTop - bodyBottom < kMinText) {
        m_bodyTop = layout.margins.top();
        bodyBottom = layout.margins.bottom();
    }
    m_textHeight = (paperHeight - m_bodyTop - bodyBottom) * kPixelsPerPoint;
    QTextDocument &body = *m_rtf.body;
    prepareForLayout(body, m_device.get());
    body.setPageSize(QSizeF(m_textWidth, m_textHeight));
    m_pageCount = std::max(1, body.pageCount());

    assignEdgeLines(body);

    // Cell borders, sorted onto the pages whose band they cross.
    m_borders.resize(size_t(m_pageCount));
    for (BorderLine &border : tableBorderLines(body)) {
        const double from = std::min(border.line.y1(), border.line.y2()) - border.pen.widthF();
        const double to = std::max(border.line.y1(), border.line.y2()) + border.pen.widthF();
        const int first = std::clamp(int(std::floor(from / m_textHeight)), 0, m_pageCount - 1);
        const int last = std::clamp(int(std::floor(to / m_textHeight)), 0, m_pageCount - 1);
        for (int page = first; page <= last; ++page)
            m_borders[size_t(page)].push_back(border);
    }
}

// Paragraphs that run across a page edge are drawn here line by line. Qt's
// text layout, asked to draw the lines that meet a clip, also draws the line
// just above it: the last line of the page before, clipped away but with
// its words still in the PDF's text. And lines may cross the edge itself (a
// table row that breaks across pages ends in the cell's padding below it).
// Each line belongs to the page that holds its middle and is drawn there.
void LaidOutRtf::assignEdgeLines(QTextDocument &body)
{
    m_edgeBlocks.resize(size_t(m_pageCount));
    m_shownBands.resize(size_t(m_pageCount));
    for (size_t page = 0; page < m_shownBands.size(); ++page)
        m_shownBands[page] = {double(page) * m_textHeight, double(page + 1) * m_textHeight};
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() < 1)
            continue;
        const double origin = lineOrigin(block).y();
        const QTextLine firstLine = lines->lineAt(0);
        const QTextLine lastLine = lines->lineAt(lines->lineCount() - 1);
        const int first = std::clamp(int(std::floor((origin + firstLine.y()) / m_textHeight)), 0, m_pageCount - 1);
        const int last =
            std::clamp(int(std::floor((origin + lastLine.y() + lastLine.height()) / m_textHeight)), 0, m_pageCount - 1);
        if (first == last)
            continue;
        for (int page = first; page <= last; ++page)
            m_edgeBlocks[size_t(page)].push_back(block);
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double top = origin + line.y();
            const double bottom = top + line.height();
            auto &[shownFrom, shownTo] = m_shownBands[size_t(ownerPage(top, bottom))];
            shownFrom = std::min(shownFrom, top);
            shownTo = std::max(shownTo, bottom);
        }
    }
}

// Where a block's lines are placed from, in the body's coordinates.
QPointF LaidOutRtf::lineOrigin(const QTextBlock &block) const
{
    return m_rtf.body->documentLayout()->blockBoundingRect(block).topLeft() - block.layout()->boundingRect().topLeft();
}

int LaidOutRtf::ownerPage(double top, double bottom) const
{
    return std::clamp(int(std::floor((top + bottom) / 2 / m_textHeight)), 0, m_pageCount - 1);
}

void LaidOutRtf::drawEdgeBlocks(QPainter &painter, int index) const
{
    const double bandTop = index * m_textHeight;
    for (const QTextBlock &block : m_edgeBlocks[size_t(index)]) {
        const QPointF origin = lineOrigin(block);
        const QBrush background = block.blockFormat().background();
        if (background.style() != Qt::NoBrush) {
            const QRectF rect = m_rtf.body->documentLayout()->blockBoundingRect(block);
            painter.fillRect(rect.intersected(QRectF(rect.left(), bandTop, rect.width(), m_textHeight)), background);
        }
        painter.setPen(Qt::black);
        const QTextLayout *lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double top = origin.y() + line.y();
            if (ownerPage(top, top + line.height()) == index)
                line.draw(&painter, origin);
        }
    }
}

QTextDocument *LaidOutRtf::headerFooterFor(int index, bool footer) const
{
    const RtfPageSetup &setup = m_rtf.pageSetup;
    auto get = [&](HeaderFooterKind header, HeaderFooterKind footerKind) {
        return m_rtf.headerFooters[size_t(footer ? footerKind : header)].get();
    };
    if (index == 0 && setup.titlePage)
        return get(HeaderFooterKind::HeaderFirst, HeaderFooterKind::FooterFirst);
    const bool odd = (setup.firstPageNumber + index) % 2 != 0;
    if (setup.facingPages) {
        if (QTextDocument *sided = odd ? get(HeaderFooterKind::HeaderRight, HeaderFooterKind::FooterRight)
                                       : get(HeaderFooterKind::HeaderLeft, HeaderFooterKind::FooterLeft))
            return sided;
    }
    // \header serves every page; writers that only give \headerr or \headerl mean the same.
    for (auto [header, footerKind] : {std::pair{HeaderFooterKind::Header, HeaderFooterKind::Footer},
                                      std::pair{HeaderFooterKind::HeaderRight, HeaderFooterKind::FooterRight},
                                      std::pair{HeaderFooterKind::HeaderLeft, HeaderFooterKind::FooterLeft}}) {
        if (QTextDocument *document = get(header, footerKind))
            return document;
    }
    return nullptr;
}

void LaidOutRtf::paintHeaderFooter(QPainter &painter, QTextDocument &document, int index, bool footer) const
{
    const auto kind = std::find_if(m_rtf.headerFooters.begin(), m_rtf.headerFooters.end(),
                                   [&](const auto &candidate) { return candidate.get() == &document; });
    if (kind != m_rtf.headerFooters.end() && m_hasFields[size_t(kind - m_rtf.headerFooters.begin())]) {
        // Page numbers: this page's numbers replace the last page's, which
        // lays out one line again rather than a whole copy of the header.
        struct Field
        {
            int position, length;
            QTextCharFormat format;
        };
        std::vector<Field> fields;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                    fields.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
            const auto fieldKind = FieldKind(field->format.intProperty(kFieldKindProperty));
            const int number =
                fieldKind == FieldKind::PageCount ? m_pageCount : m_rtf.pageSetup.firstPageNumber + index;
            const QString text = QString::number(number);
            QTextCursor cursor(&document);
            cursor.setPosition(field->position);
            cursor.setPosition(field->position + field->length, QTextCursor::KeepAnchor);
            if (cursor.selectedText() != text)
                cursor.insertText(text, field->format);
        }
    }
    const double paperHeight = m_layout.paperSize.height() * kPixelsPerPoint;
    const double height = document.size().height();
    double y = footer ? paperHeight - m_rtf.pageSetup.footerY / 20.0 * kPixelsPerPoint - height
                      : m_rtf.pageSetup.headerY / 20.0 * kPixelsPerPoint;
    y = std::clamp(y, 0.0, std::max(0.0, paperHeight - height));
    painter.save();
    painter.translate(m_layout.margins.left() * kPixelsPerPoint, y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

void LaidOutRtf::paintPage(QPainter &painter, int index) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(1 / kPixelsPerPoint, 1 / kPixelsPerPoint);

    const double top = index * m_textHeight;
    painter.save();
    painter.translate(m_layout.margins.left() * kPixelsPerPoint, m_bodyTop * kPixelsPerPoint - top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    // The page's band of the long text, as wide as the paper (tables may reach into the margins).
    const double left = -m_layout.margins.left() * kPixelsPerPoint;
    const double width = m_layout.paperSize.width() * kPixelsPerPoint;
    const auto [shownFrom, shownTo] = m_shownBands[size_t(index)];
    // The layout skips lines outside the context's clip but draws a line that merely touches it: a line
    // starting exactly on the band's edge belongs to the neighbouring page. So the band is a little inside.
    context.clip = QRectF(left, top + 0.5, width, m_textHeight - 1);
    painter.setClipRect(QRectF(left, shownFrom, width, shownTo - shownFrom));
    // The paragraphs across the page's edges are left to drawEdgeBlocks.
    std::vector<QTextBlock> edgeBlocks = m_edgeBlocks[size_t(index)];
    for (QTextBlock &block : edgeBlocks)
        block.setVisible(false);
    m_rtf.body->documentLayout()->draw(&painter, context);
    for (QTextBlock &block : edgeBlocks)
        block.setVisible(true);
    drawEdgeBlocks(painter, index);
    for (const BorderLine &border : m_borders[size_t(index)]) {
        painter.setPen(border.pen);
        painter.drawLine(border.line);
    }
    painter.restore();

    if (QTextDocument *header = headerFooterFor(index, false))
        paintHeaderFooter(painter, *header, index, false);
    if (QTextDocument *footer = headerFooterFor(index, true))
        paintHeaderFooter(painter, *footer, index, true);
    painter.restore();
}

std::vector<std::vector<PageLink>> LaidOutRtf::links() const
{
    std::vector<std::vector<PageLink>> pages(static_cast<size_t>(m_pageCount));
    const QTextDocument &body = *m_rtf.body;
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
                const int page = std::clamp(int(std::floor(rect.center().y() / m_textHeight)), 0, m_pageCount - 1);
                rect.translate(m_layout.margins.left() * kPixelsPerPoint,
                               m_bodyTop * kPixelsPerPoint - page * m_textHeight);
                const QRectF points(rect.topLeft() / kPixelsPerPoint, rect.size() / kPixelsPerPoint);
                pages[size_t(page)].push_back(PageLink{points, format.anchorHref()});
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
    collectUndrawable(*m_rtf.body, checked, missing);
    for (const auto &document : m_rtf.headerFooters)
        if (document)
            collectUndrawable(*document, checked, missing);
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

Document pagesOf(RtfDocument rtf, const PageLayout &defaultLayout)
{
    const PageLayout layout = pageLayoutFor(rtf.pageSetup, defaultLayout);
    Document document;
    document.title = rtf.title;
    auto shared = std::make_shared<const LaidOutRtf>(std::move(rtf), layout);
    std::vector<std::vector<PageLink>> links = shared->links();
    document.note = shared->note();
    document.pages.reserve(size_t(shared->pageCount()));
    for (int index = 0; index < shared->pageCount(); ++index) {
        Page page;
        page.layout = layout;
        page.paint = [shared, index](QPainter &painter) { shared->paintPage(painter, index); };
        page.links = std::move(links[size_t(index)]);
        document.pages.push_back(std::move(page));
    }
    return document;
}

} // namespace

model::Result<Document> layOutRtfData(const QByteArray &rtf, const PageLayout &defaultLayout)
{
    model::Result<RtfDocument> read = readers::rtf::readRtf(rtf);
    if (!read)
        return read.error();
    try {
        return pagesOf(std::move(*read), defaultLayout);
    } catch (const std::bad_alloc &) {
        return Error(ErrorCode::OutOfMemory, {}, QStringLiteral("The document's pages do not fit in memory."));
    }
}

model::Result<Document> layOutRtf(const QString &path, const PageLayout &defaultLayout)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Error(ErrorCode::FileNotFound, path);
    if (info.isDir())
        return Error(ErrorCode::PathFileAccessError, path, QStringLiteral("This is a folder, not a file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    model::Result<Document> document = layOutRtfData(bytes, defaultLayout);
    if (!document)
        return document.error().withPath(path);
    return document;
}

} // namespace quillary::components

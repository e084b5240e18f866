#include "components/preview/document_preview.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

namespace quillary::components {

namespace {

constexpr int kMargin = 12;       // pixels around and between pages
constexpr int kMinPageWidth = 40; // pixels
constexpr int kCachedPagesAround = 2;
// 72 dots per inch: the painter's unit is then a point (see Page::paint).
constexpr int kDotsPerMeter72Dpi = 2835;

} // namespace

// The pages, one under the other, at one width. Draws a page the first time
// it is in view and keeps the pictures of the pages on screen and a few
// around them.
class PageStrip : public QWidget
{
public:
    explicit PageStrip(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setDocument(const model::Document *document)
    {
        m_document = document;
        m_cache.clear();
        layOut();
    }

    void setPageWidth(int width)
    {
        width = std::max(width, kMinPageWidth);
        if (width == m_pageWidth)
            return;
        m_pageWidth = width;
        m_cache.clear();
        layOut();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        if (!m_document || m_tops.empty())
            return;
        // The first page whose bottom is below the top of the exposed area.
        const int top = event->rect().top(), bottom = event->rect().bottom();
        auto first = std::upper_bound(m_bottoms.begin(), m_bottoms.end(), top);
        int firstPage = int(first - m_bottoms.begin());
        int lastPage = firstPage;
        for (int i = firstPage; i < int(m_tops.size()) && m_tops[i] <= bottom; ++i) {
            painter.drawImage(QPoint(kMargin, m_tops[i]), pageImage(i));
            lastPage = i;
        }
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it->first < firstPage - kCachedPagesAround || it->first > lastPage + kCachedPagesAround)
                it = m_cache.erase(it);
            else
                ++it;
        }
    }

private:
    QSize pageSize(int index) const
    {
        const QSizeF paper = m_document->pages[index].layout.paperSize;
        const double aspect = paper.width() > 0 ? paper.height() / paper.width() : 1.0;
        return QSize(m_pageWidth, std::max(1, qRound(m_pageWidth * aspect)));
    }

    void layOut()
    {
        m_tops.clear();
        m_bottoms.clear();
        int y = kMargin;
        if (m_document) {
            m_tops.reserve(m_document->pages.size());
            m_bottoms.reserve(m_document->pages.size());
            for (int i = 0; i < int(m_document->pages.size()); ++i) {
                m_tops.push_back(y);
                y += pageSize(i).height();
                m_bottoms.push_back(y);
                y += kMargin;
            }
        }
        setFixedHeight(y);
        update();
    }

    const QImage &pageImage(int index)
    {
        auto found = m_cache.find(index);
        if (found != m_cache.end())
            return found->second;
        return m_cache.emplace(index, renderPage(index)).first->second;
    }

    QImage renderPage(int index) const
    {
        const model::Page &page = m_document->pages[index];
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = pageSize(index) * ratio;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kDotsPerMeter72Dpi);
        image.setDotsPerMeterY(kDotsPerMeter72Dpi);
        image.fill(Qt::white);
        const QSizeF paper = page.layout.paperSize;
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        if (paper.width() > 0)
            painter.scale(pixels.width() / paper.width(), pixels.width() / paper.width());
        if (page.paint) {
            painter.save();
            page.paint(painter);
            painter.restore();
        }
        for (const model::PlacedPicture &placed : page.pictures) {
            if (!placed.picture)
                continue;
            const QImage &picture = placed.picture->image;
            if (picture.isNull()) {
                // A JPEG read only to be embedded in a PDF has no pixels.
                painter.fillRect(placed.rect, Qt::lightGray);
                continue;
            }
            // Scaled once to the pixels it covers: drawing a photo of many
            // megapixels into a small rectangle would be slow and aliased.
            const QRect target = painter.transform().mapRect(placed.rect).toAlignedRect();
            if (target.width() < picture.width() && target.height() < picture.height())
                painter.drawImage(placed.rect,
                                  picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            else
                painter.drawImage(placed.rect, picture);
        }
        painter.end();
        image.setDevicePixelRatio(ratio);
        return image;
    }

    const model::Document *m_document = nullptr;
    int m_pageWidth = kMinPageWidth;
    std::vector<int> m_tops;
    std::vector<int> m_bottoms;
    std::map<int, QImage> m_cache;
};

DocumentPreview::DocumentPreview(DocumentRenderer &renderer, QWidget *parent)
    : QScrollArea(parent)
    , m_renderer(renderer)
    , m_pages(new QWidget)
    , m_count(new QLabel(m_pages))
    , m_strip(new PageStrip(m_pages))
{
    m_count->setObjectName(QStringLiteral("pageCount"));
    m_count->setWordWrap(true);
    m_count->setContentsMargins(kMargin, kMargin, kMargin, 0);
    auto *layout = new QVBoxLayout(m_pages);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_count);
    layout->addWidget(m_strip);
    layout->addStretch();
    m_pages->setBackgroundRole(QPalette::Dark);
    m_pages->setAutoFillBackground(true);
    setWidget(m_pages);
    setWidgetResizable(true);
    // A scroll bar that comes and goes would change the width, hence the
    // height, hence the need for the scroll bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(&m_renderer, &DocumentRenderer::documentChanged, this, &DocumentPreview::rebuild);
    rebuild();
}

int DocumentPreview::pageCount() const
{
    const model::Document *document = m_renderer.currentDocument();
    return document ? static_cast<int>(document->pages.size()) : 0;
}

void DocumentPreview::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitWidth();
}

void DocumentPreview::fitWidth()
{
    m_strip->setPageWidth(viewport()->width() - 2 * kMargin);
}

void DocumentPreview::rebuild()
{
    const model::Document *document = m_renderer.currentDocument();
    const int count = pageCount();
    QString text = !document ? tr("No document") : count == 1 ? tr("1 page") : tr("%1 pages").arg(count);
    if (document && !document->note.isEmpty())
        text += QStringLiteral(". ") + document->note;
    // What the reader skipped or repaired, each a sentence of its own.
    if (document && !document->warnings.isEmpty())
        text += QStringLiteral(". ") + document->warnings.join(QLatin1Char(' '));
    m_count->setText(text);
    m_strip->setDocument(document);
    fitWidth();
}

} // namespace quillary::components

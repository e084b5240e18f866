#include "components/document_renderer/document_renderer.h"

#include "components/document_renderer/rtf_pages.h"
#include "model/error.h"
#include "model/guarded.h"
#include "model/units.h"

#include <QFileInfo>
#include <QPageSize>

#include <algorithm>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

DocumentRenderer::DocumentRenderer(WindowResolver windows, QLocale locale, QObject *parent)
    : QObject(parent), m_windows(std::move(windows)), m_layout(defaultLayout(locale))
{}

PageLayout DocumentRenderer::defaultLayout(const QLocale &locale)
{
    // Letter where paper is measured in inches (the US system); A4
    // elsewhere, the United Kingdom included: its "imperial" measures do not
    // extend to paper.
    const bool inches = locale.measurementSystem() == QLocale::ImperialUSSystem;
    const QPageSize size(inches ? QPageSize::Letter : QPageSize::A4);
    return PageLayout{size.size(QPageSize::Point), QMarginsF(72, 72, 72, 72)};
}

void DocumentRenderer::BeginNewDocument()
{
    m_open = Document{};
    m_openSourcePath.clear();
}

namespace {

Error noOpenDocument()
{
    return Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No document is open."));
}

} // namespace

Page &DocumentRenderer::openPage()
{
    if (m_open->pages.empty())
        m_open->pages.push_back(Page{m_layout, {}, {}, {}});
    return m_open->pages.back();
}

model::Result<void> DocumentRenderer::CaptureWindow(quint32 handle)
{
    if (!m_open)
        return noOpenDocument();
    const Capturable *window = m_windows ? m_windows(handle) : nullptr;
    if (!window)
        return Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No window has the handle %1.").arg(handle));
    auto pages = model::guarded(QStringLiteral("no memory to lay out the window's pages"),
                                [&] { return window->capturePages(m_layout); });
    if (!pages)
        return pages.error();
    for (Page &page : *pages)
        m_open->pages.push_back(std::move(page));
    // The window's file is the document's source: a save over it is refused.
    if (m_openSourcePath.isEmpty())
        m_openSourcePath = window->captureSource();
    if (m_open->title.isEmpty())
        m_open->title = window->captureTitle();
    return {};
}

int DocumentRenderer::PlacementX1() const
{
    return static_cast<int>(model::pointsToTwips(m_layout.margins.left()));
}
int DocumentRenderer::PlacementX2() const
{
    return 0;
}
int DocumentRenderer::PlacementY() const
{
    return static_cast<int>(model::pointsToTwips(m_layout.margins.top()));
}

QSizeF DocumentRenderer::placedSize(QSizeF natural, QPointF topLeft, const QRectF &printable)
{
    if (natural.width() <= 0 || natural.height() <= 0)
        return natural;
    // The room from the top-left corner to the printable area's right and
    // bottom edges, never more than the area itself. A corner at or past
    // an edge leaves no room: the picture then fits the area's size, so
    // that it still shows.
    auto room = [](double edge, double from, double whole) {
        const double left = edge - from;
        return left > 0 ? std::min(left, whole) : whole;
    };
    const double roomX = room(printable.right(), topLeft.x(), printable.width());
    const double roomY = room(printable.bottom(), topLeft.y(), printable.height());
    const double scale = std::min({1.0, roomX / natural.width(), roomY / natural.height()});
    return natural * scale;
}

model::Result<void> DocumentRenderer::PlacePicture(const model::Picture &picture, double x, double y)
{
    if (!m_open)
        return noOpenDocument();
    Page &page = openPage();
    // A JPEG read without its pixels (for a PDF only) still has its bytes.
    if (picture.isNull() && picture.encoded.isEmpty())
        return {};
    const QPointF topLeft(model::twipsToPoints(x), model::twipsToPoints(y));
    const QSizeF size = placedSize(picture.sizePoints, topLeft, page.layout.printableRect());
    const QRectF rect(topLeft, size);
    if (picture.vectorDrawing) {
        // Vector drawing goes with the page's own, so the PDF keeps it as vector and text.
        page.paint = [before = std::move(page.paint), draw = picture.vectorDrawing, rect](QPainter &painter) {
            if (before)
                before(painter);
            draw(painter, rect);
        };
    } else {
        page.pictures.push_back(PlacedPicture{std::make_shared<const model::Picture>(picture), rect});
    }
    if (m_openSourcePath.isEmpty())
        m_openSourcePath = picture.sourcePath;
    if (!picture.note.isEmpty())
        m_open->note += (m_open->note.isEmpty() ? QString() : QStringLiteral(" ")) + picture.note;
    return {};
}

model::Result<void> DocumentRenderer::FinishDocument()
{
    if (!m_open)
        return noOpenDocument();
    if (m_open->pages.empty())
        m_open->pages.push_back(Page{m_layout, {}, {}, {}});
    if (m_open->title.isEmpty() && !m_openSourcePath.isEmpty())
        m_open->title = QFileInfo(m_openSourcePath).fileName();
    m_current = std::move(m_open);
    m_open.reset();
    m_sourcePath = m_openSourcePath;
    emit documentChanged();
    return {};
}

model::Result<void> DocumentRenderer::LayOutFile(const QString &path)
{
    auto document = layOutRtf(path, m_layout);
    if (!document)
        return document.error();
    m_open.reset();
    m_current = std::move(*document);
    m_sourcePath = path;
    emit documentChanged();
    return {};
}

} // namespace quillary::components

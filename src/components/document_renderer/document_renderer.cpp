/*
 * Builds the renderer's documents in two ways. In the first, BeginNewDocument opens an empty
 * document, CaptureWindow appends a window's pages, PlacePicture puts pictures on the open
 * document's last page, and FinishDocument makes the result the current document. In the second,
 * LayOutFile reads and lays out an RTF file and makes it current at once, discarding any open
 * document. Both paths replace the current document and its source path, then emit
 * documentChanged.
 */
#include "components/document_renderer/document_renderer.h"

#include "components/rtf_layout/rtf_pages.h"
#include "model/error.h"
#include "model/guarded.h"
#include "model/units.h"
#include "readers/rtf/rtf_reader.h"

#include <QFileInfo>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

// The page layout is fixed here from the locale and used for every page this renderer makes.
DocumentRenderer::DocumentRenderer(WindowResolver windows, QLocale locale, QObject *parent)
    : QObject(parent), m_windows(std::move(windows)), m_layout(defaultLayout(locale))
{}

model::PageLayout DocumentRenderer::defaultLayout(const QLocale &locale)
{
    return model::defaultPageLayout(locale);
}

// Discards any open document and its source path and starts over, even if a document was being
// built.
void DocumentRenderer::BeginNewDocument()
{
    m_open = model::Document{};
    m_openSourcePath.clear();
}

namespace {

Error noOpenDocument()
{
    return Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No document is open."));
}

} // namespace

// The page that pictures go on: the open document's last page, which is created with the
// renderer's layout if there is none yet. Callers check that a document is open before calling
// this.
model::Page &DocumentRenderer::openPage()
{
    if (m_open->pages.empty())
        m_open->pages.push_back(model::Page{m_layout, {}, {}, {}});
    return m_open->pages.back();
}

model::Result<void> DocumentRenderer::CaptureWindow(quint32 handle)
{
    if (!m_open)
        return noOpenDocument();
    // An empty resolver finds no window, the same as a handle it does not know.
    const Capturable *window = m_windows ? m_windows(handle) : nullptr;
    if (!window)
        return Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No window has the handle %1.").arg(handle));
    // The window's pages are made inside model::guarded with a message about memory. A failure
    // comes back as this call's error and leaves the open document as it was.
    auto pages = model::guarded(QStringLiteral("no memory to lay out the window's pages"),
                                [&] { return window->capturePages(m_layout); });
    if (!pages)
        return pages.error();
    for (model::Page &page : *pages)
        m_open->pages.push_back(std::move(page));
    // The window's file is the document's source: a save over it is refused.
    if (m_openSourcePath.isEmpty())
        m_openSourcePath = window->captureSource();
    // The first window or picture that gives a source or a title keeps it; later captures do not
    // replace them.
    if (m_open->title.isEmpty())
        m_open->title = window->captureTitle();
    return {};
}

int DocumentRenderer::PlacementX1() const
{
    // Points to twips: a 72-point margin gives 1440 twips.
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
    return model::placedSize(natural, topLeft, printable);
}

model::Result<void> DocumentRenderer::PlacePicture(const model::Picture &picture, double x, double y)
{
    if (!m_open)
        return noOpenDocument();
    // Positions arrive in twips; 1440 twips is 72 points. When placePicture places nothing, as for
    // a picture with nothing to draw, the call still succeeds and the source path and note stay
    // unchanged.
    if (!model::placePicture(openPage(), picture, QPointF(model::twipsToPoints(x), model::twipsToPoints(y))))
        return {};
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
    // A finished document has at least one page, blank if nothing was placed.
    if (m_open->pages.empty())
        m_open->pages.push_back(model::Page{m_layout, {}, {}, {}});
    // Without a title, the source's file name is used: "/pictures/harbour.jpg" gives
    // "harbour.jpg".
    if (m_open->title.isEmpty() && !m_openSourcePath.isEmpty())
        m_open->title = QFileInfo(m_openSourcePath).fileName();
    m_current = std::move(m_open);
    // Moving out of an optional leaves it holding a moved-from document. reset marks it closed, so
    // later calls fail with "No document is open."
    m_open.reset();
    m_sourcePath = m_openSourcePath;
    emit documentChanged();
    return {};
}

model::Result<void> DocumentRenderer::LayOutFile(const QString &path)
{
    auto rtf = readers::rtf::readRtfFile(path);
    if (!rtf)
        return rtf.error();
    auto document = layOutRtf(std::move(*rtf), m_layout);
    // Layout errors get the file's path attached; read errors are returned as they are.
    if (!document)
        return document.error().withPath(path);
    // A laid-out file replaces any document being built.
    m_open.reset();
    m_current = std::move(*document);
    m_sourcePath = path;
    emit documentChanged();
    return {};
}

} // namespace quillary::components

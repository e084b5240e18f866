#pragma once

#include "components/document_renderer/capturable.h"
#include "model/result.h"

#include <QLocale>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quillary::components {

// Lays documents out on pages; holds one current document, the one made
// last. Members that can fail return a Result. The preview widget shows the
// current document and follows `documentChanged`.
class DocumentRenderer : public QObject
{
    Q_OBJECT
public:
    // Finds the window behind a handle for CaptureWindow; nullptr when none.
    using WindowResolver = std::function<const Capturable *(quint32 handle)>;

    explicit DocumentRenderer(WindowResolver windows = {}, QLocale locale = QLocale(), QObject *parent = nullptr);

    // Letter where the locale measures in inches, A4 elsewhere; 1-inch margins.
    static model::PageLayout defaultLayout(const QLocale &locale);
    // The size PlacePicture gives a picture of `natural` size (points) whose
    // top-left corner is at `topLeft`: scaled down, never up, aspect kept, to
    // fit between that corner and the printable area's right and bottom edges.
    static QSizeF placedSize(QSizeF natural, QPointF topLeft, const QRectF &printable);
    model::PageLayout layout() const { return m_layout; }

    void BeginNewDocument();
    model::Result<void> CaptureWindow(quint32 handle);
    // Placement values in twips from the page's top-left corner.
    int PlacementX1() const;
    int PlacementX2() const;
    int PlacementY() const;
    // Draws the picture with its top-left at (x, y) twips, at its natural
    // size, scaled down (never up) to fit the printable area (placedSize).
    model::Result<void> PlacePicture(const model::Picture &picture, double x, double y);
    model::Result<void> FinishDocument();
    // Reads the RTF file (readers::rtf::readRtfFile) and lays it out
    // (layOutRtf) as the current document.
    model::Result<void> LayOutFile(const QString &path);

    // The current document: complete (finished or laid out) or none.
    const model::Document *currentDocument() const { return m_current ? &*m_current : nullptr; }
    // The file the current document was made from, if any (RTF, picture, or
    // the workbook of a captured sheet).
    QString sourcePath() const { return m_sourcePath; }

signals:
    void documentChanged();

private:
    model::Page &openPage();

    WindowResolver m_windows;
    model::PageLayout m_layout;
    std::optional<model::Document> m_open;    // between BeginNewDocument and FinishDocument
    std::optional<model::Document> m_current; // what the preview shows and the exporter writes
    QString m_openSourcePath;
    QString m_sourcePath;
};

} // namespace quillary::components

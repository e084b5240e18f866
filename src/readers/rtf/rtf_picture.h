#pragma once

#include "readers/metafile/metafile.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <memory>
#include <vector>

class QTextDocument;

namespace quillary::readers::rtf {

// A picture of the document sits in the text as U+FFFC whose char format
// has this object type, its id in the PictureStore and its size in points.
constexpr int kPictureObjectType = QTextFormat::UserObject + 1;
constexpr int kPictureIdProperty = QTextFormat::UserProperty + 2;
constexpr int kPictureWidthProperty = QTextFormat::UserProperty + 3;
constexpr int kPictureHeightProperty = QTextFormat::UserProperty + 4;

// The \pict data formats.
enum class PictureFormat { Unknown, Png, Jpeg, Dib, Wmf, Emf, Other };

// A decoded picture: pixels, or a metafile drawn as vector graphics.
struct DecodedPicture
{
    QImage image;
    std::shared_ptr<const metafile::Metafile> metafile;

    bool isNull() const { return image.isNull() && !metafile; }
    // The natural size in pixels (a metafile's at 96 DPI; 0 if it gives none).
    int width() const;
    int height() const;
};

// The decoded pictures of one document, shared by its text documents.
class PictureStore
{
public:
    // Keeps `picture` (a null one stands for a picture that could not be
    // shown: an empty box) and returns its id.
    int add(DecodedPicture picture);
    DecodedPicture picture(int id) const;
    qint64 pixelCount() const { return m_pixels; }
    // Texts of the metafiles that cannot be shown (glyph numbers); plays
    // each metafile once.
    metafile::TextNotShown textNotShown() const;

private:
    std::vector<DecodedPicture> m_pictures;
    qint64 m_pixels = 0;
};

// Decodes \pict data. PNG, JPEG and device-independent bitmaps decode
// directly; a metafile (WMF, EMF) is kept to be drawn as vector graphics
// and text. A metafile that cannot be drawn (no sound header, EMF+ only)
// gives the largest bitmap it holds. A null picture when nothing could be
// decoded or a bitmap has more than `maxPixels` pixels.
DecodedPicture decodePicture(PictureFormat format, const QByteArray &data, qint64 maxPixels);

// Draws picture objects for a QTextDocument; the size comes from the
// format, scaled down to the document's page width and height.
class PictureObjectHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    PictureObjectHandler(std::shared_ptr<const PictureStore> store, QObject *parent);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    std::shared_ptr<const PictureStore> m_store;
};

// Registers a PictureObjectHandler (owned by the document) on `document`.
void installPictureHandler(QTextDocument &document, std::shared_ptr<const PictureStore> store);

} // namespace quillary::readers::rtf

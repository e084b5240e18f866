#include "readers/rtf/rtf_picture.h"

#include "readers/metafile/largest_bitmap.h"
#include "readers/metafile/metafile.h"
#include "readers/rtf/rtf_document.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace quillary::readers::rtf {

int DecodedPicture::width() const
{
    if (metafile)
        return int(std::lround(metafile->sizePoints.width() * 96 / 72));
    return image.width();
}

int DecodedPicture::height() const
{
    if (metafile)
        return int(std::lround(metafile->sizePoints.height() * 96 / 72));
    return image.height();
}

int PictureStore::add(DecodedPicture picture)
{
    m_pixels += qint64(picture.image.width()) * picture.image.height();
    m_pictures.push_back(std::move(picture));
    return int(m_pictures.size() - 1);
}

metafile::TextNotShown PictureStore::textNotShown() const
{
    metafile::TextNotShown count;
    for (const DecodedPicture &picture : m_pictures)
        if (picture.metafile)
            count += metafile::countTextNotShown(*picture.metafile);
    return count;
}

DecodedPicture PictureStore::picture(int id) const
{
    if (id < 0 || id >= int(m_pictures.size()))
        return {};
    return m_pictures[size_t(id)];
}

namespace {

QImage readImage(const QByteArray &data, const char *format, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The header gives the size: refuse before decoding what the file cannot justify.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    return reader.read();
}

// The formats are told apart by their first bytes when the \pict keyword
// is missing or wrong (some writers put PNG data under \wmetafile; none of
// the corpus does: rtf_reader_test decodesMetafileBitmaps "PNG under
// \wmetafile").
PictureFormat sniff(const QByteArray &data)
{
    if (data.startsWith("\x89PNG"))
        return PictureFormat::Png;
    if (data.startsWith("\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

} // namespace

DecodedPicture decodePicture(PictureFormat format, const QByteArray &data, qint64 maxPixels)
{
    if (data.isEmpty() || maxPixels <= 0)
        return {};
    const PictureFormat sniffed = sniff(data);
    if (sniffed != PictureFormat::Unknown)
        format = sniffed;
    switch (format) {
    case PictureFormat::Png:
    case PictureFormat::Jpeg:
        // Data that does not start like the format says is not decoded at all.
        if (sniffed != format)
            return {};
        return {readImage(data, format == PictureFormat::Png ? "png" : "jpeg", maxPixels), nullptr};
    case PictureFormat::Dib: {
        const QByteArray bitmap = metafile::bmpFromPackedDib(data);
        return {bitmap.isEmpty() ? QImage() : readImage(bitmap, "bmp", maxPixels), nullptr};
    }
    case PictureFormat::Wmf:
    case PictureFormat::Emf: {
        if (auto metafile = metafile::parseMetafile(data))
            return {QImage(), std::make_shared<const metafile::Metafile>(std::move(*metafile))};
        // What cannot be drawn shows its largest bitmap. A bitmap record
        // may hold a BMP, or a JPEG or PNG stream: let the reader tell.
        const QByteArray bitmap =
            format == PictureFormat::Wmf ? metafile::largestWmfBitmap(data) : metafile::largestEmfBitmap(data);
        return {bitmap.isEmpty() ? QImage() : readImage(bitmap, nullptr, maxPixels), nullptr};
    }
    case PictureFormat::Unknown:
    case PictureFormat::Other: return {};
    }
    return {};
}

PictureObjectHandler::PictureObjectHandler(std::shared_ptr<const PictureStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{}

QSizeF PictureObjectHandler::intrinsicSize(QTextDocument *document, int position, const QTextFormat &format)
{
    Q_UNUSED(position);
    // Points to the layout device's units.
    double scale = kPixelsPerPoint;
    if (document && document->documentLayout() && document->documentLayout()->paintDevice())
        scale = document->documentLayout()->paintDevice()->logicalDpiX() / 72.0;
    QSizeF size(format.doubleProperty(kPictureWidthProperty) * scale,
                format.doubleProperty(kPictureHeightProperty) * scale);
    if (size.width() <= 0 || size.height() <= 0)
        return QSizeF(1, 1);
    // Word shrinks nothing, but a picture wider or taller than the page
    // would be cut off here: scale it down to the page, keeping its shape.
    if (document) {
        const QSizeF page = document->pageSize();
        double factor = 1;
        if (page.width() > 0 && size.width() > page.width())
            factor = page.width() / size.width();
        if (page.height() > 0 && size.height() * factor > page.height())
            factor = page.height() / size.height();
        size *= factor;
    }
    return size;
}

void PictureObjectHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                                      const QTextFormat &format)
{
    Q_UNUSED(document);
    Q_UNUSED(position);
    const DecodedPicture picture =
        m_store ? m_store->picture(format.intProperty(kPictureIdProperty)) : DecodedPicture();
    if (picture.metafile) {
        metafile::drawMetafile(*painter, *picture.metafile, rect);
        return;
    }
    if (!picture.image.isNull()) {
        painter->drawImage(rect, picture.image);
        return;
    }
    // A picture that cannot be shown keeps its place as a light box.
    painter->save();
    painter->setPen(QPen(QColor(192, 192, 192), 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

void installPictureHandler(QTextDocument &document, std::shared_ptr<const PictureStore> store)
{
    auto *handler = new PictureObjectHandler(std::move(store), &document);
    document.documentLayout()->registerHandler(kPictureObjectType, handler);
}

} // namespace quillary::readers::rtf

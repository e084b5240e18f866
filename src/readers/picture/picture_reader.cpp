#include "readers/picture/picture_reader.h"

#include "model/guarded.h"
#include "model/open_for_reading.h"
#include "readers/picture/bmp_decoder.h"
#include "readers/picture/byte_cursor.h"
#include "readers/picture/jpeg_decoder.h"
#include "readers/picture/jpeg_markers.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

namespace quillary::readers::picture {

using model::Error;
using model::ErrorCode;
using model::Picture;

namespace {

constexpr double kDefaultDpi = 96.0;
// Densities outside this range are writer mistakes (bmpsuite's baddens1.bmp
// and baddens2.bmp, JFIF "1 x 1 dots per inch" meaning an aspect ratio):
// they would make a picture a few pixels wide fill a page, or vanish.
constexpr double kMinPlausibleDpi = 10.0;
constexpr double kMaxPlausibleDpi = 20000.0;

// A file larger than this is not read into memory.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

// Bytes a decoded image may take: Qt's image allocation limit, so that a
// picture readable here is also one Qt's own code will handle.
qint64 imageByteLimit()
{
    const int megabytes = QImageReader::allocationLimit();
    return (megabytes > 0 ? qint64(megabytes) : 1024) << 20;
}

Density plausible(Density density)
{
    auto ok = [](double dpi) { return dpi >= kMinPlausibleDpi && dpi <= kMaxPlausibleDpi; };
    if (density.isValid() && ok(density.dpiX) && ok(density.dpiY))
        return density;
    return Density{};
}

QSizeF naturalSize(QSize pixels, Density density)
{
    if (!density.isValid())
        density = Density{kDefaultDpi, kDefaultDpi};
    return QSizeF(pixels.width() * 72.0 / density.dpiX, pixels.height() * 72.0 / density.dpiY);
}

bool turnsSideways(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Turns stored pixels upright for an EXIF orientation (TIFF 6.0 tag 274:
// where row 0 and column 0 of the stored picture are to be seen).
QImage upright(QImage image, int orientation)
{
    switch (orientation) {
    case 2: return std::move(image).mirrored(true, false);
    case 3: return std::move(image).mirrored(true, true);
    case 4: return std::move(image).mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

// The smallest DCT scaling that keeps the decoded image within the limit.
int jpegScaleDenominator(const JpegInfo &info)
{
    const qint64 limitPixels = imageByteLimit() / 4;
    for (int denominator : {1, 2, 4, 8}) {
        const qint64 w = (info.size.width() + denominator - 1) / denominator;
        const qint64 h = (info.size.height() + denominator - 1) / denominator;
        if (w * h <= limitPixels)
            return denominator;
    }
    fail(ErrorCode::OutOfMemory, QStringLiteral("a %1 x %2 JPEG is too large to decode, even at 1/8 of its size")
                                     .arg(info.size.width())
                                     .arg(info.size.height()));
}

Picture readJpeg(const QByteArray &bytes, const PictureReadOptions &options)
{
    const JpegInfo info = parseJpeg(bytes);

    Picture picture;
    picture.exifOrientation = info.exifOrientation;
    picture.jpegComponents = info.components;
    picture.adobeInvertedCmyk = info.components == 4 && info.adobe;
    picture.iccProfile = info.iccProfile;
    // PDF's DCTDecode filter takes Huffman-coded JPEG; an arithmetic-coded
    // one goes into a PDF as pixels, like any other picture.
    if (!info.isArithmetic()) {
        picture.encoding = Picture::Encoding::Jpeg;
        picture.encoded = bytes;
        picture.encodedSize = info.size;
    }
    Density density = plausible(info.jfifDensity);
    if (!density.isValid())
        density = plausible(info.exifDensity);
    QSizeF size = naturalSize(info.size, density);
    if (turnsSideways(info.exifOrientation))
        size.transpose();
    picture.sizePoints = size;

    if (options.decodeJpegPixels || picture.encoding != Picture::Encoding::Jpeg) {
        const int denominator = jpegScaleDenominator(info);
        picture.image = upright(decodeJpegPixels(bytes, info, denominator, 2 * imageByteLimit()), info.exifOrientation);
        if (picture.image.isNull())
            fail(ErrorCode::OutOfMemory, QStringLiteral("no memory to turn the picture upright"));
    }
    return picture;
}

Picture readBmp(const QByteArray &bytes)
{
    BmpPicture bmp = decodeBmp(bytes, imageByteLimit());
    Picture picture;
    picture.sizePoints = naturalSize(bmp.image.size(), plausible(bmp.density));
    picture.image = std::move(bmp.image);
    return picture;
}

} // namespace

model::Result<model::Picture> readPicture(const QByteArray &bytes, const QString &path,
                                          const PictureReadOptions &options)
{
    auto result = model::guarded(QStringLiteral("no memory to read the picture"), [&] {
        if (bytes.isEmpty())
            fail(ErrorCode::NotAPicture, QStringLiteral("the file is empty"));
        Picture picture;
        if (bytes.startsWith("\xFF\xD8"))
            picture = readJpeg(bytes, options);
        else if (bytes.startsWith("BM"))
            picture = readBmp(bytes);
        else
            fail(ErrorCode::NotAPicture,
                 QStringLiteral("the file starts with %1, which is neither JPEG (FF D8) nor BMP (\"BM\")")
                     .arg(QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), 4)).toHex(' ').toUpper())));
        picture.sourcePath = path;
        return picture;
    });
    if (!result)
        return result.error().withPath(path);
    return result;
}

model::Result<model::Picture> readPicture(const QString &path, const PictureReadOptions &options)
{
    QFile file(path);
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    if (file.size() > kMaxFileSize)
        return Error(ErrorCode::OutOfMemory, path,
                     QStringLiteral("the file has %1 bytes, more than a picture is read with").arg(file.size()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    return readPicture(bytes, path, options);
}

} // namespace quillary::readers::picture

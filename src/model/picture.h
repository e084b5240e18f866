#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;
class QRectF;

namespace quillary::model {

// A decoded picture, plus what a PDF needs to embed it without loss.
struct Picture
{
    // Jpeg: `encoded` is a JPEG a PDF embeds as it is (Huffman-coded, 8-bit);
    // Other: only `image` counts (BMP, arithmetic-coded JPEG).
    enum class Encoding { Jpeg, Other };

    QString sourcePath;
    QImage image; // pixels, upright: the EXIF orientation already applied (null for a JPEG read
                  // without its pixels, see readers::picture::PictureReadOptions)
    Encoding encoding = Encoding::Other;
    QByteArray encoded;             // the JPEG file's bytes, unchanged (Jpeg only)
    int jpegComponents = 0;         // 1 grey, 3 YCbCr/RGB, 4 CMYK/YCCK (Jpeg only)
    bool adobeInvertedCmyk = false; // an Adobe APP14 CMYK JPEG stores inverted values
    int exifOrientation = 1;        // 1..8: how `encoded` must be turned to stand upright
    QSizeF sizePoints;              // natural size, upright, from the file's resolution (96 dpi if none)
    QSize encodedSize;              // the JPEG's width and height as stored, before the EXIF turn (Jpeg only)
    QByteArray iccProfile;          // the colour profile the pixels are in, if the file has a sound one
    // A vector picture (a metafile) draws itself into a rectangle of the
    // painter; `image` is null then.
    std::function<void(QPainter &, const QRectF &)> vectorDrawing;
    // What the viewer should know though the picture was read (text of a
    // drawing that cannot be shown); empty when all is well.
    QString note;

    bool isNull() const { return image.isNull() && !vectorDrawing; }
};

} // namespace quillary::model

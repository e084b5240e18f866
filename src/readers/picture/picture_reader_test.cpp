#include "readers/common/testing/byte_writer.h"
#include "readers/picture/picture_reader.h"
#include "readers/picture/testing/jpeg_segments.h"

#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <bit>
#include <cmath>

using namespace quillary;
using model::ErrorCode;
using model::Picture;
using readers::picture::PictureReadOptions;
using readers::picture::readPicture;
using readers::picture::testing::exifPayload;
using readers::picture::testing::withSegment;

Q_DECLARE_METATYPE(ErrorCode)

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(QUILLARY_TESTDATA_DIR "/") + QLatin1String(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Within `tolerance` in every channel; fully transparent pixels match
// whatever their colour.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    if (qAlpha(actual) == 0 && qAlpha(expected) == 0)
        return true;
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
           && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
           && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance
           && std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

bool nearSize(QSizeF actual, QSizeF expected)
{
    return std::abs(actual.width() - expected.width()) < 0.01 && std::abs(actual.height() - expected.height()) < 0.01;
}

QString rgba(QRgb c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// Every pixel of `actual` within `tolerance` of `expected`.
void compareImages(const QImage &actual, const QImage &expected, int tolerance = 0)
{
    QCOMPARE(actual.size(), expected.size());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            QVERIFY2(near(a.pixel(x, y), e.pixel(x, y), tolerance),
                     qPrintable(QStringLiteral("pixel (%1, %2) is %3, not %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(rgba(a.pixel(x, y)), rgba(e.pixel(x, y)))));
        }
    }
}

// The 7 x 5 layout of the BMP fixtures: red (3 x 2) and blue (4 x 2) over
// lime (3 x 3) and white (4 x 3). `alpha`: blue half transparent (`blueAlpha`),
// white fully transparent.
QImage quadrants(bool alpha = false, int blueAlpha = 128)
{
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            QRgb c =
                x < 3 ? (y < 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (y < 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
            if (alpha && x >= 3)
                c = qRgba(qRed(c), qGreen(c), qBlue(c), y < 2 ? blueAlpha : 0);
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// Two colours only, for 1 bit per pixel: red rows over blue rows.
QImage twoColours()
{
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, y < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

using readers::testing::ByteWriter;
using readers::testing::le32;

// A BMP file in any header layout, written from an image. Palette formats
// take the image's colours in order of appearance; RLE formats code each
// row as runs, then end of line, then end of bitmap.
struct BmpLayout
{
    quint32 headerSize = 40;
    quint16 bitCount = 24;
    quint32 compression = 0; // 1 RLE8, 2 RLE4, 3 bit fields (RLE24 with an OS/2 header), 4 RLE24, 6 alpha bit fields
    bool topDown = false;
    std::array<quint32, 4> masks{}; // red, green, blue, alpha
};

quint32 packChannel(int value, quint32 mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const quint32 max = mask >> shift;
    return quint32(std::lround(value * double(max) / 255.0)) << shift;
}

QByteArray buildBmp(const BmpLayout &layout, const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const bool core = layout.headerSize == 12;
    const bool rle =
        layout.compression == 1 || layout.compression == 2 || (layout.compression == 4 && layout.bitCount == 24);
    QList<QRgb> palette;
    if (layout.bitCount <= 8) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!palette.contains(image.pixel(x, y)))
                    palette.append(image.pixel(x, y));
    }
    std::array<quint32, 4> masks = layout.masks;
    if (layout.compression == 0 && layout.bitCount == 16)
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    else if (layout.compression == 0 && layout.bitCount == 32)
        masks = {0xFF0000, 0xFF00, 0xFF, 0};

    QByteArray pixels;
    for (int row = 0; row < h; ++row) {
        const int y = layout.topDown ? row : h - 1 - row;
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (rle) {
            for (int x = 0; x < w;) {
                int run = 1;
                while (x + run < w && run < 255 && line[x + run] == line[x])
                    ++run;
                pixels.append(char(run));
                if (layout.bitCount == 24) {
                    pixels.append(char(qBlue(line[x]))).append(char(qGreen(line[x]))).append(char(qRed(line[x])));
                } else {
                    const int index = int(palette.indexOf(line[x]));
                    pixels.append(char(layout.bitCount == 4 ? index << 4 | index : index));
                }
                x += run;
            }
            pixels.append('\0').append(row + 1 == h ? '\1' : '\0');
            continue;
        }
        QByteArray bytes;
        if (layout.bitCount <= 8) {
            int bits = 0, filled = 0;
            for (int x = 0; x < w; ++x) {
                bits = bits << layout.bitCount | int(palette.indexOf(line[x]));
                filled += layout.bitCount;
                if (filled == 8) {
                    bytes.append(char(bits));
                    bits = filled = 0;
                }
            }
            if (filled)
                bytes.append(char(bits << (8 - filled)));
        } else if (layout.bitCount == 24) {
            for (int x = 0; x < w; ++x)
                bytes.append(char(qBlue(line[x]))).append(char(qGreen(line[x]))).append(char(qRed(line[x])));
        } else {
            for (int x = 0; x < w; ++x) {
                const quint32 v = packChannel(qRed(line[x]), masks[0]) | packChannel(qGreen(line[x]), masks[1])
                                  | packChannel(qBlue(line[x]), masks[2]) | packChannel(qAlpha(line[x]), masks[3]);
                if (layout.bitCount == 16)
                    ByteWriter(bytes).u16(quint16(v));
                else
                    ByteWriter(bytes).u32(v);
            }
        }
        while (bytes.size() % 4)
            bytes.append('\0');
        pixels += bytes;
    }

    QByteArray header;
    ByteWriter writer(header);
    writer.u32(layout.headerSize);
    if (core) {
        writer.u16(quint16(w)).u16(quint16(h)).u16(1).u16(layout.bitCount);
    } else {
        writer.u32(quint32(w)).u32(quint32(layout.topDown ? -h : h)).u16(1).u16(layout.bitCount);
        writer.u32(layout.compression).u32(quint32(pixels.size()));
        writer.u32(2835).u32(2835); // 72 dpi
        writer.u32(quint32(palette.size())).u32(0);
        const bool windows = layout.headerSize >= 52 && layout.headerSize != 64;
        if (windows)
            for (quint32 mask : masks)
                writer.u32(mask);
        header = header.left(layout.headerSize);
        header.append(QByteArray(int(layout.headerSize) - header.size(), '\0'));
    }
    if (layout.headerSize == 40 && (layout.compression == 3 || layout.compression == 6))
        for (int i = 0; i < (layout.compression == 6 ? 4 : 3); ++i)
            writer.u32(masks[i]);
    for (QRgb c : palette) {
        header.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (!core)
            header.append('\0');
    }
    QByteArray file("BM");
    ByteWriter(file).u32(quint32(14 + header.size() + pixels.size())).u32(0).u32(quint32(14 + header.size()));
    return file + header + pixels;
}

QByteArray patched(QByteArray bytes, qsizetype offset, const QByteArray &with)
{
    bytes.replace(offset, with.size(), with);
    return bytes;
}
QByteArray be16Bytes(quint16 v)
{
    QByteArray b;
    ByteWriter(b).u16be(v);
    return b;
}

// JPEG helpers. Qt's JPEG writer puts a JFIF APP0 segment right after SOI.
QByteArray jpegOf(const QImage &image, double dpi = 72)
{
    QImage copy = image.convertToFormat(QImage::Format_RGB32);
    copy.setDotsPerMeterX(qRound(dpi / 0.0254));
    copy.setDotsPerMeterY(qRound(dpi / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    copy.save(&buffer, "JPEG", 100);
    return bytes;
}
QByteArray withoutApp0(const QByteArray &jpeg)
{
    Q_ASSERT(quint8(jpeg[3]) == 0xE0);
    const int length = qFromBigEndian<quint16>(jpeg.constData() + 4);
    return jpeg.left(2) + jpeg.mid(4 + length);
}

// 64 x 32, upright: red, lime over blue, white, in 32 x 16 quadrants (whole
// MCUs, so that the colours survive JPEG coding).
QRgb uprightColour(int x, int y)
{
    return x < 32 ? (y < 16 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) : (y < 16 ? qRgb(0, 255, 0) : qRgb(255, 255, 255));
}

// The stored picture that EXIF orientation `o` turns into the upright one.
// TIFF 6.0, tag 274: where the stored row 0 and column 0 are seen.
QImage storedFor(int o)
{
    const int uw = 64, uh = 32;
    const bool sideways = o >= 5;
    QImage stored(sideways ? uh : uw, sideways ? uw : uh, QImage::Format_RGB32);
    // Row 0 at: 1,2 top; 3,4 bottom; 5,8 left; 6,7 right.
    // Column 0 at: 1,4 left; 2,3 right; 5,6 top; 7,8 bottom.
    for (int sy = 0; sy < stored.height(); ++sy) {
        for (int sx = 0; sx < stored.width(); ++sx) {
            int ux, uy;
            if (!sideways) {
                uy = (o == 1 || o == 2) ? sy : uh - 1 - sy;
                ux = (o == 1 || o == 4) ? sx : uw - 1 - sx;
            } else {
                ux = (o == 5 || o == 8) ? sy : uw - 1 - sy;
                uy = (o == 5 || o == 6) ? sx : uh - 1 - sx;
            }
            stored.setPixel(sx, sy, uprightColour(ux, uy));
        }
    }
    return stored;
}

} // namespace

class PictureReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsBmpLayouts_data();
    void readsBmpLayouts();
    void readsImageMagickBmps_data();
    void readsImageMagickBmps();
    void rleSkippedPixelsStayTransparent();
    void readsJpegKinds_data();
    void readsJpegKinds();
    void turnsExifOrientationsUpright_data();
    void turnsExifOrientationsUpright();
    void naturalSizeFollowsDensity_data();
    void naturalSizeFollowsDensity();
    void skipsJpegPixelsOnRequest();
    void keepsASoundIccProfile();
    void allocationLimitBoundsDecoding();
    void refusesBadInput_data();
    void refusesBadInput();
    void refusesMissingFilesAndFolders();
    void readsCorpusOrFailsCleanly_data();
    void readsCorpusOrFailsCleanly();
};

void PictureReaderTest::readsBmpLayouts_data()
{
    QTest::addColumn<quint32>("headerSize");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<quint32>("compression");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<QList<quint32>>("masks");
    QTest::addColumn<QImage>("image");

    const QList<quint32> none;
    const QList<quint32> argb{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const QImage quad = quadrants(), two = twoColours(), alpha = quadrants(true);
    QTest::newRow("OS/2 1.x core header, 1 bit") << 12u << 1 << 0u << false << none << two;
    QTest::newRow("OS/2 1.x core header, 4 bits") << 12u << 4 << 0u << false << none << quad;
    QTest::newRow("OS/2 1.x core header, 24 bits") << 12u << 24 << 0u << false << none << quad;
    QTest::newRow("OS/2 2.x 16-byte header, 8 bits") << 16u << 8 << 0u << false << none << quad;
    QTest::newRow("OS/2 2.x 64-byte header, RLE24") << 64u << 24 << 4u << false << none << quad;
    QTest::newRow("INFO, 1 bit") << 40u << 1 << 0u << false << none << two;
    QTest::newRow("INFO, 2 bits") << 40u << 2 << 0u << false << none << quad;
    QTest::newRow("INFO, 4 bits") << 40u << 4 << 0u << false << none << quad;
    QTest::newRow("INFO, 8 bits, top-down") << 40u << 8 << 0u << true << none << quad;
    QTest::newRow("INFO, 16 bits 5-5-5") << 40u << 16 << 0u << false << none << quad;
    QTest::newRow("INFO, 24 bits") << 40u << 24 << 0u << false << none << quad;
    QTest::newRow("INFO, 24 bits, top-down") << 40u << 24 << 0u << true << none << quad;
    QTest::newRow("INFO, 32 bits") << 40u << 32 << 0u << false << none << quad;
    QTest::newRow("INFO, RLE8") << 40u << 8 << 1u << false << none << quad;
    QTest::newRow("INFO, RLE4") << 40u << 4 << 2u << false << none << quad;
    QTest::newRow("INFO, bit fields 5-6-5")
        << 40u << 16 << 3u << false << QList<quint32>{0xF800, 0x07E0, 0x001F, 0} << quad;
    QTest::newRow("INFO, bit fields 10-10-10")
        << 40u << 32 << 3u << false << QList<quint32>{0x3FF00000, 0x000FFC00, 0x000003FF, 0} << quad;
    QTest::newRow("INFO, alpha bit fields") << 40u << 32 << 6u << false << argb << alpha;
    QTest::newRow("V2, bit fields blue-green-red")
        << 52u << 32 << 3u << false << QList<quint32>{0xFF, 0xFF00, 0xFF0000, 0} << quad;
    QTest::newRow("V3, 1-5-5-5 with alpha")
        << 56u << 16 << 3u << false << QList<quint32>{0x7C00, 0x03E0, 0x001F, 0x8000} << quadrants(true, 255);
    QTest::newRow("V4, 32 bits with alpha, top-down") << 108u << 32 << 3u << true << argb << alpha;
    QTest::newRow("V5, 32 bits with alpha") << 124u << 32 << 3u << false << argb << alpha;
}

void PictureReaderTest::readsBmpLayouts()
{
    QFETCH(quint32, headerSize);
    QFETCH(int, bitCount);
    QFETCH(quint32, compression);
    QFETCH(bool, topDown);
    QFETCH(QList<quint32>, masks);
    QFETCH(QImage, image);

    BmpLayout layout{headerSize, quint16(bitCount), compression, topDown, {}};
    for (int i = 0; i < masks.size(); ++i)
        layout.masks[i] = masks[i];
    const auto picture = readPicture(buildBmp(layout, image), QStringLiteral("layout.bmp"));
    QVERIFY2(picture.has_value(), qPrintable(picture ? QString() : picture.error().message()));
    compareImages(picture->image, image);
    QCOMPARE(picture->encoding, Picture::Encoding::Other);
    // 72 dpi in the headers that have the field; 96 dpi, the default, otherwise.
    const double dpi = headerSize >= 40 ? 72.0 : 96.0;
    QVERIFY(nearSize(picture->sizePoints, QSizeF(7 * 72.0 / dpi, 5 * 72.0 / dpi)));
}

void PictureReaderTest::readsImageMagickBmps_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("OS/2 core header, 4-bit palette") << fixture("os2_core_palette.bmp") << quadrants() << 0;
    QTest::newRow("RLE8") << fixture("rle8.bmp") << quadrants() << 0;
    QTest::newRow("V5, RGB 5-6-5") << fixture("rgb565.bmp") << quadrants() << 0;
    // ImageMagick stores half transparency as 127.
    QTest::newRow("V5, 32-bit ARGB") << fixture("argb_v5.bmp") << quadrants(true) << 1;
}

void PictureReaderTest::readsImageMagickBmps()
{
    QFETCH(QString, file);
    QFETCH(QImage, image);
    QFETCH(int, tolerance);
    const auto picture = readPicture(file);
    QVERIFY2(picture.has_value(), qPrintable(picture ? QString() : picture.error().message()));
    compareImages(picture->image, image, tolerance);
    QCOMPARE(picture->sourcePath, file);
}

void PictureReaderTest::rleSkippedPixelsStayTransparent()
{
    // RLE8, 4 x 3, palette red and blue. Row 0 (the bottom): 2 red, then a
    // delta of 1 right and 1 up; row 1: a run of 9 blue that overruns the
    // row (clipped, not wrapped); then the data end without end of bitmap.
    QByteArray bmp = buildBmp({40, 8, 1, false, {}}, twoColours().copy(0, 0, 4, 3));
    const qsizetype pixelsAt = qFromLittleEndian<quint32>(bmp.constData() + 10);
    // The palette of twoColours(): red is index 0, blue index 1.
    const QByteArray codes("\x02\x00"
                           "\x00\x02\x01\x01"
                           "\x09\x01",
                           8);
    bmp = bmp.left(pixelsAt) + codes;
    const auto picture = readPicture(bmp, QStringLiteral("skips.bmp"));
    QVERIFY2(picture.has_value(), qPrintable(picture ? QString() : picture.error().message()));
    const QImage &image = picture->image;
    QCOMPARE(image.size(), QSize(4, 3));
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), none = qRgba(0, 0, 0, 0);
    const std::array<std::array<QRgb, 4>, 3> expected{{
        {none, none, none, none}, // top row: never coded
        {none, none, none, blue}, // row 1 from the bottom: from x = 3, the run is clipped at the edge
        {red, red, none, none},   // bottom row
    }};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            QVERIFY2(image.pixel(x, y) == expected[y][x],
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(rgba(image.pixel(x, y)))));
}

void PictureReaderTest::readsJpegKinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("components");
    QTest::addColumn<bool>("adobeInverted");
    QTest::addColumn<bool>("embeddable");
    QTest::addColumn<QPoint>("at1");
    QTest::addColumn<QRgb>("colour1");
    QTest::addColumn<QPoint>("at2");
    QTest::addColumn<QRgb>("colour2");

    const QRgb cyan = qRgb(0, 255, 255), black = qRgb(0, 0, 0);
    QTest::newRow("greyscale") << fixture("grey.jpg") << 1 << false << true << QPoint(8, 0) << qRgb(0, 0, 0)
                               << QPoint(8, 7) << qRgb(255, 255, 255);
    QTest::newRow("progressive") << fixture("progressive.jpg") << 3 << false << true << QPoint(16, 8) << qRgb(255, 0, 0)
                                 << QPoint(48, 24) << qRgb(255, 255, 255);
    QTest::newRow("CMYK, no Adobe segment")
        << fixture("cmyk_plain.jpg") << 4 << false << true << QPoint(8, 4) << cyan << QPoint(8, 12) << black;
    QTest::newRow("CMYK, Adobe inverted")
        << fixture("cmyk_adobe.jpg") << 4 << true << true << QPoint(8, 4) << cyan << QPoint(8, 12) << black;
    QTest::newRow("YCCK, Adobe inverted")
        << fixture("cmyk_ycck_adobe.jpg") << 4 << true << true << QPoint(8, 4) << cyan << QPoint(8, 12) << black;
    QTest::newRow("arithmetic coding") << fixture("arithmetic.jpg") << 3 << false << false << QPoint(8, 4)
                                       << qRgb(255, 0, 0) << QPoint(8, 12) << qRgb(0, 0, 255);
}

void PictureReaderTest::readsJpegKinds()
{
    QFETCH(QString, file);
    QFETCH(int, components);
    QFETCH(bool, adobeInverted);
    QFETCH(bool, embeddable);
    QFETCH(QPoint, at1);
    QFETCH(QRgb, colour1);
    QFETCH(QPoint, at2);
    QFETCH(QRgb, colour2);

    const auto picture = readPicture(file);
    QVERIFY2(picture.has_value(), qPrintable(picture ? QString() : picture.error().message()));
    QCOMPARE(picture->jpegComponents, components);
    QCOMPARE(picture->adobeInvertedCmyk, adobeInverted);
    QCOMPARE(picture->encoding, embeddable ? Picture::Encoding::Jpeg : Picture::Encoding::Other);
    QCOMPARE(picture->encoded, embeddable ? fileBytes(file) : QByteArray());
    if (embeddable)
        QCOMPARE(picture->encodedSize, picture->image.size());
    QVERIFY2(near(picture->image.pixel(at1), colour1, 12), qPrintable(rgba(picture->image.pixel(at1))));
    QVERIFY2(near(picture->image.pixel(at2), colour2, 12), qPrintable(rgba(picture->image.pixel(at2))));
}

void PictureReaderTest::turnsExifOrientationsUpright_data()
{
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("orientation %d", o) << o;
}

void PictureReaderTest::turnsExifOrientationsUpright()
{
    QFETCH(int, orientation);
    const QImage stored = storedFor(orientation);
    const QByteArray jpeg = withSegment(jpegOf(stored), 0xE1, exifPayload(orientation));
    const auto picture = readPicture(jpeg, QStringLiteral("turned.jpg"));
    QVERIFY2(picture.has_value(), qPrintable(picture ? QString() : picture.error().message()));
    QCOMPARE(picture->exifOrientation, orientation);
    QCOMPARE(picture->encodedSize, stored.size());
    QCOMPARE(picture->image.size(), QSize(64, 32));
    QCOMPARE(picture->sizePoints, QSizeF(64, 32)); // 72 dpi, upright
    for (QPoint centre : {QPoint(16, 8), QPoint(48, 8), QPoint(16, 24), QPoint(48, 24)}) {
        const QRgb expected = uprightColour(centre.x(), centre.y());
        QVERIFY2(near(picture->image.pixel(centre), expected, 24),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(rgba(picture->image.pixel(centre)), rgba(expected))));
    }
}

void PictureReaderTest::naturalSizeFollowsDensity_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSizeF>("points");

    const QImage image(100, 50, QImage::Format_RGB32);
    const QByteArray at300 = jpegOf(image, 300);
    QTest::newRow("JFIF, 300 dpi") << at300 << QSizeF(24, 12);
    // JFIF units 2: dots per centimetre (units byte at 13, densities at 14 and 16).
    QTest::newRow("JFIF, 100 dots per cm")
        << patched(at300, 13, QByteArray("\x02", 1) + be16Bytes(100) + be16Bytes(100))
        << QSizeF(100 * 72 / 254.0, 50 * 72 / 254.0);
    QTest::newRow("JFIF, 150 by 300 dpi") << patched(at300, 14, be16Bytes(150)) << QSizeF(48, 12);
    QTest::newRow("no density: 96 dpi") << withoutApp0(at300) << QSizeF(75, 37.5);
    QTest::newRow("Exif only, 144 dpi") << withSegment(withoutApp0(at300), 0xE1, exifPayload(1, 144)) << QSizeF(50, 25);
    QTest::newRow("JFIF wins over Exif") << withSegment(at300, 0xE1, exifPayload(1, 144)) << QSizeF(24, 12);
    QTest::newRow("JFIF 1 dpi, implausible: 96 dpi") << jpegOf(image, 1) << QSizeF(75, 37.5);
    QTest::newRow("Exif turn swaps the size") << withSegment(at300, 0xE1, exifPayload(6)) << QSizeF(12, 24);
}

void PictureReaderTest::naturalSizeFollowsDensity()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSizeF, points);
    const auto picture = readPicture(jpeg, QStringLiteral("density.jpg"));
    QVERIFY2(picture.has_value(), qPrintable(picture ? QString() : picture.error().message()));
    QVERIFY2(nearSize(picture->sizePoints, points),
             qPrintable(QStringLiteral("%1 x %2").arg(picture->sizePoints.width()).arg(picture->sizePoints.height())));
}

void PictureReaderTest::skipsJpegPixelsOnRequest()
{
    const PictureReadOptions noPixels{.decodeJpegPixels = false};
    const auto full = readPicture(fixture("progressive.jpg"));
    const auto bytesOnly = readPicture(fixture("progressive.jpg"), noPixels);
    QVERIFY(full && bytesOnly);
    QVERIFY(bytesOnly->image.isNull());
    QCOMPARE(bytesOnly->encoded, fileBytes(fixture("progressive.jpg")));
    QCOMPARE(bytesOnly->encodedSize, QSize(64, 32));
    QCOMPARE(bytesOnly->sizePoints, full->sizePoints);

    // An arithmetic-coded JPEG cannot go into a PDF as it is: its pixels are needed.
    const auto arithmetic = readPicture(fixture("arithmetic.jpg"), noPixels);
    QVERIFY(arithmetic);
    QCOMPARE(arithmetic->image.size(), QSize(16, 16));

    // Damage is found all the same.
    const QByteArray cut = fileBytes(fixture("progressive.jpg")).left(400);
    QCOMPARE(readPicture(cut, QStringLiteral("cut.jpg"), noPixels).error().code(), ErrorCode::DamagedPicture);
}

void PictureReaderTest::keepsASoundIccProfile()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setColorSpace(QColorSpace::DisplayP3);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const auto picture = readPicture(jpeg, QStringLiteral("p3.jpg"));
    QVERIFY(picture);
    QCOMPARE(picture->iccProfile, QColorSpace(QColorSpace::DisplayP3).iccProfile());

    // A chunk numbered 2 of 1: the profile is left out, the picture stays.
    const qsizetype chunk = jpeg.indexOf("ICC_PROFILE");
    QVERIFY(chunk > 0);
    jpeg[chunk + 12] = 2;
    const auto broken = readPicture(jpeg, QStringLiteral("p3.jpg"));
    QVERIFY(broken);
    QVERIFY(broken->iccProfile.isEmpty());
}

void PictureReaderTest::allocationLimitBoundsDecoding()
{
    const int saved = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1); // 1 MB: 262144 ARGB pixels
    const auto restore = qScopeGuard([saved] { QImageReader::setAllocationLimit(saved); });

    // A JPEG beyond the limit is decoded smaller, in the DCT domain; the
    // natural size is still the file's.
    const auto jpeg = readPicture(jpegOf(QImage(1024, 600, QImage::Format_RGB32), 72), QStringLiteral("big.jpg"));
    QVERIFY2(jpeg.has_value(), qPrintable(jpeg ? QString() : jpeg.error().message()));
    QCOMPARE(jpeg->image.size(), QSize(512, 300));
    QCOMPARE(jpeg->sizePoints, QSizeF(1024, 600));

    // A bitmap goes into a PDF as its pixels: it must be decoded whole.
    QImage large(600, 600, QImage::Format_ARGB32);
    large.fill(Qt::red);
    const auto bmp = readPicture(buildBmp({40, 24, 0, false, {}}, large), QStringLiteral("big.bmp"));
    QVERIFY(!bmp);
    QCOMPARE(bmp.error().code(), ErrorCode::OutOfMemory);
    QCOMPARE(bmp.error().path(), QStringLiteral("big.bmp"));
}

void PictureReaderTest::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ErrorCode>("code");

    const QByteArray grey = fileBytes(fixture("grey.jpg"));
    const qsizetype sof = grey.indexOf("\xFF\xC0");
    const qsizetype sos = grey.indexOf("\xFF\xDA");
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    QTest::newRow("empty") << QByteArray() << ErrorCode::NotAPicture;
    QTest::newRow("text") << QByteArray("hello, world\n") << ErrorCode::NotAPicture;
    QTest::newRow("PNG") << png << ErrorCode::NotAPicture;
    QTest::newRow("JPEG cut in its scan data")
        << fileBytes(fixture("progressive.jpg")).left(400) << ErrorCode::DamagedPicture;
    QTest::newRow("JPEG without a scan") << grey.left(sos) + "\xFF\xD9" << ErrorCode::DamagedPicture;
    QTest::newRow("JPEG segment length 0") << patched(grey, 4, be16Bytes(0)) << ErrorCode::DamagedPicture;
    QTest::newRow("JPEG of 65535 x 65535 pixels in 171 bytes")
        << patched(grey, sof + 5, be16Bytes(65535) + be16Bytes(65535)) << ErrorCode::DamagedPicture;
    QTest::newRow("lossless JPEG") << patched(grey, sof + 1, "\xC3") << ErrorCode::UnsupportedPicture;
    QTest::newRow("12-bit JPEG") << patched(grey, sof + 4, "\x0C") << ErrorCode::UnsupportedPicture;

    const QByteArray bmp = buildBmp({40, 24, 0, false, {}}, quadrants());
    QTest::newRow("bitmap cut short") << bmp.left(bmp.size() - 20) << ErrorCode::DamagedPicture;
    QTest::newRow("bitmap of two planes") << patched(bmp, 26, "\x02") << ErrorCode::DamagedPicture;
    QTest::newRow("bitmap header of 8 bytes") << patched(bmp, 14, le32(8)) << ErrorCode::DamagedPicture;
    QTest::newRow("pixel data offset past the end") << patched(bmp, 10, le32(100000)) << ErrorCode::DamagedPicture;
    QTest::newRow("bitmap 0 pixels wide") << patched(bmp, 18, le32(0)) << ErrorCode::DamagedPicture;
    QTest::newRow("8-bit bit fields") << buildBmp({40, 8, 3, false, {}}, quadrants()) << ErrorCode::DamagedPicture;
    QTest::newRow("unknown compression") << patched(bmp, 30, le32(7)) << ErrorCode::UnsupportedPicture;
    QTest::newRow("OS/2 Huffman 1D") << buildBmp({64, 1, 3, false, {}}, twoColours()) << ErrorCode::UnsupportedPicture;
    const QByteArray rle = buildBmp({40, 8, 1, false, {}}, quadrants());
    QTest::newRow("RLE of 60000 x 60000 pixels in a few bytes")
        << patched(rle, 18, le32(60000) + le32(60000)) << ErrorCode::DamagedPicture;
}

void PictureReaderTest::refusesBadInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ErrorCode, code);
    for (bool decode : {true, false}) {
        const auto picture = readPicture(bytes, QStringLiteral("input.bin"), {.decodeJpegPixels = decode});
        QVERIFY(!picture);
        QCOMPARE(picture.error().code(), code);
        QCOMPARE(picture.error().path(), QStringLiteral("input.bin"));
        QVERIFY(!picture.error().detail().isEmpty());
    }
}

void PictureReaderTest::refusesMissingFilesAndFolders()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    QCOMPARE(readPicture(missing).error().code(), ErrorCode::FileNotFound);
    QCOMPARE(readPicture(missing).error().path(), missing);
    // Opened as every reader opens a file (model::openForReading): a folder says so.
    QCOMPARE(readPicture(dir.path()).error().code(), ErrorCode::PathFileAccessError);
    QVERIFY(!readPicture(dir.path()).error().detail().isEmpty());
}

void PictureReaderTest::readsCorpusOrFailsCleanly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("mustLoad");
    const QString jpg = test::corpusDir(QStringLiteral("jpg"));
    if (jpg.isEmpty()) {
        QTest::newRow("no corpus") << QString() << false;
        return;
    }
    // Files the corpus presents as normal ("—") must load, except these,
    // refused on purpose.
    const QStringList refused{
        QStringLiteral("pillow__ultrahdr.jpg"), // scan data stop before EOI: truncated
    };
    QSet<QString> normal;
    QFile sources(QDir(jpg).filePath(QStringLiteral("../SOURCES.md")));
    if (sources.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : sources.readAll().split('\n')) {
            const QList<QByteArray> cells = line.split('|');
            if (cells.size() > 6 && cells[5].trimmed() == "—")
                normal.insert(QString::fromUtf8(cells[1].trimmed()));
        }
    }
    for (const QString &kind : {QStringLiteral("jpg"), QStringLiteral("bmp")}) {
        const QDir dir(test::corpusDir(kind));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << dir.filePath(name) << (normal.contains(name) && !refused.contains(name));
    }
}

void PictureReaderTest::readsCorpusOrFailsCleanly()
{
    QFETCH(QString, file);
    QFETCH(bool, mustLoad);
    if (file.isEmpty())
        QSKIP("The shared corpus (../shared/corpus) is not here; skipping the real-file test.");
    const auto picture = readPicture(file);
    // The marker walk alone comes to the same verdict as decoding.
    const auto withoutPixels = readPicture(file, {.decodeJpegPixels = false});
    QCOMPARE(withoutPixels.has_value(), picture.has_value());
    if (!picture)
        QCOMPARE(withoutPixels.error().code(), picture.error().code());
    if (picture) {
        QVERIFY(!picture->image.isNull());
        QVERIFY(picture->sizePoints.width() > 0 && picture->sizePoints.height() > 0);
        return;
    }
    QVERIFY2(!mustLoad, qPrintable(picture.error().message()));
    const ErrorCode code = picture.error().code();
    QVERIFY2(code == ErrorCode::NotAPicture || code == ErrorCode::DamagedPicture
                 || code == ErrorCode::UnsupportedPicture || code == ErrorCode::OutOfMemory,
             qPrintable(picture.error().message()));
    QCOMPARE(picture.error().path(), file);
    QVERIFY(!picture.error().detail().isEmpty());
}

QUILLARY_TEST_MAIN(PictureReaderTest)

#include "picture_reader_test.moc"

/*
 * Tests writeDocumentPdf and pdfImageMatrix by building small documents in memory, writing them
 * into a temporary directory and reopening the result with qpdf to inspect image XObjects, fonts,
 * the Info dictionary and media boxes. Each test that inspects a file with qpdf first opens it
 * through openWithoutWarnings, so a file qpdf had to repair fails the test. Where poppler's
 * pdfimages, pdftoppm or pdftotext is installed, tests also run it on the written file: the JPEG
 * must come back byte for byte, turned JPEGs must render upright and characters past U+FFFF must
 * extract as text; each such test skips when its tool is missing. Failure tests check the error
 * code, the error's path and that an existing file keeps its bytes.
 */
#include "components/pdf_exporter/pdf_exporter.h"

#include "model/error.h"
#include "readers/picture/picture_reader.h"
#include "readers/picture/testing/jpeg_segments.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>

using namespace quillary;
using model::Document;
using model::ErrorCode;
using model::Page;
using model::PlacedPicture;

// Lets QTest data tables hold ErrorCode as a column, as failureLeavesTheFileAsItWas_data does.
Q_DECLARE_METATYPE(ErrorCode)

namespace {

QString fixture(const char *name)
{
    // String-literal concatenation adds the slash to the test-data directory at compile time.
    return QStringLiteral(QUILLARY_TESTDATA_DIR "/") + QLatin1String(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, so comparing against a missing output
    // fails the comparison instead of stopping the test.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// US Letter in points (8.5 x 11 inches at 72 per inch); rendered at 72 dpi it is the 612 x 792
// pixel page rendersTurnedJpegUpright expects.
const QSizeF kLetter(612, 792);

model::Page pageOf(QSizeF paper = kLetter)
{
    // One-inch (72 point) margins on every side; the other three members are empty-initialised, so
    // the page has no paint callback and no pictures until a test adds them.
    return model::Page{{paper, QMarginsF(72, 72, 72, 72)}, {}, {}, {}};
}

model::Document documentWith(const model::Picture &picture, QRectF rect)
{
    model::Document document;
    document.title = QStringLiteral("Picture");
    document.pages.push_back(pageOf());
    // The picture is copied into a shared_ptr to const, and `rect` is in points from the page's
    // top-left corner.
    document.pages.back().pictures.push_back(
        model::PlacedPicture{std::make_shared<const model::Picture>(picture), rect});
    return document;
}

// Opens a PDF the way a strict reader does: any repair is a fault. Reading
// all objects makes the library check the cross-reference sections.
bool openWithoutWarnings(QPDF &pdf, const QString &path)
{
    // Suppressing only stops qpdf printing warnings; they are still collected for getWarnings and
    // anyWarnings below.
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.toLocal8Bit().constData());
    pdf.getAllObjects();
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Decoding every content stream makes a bad filter or stream length show up as a warning
        // too.
        for (QPDFObjectHandle stream : page.getPageContents())
            stream.getStreamData();
    }
    // Each warning goes to Qt's log so a failing check shows what qpdf objected to.
    for (const QPDFExc &warning : pdf.getWarnings())
        qWarning("%s", warning.what());
    return !pdf.anyWarnings();
}

QByteArray bytesOf(const std::shared_ptr<Buffer> &buffer)
{
    // Copies the qpdf buffer into a QByteArray so QCOMPARE can compare it with file or expected
    // bytes.
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// The image XObjects of a page, in name order.
std::vector<QPDFObjectHandle> imagesOf(QPDFPageObjectHelper page)
{
    std::vector<QPDFObjectHandle> images;
    QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
    // A page without an XObject dictionary gives an empty list, which the callers' size checks
    // then catch.
    if (!xobjects.isDictionary())
        return images;
    for (const std::string &key : xobjects.getKeys()) {
        QPDFObjectHandle object = xobjects.getKey(key);
        // Form XObjects and any other non-image entries are skipped, so only pictures are counted.
        if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            images.push_back(object);
    }
    return images;
}

// `jpeg` with an Exif APP1 segment holding only an orientation.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    return readers::picture::testing::withSegment(jpeg, 0xE1, readers::picture::testing::exifPayload(orientation));
}

// 64 x 32 upright: red, lime over blue, white.
QRgb uprightColour(int x, int y)
{
    // Four 32 x 16 quadrants: for example (10, 5) is red, (10, 20) blue, (40, 5) lime and (40, 20)
    // white.
    return x < 32 ? (y < 16 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) : (y < 16 ? qRgb(0, 255, 0) : qRgb(255, 255, 255));
}

// The stored picture EXIF orientation `o` turns upright (TIFF tag 274).
QImage storedFor(int o)
{
    // Each stored pixel takes the colour of the upright pixel orientation `o` moves it to;
    // orientations 5 to 8 swap the axes, so their stored image is 32 wide and 64 high.
    const int uw = 64, uh = 32;
    const bool sideways = o >= 5;
    QImage stored(sideways ? uh : uw, sideways ? uw : uh, QImage::Format_RGB32);
    for (int sy = 0; sy < stored.height(); ++sy) {
        for (int sx = 0; sx < stored.width(); ++sx) {
            int ux, uy;
            if (!sideways) {
                // For o = 3 (half a turn), stored (0, 0) takes upright (63, 31), which is white,
                // so the stored picture starts with the white quadrant.
                uy = (o == 1 || o == 2) ? sy : uh - 1 - sy;
                ux = (o == 1 || o == 4) ? sx : uw - 1 - sx;
            } else {
                // For o = 6, stored (0, 0) takes upright (63, 0), lime: the upright top-right
                // corner is stored at the top-left.
                ux = (o == 5 || o == 8) ? sy : uw - 1 - sy;
                uy = (o == 5 || o == 6) ? sx : uh - 1 - sx;
            }
            stored.setPixel(sx, sy, uprightColour(ux, uy));
        }
    }
    return stored;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 keeps JPEG loss small enough for near()'s tolerance; a failed save would leave
    // the array empty.
    image.save(&buffer, "JPEG", 100);
    return bytes;
}

bool near(QRgb a, QRgb b)
{
    // Each channel may differ by at most 39 of 255, since JPEG coding and rendering shift colours
    // and exact equality would not hold.
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
           && std::abs(qBlue(a) - qBlue(b)) < 40;
}

} // namespace

class PdfExporterTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; every path output() gives depends on the temporary
    // directory having been created.
    void init() { QVERIFY(m_dir.isValid()); }
    void embedsJpegBytesUnchanged_data();
    void embedsJpegBytesUnchanged();
    void pdfimagesGivesTheJpegBack();
    void describesColoursWithTheIccProfile();
    void imageMatrixTurnsUpright_data();
    void imageMatrixTurnsUpright();
    void rendersTurnedJpegUpright_data();
    void rendersTurnedJpegUpright();
    void writesOtherPicturesLosslessly();
    void writesTitleCreatorAndPageSizes();
    void keepsTextAsTextWithItsFont();
    void mapsCharactersPastTheBasicPlaneToText();
    void failureLeavesTheFileAsItWas_data();
    void failureLeavesTheFileAsItWas();
    void refusesUnwritableTarget();
    void refusesToSaveNoDocument();

private:
    // All tests share this one directory, so each writes under its own file name except where a
    // test rewrites its own file.
    QString output(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

void PdfExporterTest::embedsJpegBytesUnchanged_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("decodePixels");
    QTest::addColumn<QString>("colourSpace");
    QTest::addColumn<bool>("inverted");
    // Each fixture is embedded once from decoded pixels and once from bytes only; both rows must
    // give the same unchanged JPEG stream.
    for (bool decode : {true, false}) {
        const char *mode = decode ? "decoded" : "bytes only";
        QTest::addRow("grey, %s", mode) << fixture("grey.jpg") << decode << "/DeviceGray" << false;
        QTest::addRow("progressive RGB, %s", mode) << fixture("progressive.jpg") << decode << "/DeviceRGB" << false;
        // Only the Adobe CMYK row expects a /Decode array, reversing each of its four components.
        QTest::addRow("Adobe CMYK, %s", mode) << fixture("cmyk_adobe.jpg") << decode << "/DeviceCMYK" << true;
    }
}

void PdfExporterTest::embedsJpegBytesUnchanged()
{
    QFETCH(QString, file);
    QFETCH(bool, decodePixels);
    QFETCH(QString, colourSpace);
    QFETCH(bool, inverted);

    const auto picture = readers::picture::readPicture(file, {.decodeJpegPixels = decodePixels});
    QVERIFY(picture);
    const QString path = output("jpeg.pdf");
    components::writeDocumentPdf(documentWith(*picture, QRectF(72, 72, 100, 50)), path).value();

    QPDF pdf;
    QVERIFY(openWithoutWarnings(pdf, path));
    auto images = imagesOf(QPDFPageDocumentHelper(pdf).getAllPages().at(0));
    QCOMPARE(images.size(), size_t(1));
    QPDFObjectHandle image = images[0];
    QPDFObjectHandle dict = image.getDict();
    QVERIFY(dict.getKey("/Filter").isNameAndEquals("/DCTDecode"));
    QCOMPARE(QString::fromStdString(dict.getKey("/ColorSpace").getName()), colourSpace);
    // Width and height come from the encoded samples, not from the placed size in points, since
    // the XObject describes the stored image.
    QCOMPARE(dict.getKey("/Width").getIntValueAsInt(), picture->encodedSize.width());
    QCOMPARE(dict.getKey("/Height").getIntValueAsInt(), picture->encodedSize.height());
    // getRawStreamData returns the stream without applying its filters, so this compares the
    // embedded JPEG bytes with the file's own bytes.
    QCOMPARE(bytesOf(image.getRawStreamData()), fileBytes(file));
    // unparse of a missing key is "null", so every row other than CMYK must carry no /Decode entry
    // at all.
    QCOMPARE(dict.getKey("/Decode").unparse(), inverted ? std::string("[ 1 0 1 0 1 0 1 0 ]") : std::string("null"));
}

void PdfExporterTest::pdfimagesGivesTheJpegBack()
{
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (pdfimages.isEmpty())
        QSKIP("pdfimages (poppler-utils) is not installed");
    const QString file = fixture("progressive.jpg");
    const auto picture = readers::picture::readPicture(file);
    QVERIFY(picture);
    const QString path = output("extract.pdf");
    components::writeDocumentPdf(documentWith(*picture, QRectF(72, 72, 48, 24)), path).value();
    QProcess process;
    // With -j, pdfimages writes DCT images as JPEG files named after the prefix with a three-digit
    // index, so the single image is extracted-000.jpg.
    process.start(pdfimages, {QStringLiteral("-j"), path, output("extracted")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(fileBytes(output("extracted-000.jpg")), fileBytes(file));
}

void PdfExporterTest::describesColoursWithTheIccProfile()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    // A Display P3 colour space makes the saved JPEG carry an ICC profile; the check below stops
    // the test if readPicture did not keep it.
    image.setColorSpace(QColorSpace::DisplayP3);
    const auto picture = readers::picture::readPicture(jpegOf(image), QStringLiteral("p3.jpg"));
    QVERIFY(picture && !picture->iccProfile.isEmpty());
    const QString path = output("p3.pdf");
    components::writeDocumentPdf(documentWith(*picture, QRectF(72, 72, 16, 16)), path).value();

    QPDF pdf;
    QVERIFY(openWithoutWarnings(pdf, path));
    auto images = imagesOf(QPDFPageDocumentHelper(pdf).getAllPages().at(0));
    QCOMPARE(images.size(), size_t(1));
    QPDFObjectHandle space = images[0].getDict().getKey("/ColorSpace");
    QVERIFY(space.isArray() && space.getArrayNItems() == 2);
    QVERIFY(space.getArrayItem(0).isNameAndEquals("/ICCBased"));
    QPDFObjectHandle profile = space.getArrayItem(1);
    // Three components, with /DeviceRGB as the alternate for readers that cannot use the profile.
    QCOMPARE(profile.getDict().getKey("/N").getIntValueAsInt(), 3);
    QVERIFY(profile.getDict().getKey("/Alternate").isNameAndEquals("/DeviceRGB"));
    // getStreamData applies the stream's filters, so the decoded profile must equal the picture's
    // profile bytes exactly.
    QCOMPARE(bytesOf(profile.getStreamData()), picture->iccProfile);
}

void PdfExporterTest::imageMatrixTurnsUpright_data()
{
    // Where the stored picture's top-left, top-right and bottom-left corners
    // appear on the upright one: TL, TR, BR, BL.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("corners");
    // For example orientation 6: the stored top-left lands on the upright top-right, the stored
    // top-right on the bottom-right, the stored bottom-left on the top-left.
    const QList<QStringList> table{
        {"TL", "TR", "BL"}, {"TR", "TL", "BR"}, {"BR", "BL", "TR"}, {"BL", "BR", "TL"},
        {"TL", "BL", "TR"}, {"TR", "BR", "TL"}, {"BR", "TR", "BL"}, {"BL", "TL", "BR"},
    };
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("orientation %d", o) << o << table[o - 1];
}

void PdfExporterTest::imageMatrixTurnsUpright()
{
    QFETCH(int, orientation);
    QFETCH(QStringList, corners);
    // A 60 x 40 point picture at (100, 200) from the top-left of an 800 point
    // high page: in PDF space, x from 100 to 160, y from 560 (bottom) to 600.
    const QTransform m = components::pdfImageMatrix(QRectF(100, 200, 60, 40), 800, orientation);
    const QHash<QString, QPointF> upright{
        {"TL", {100, 600}}, {"TR", {160, 600}}, {"BR", {160, 560}}, {"BL", {100, 560}}};
    // The image's unit square: its first row is at the top (v = 1).
    const QPointF storedTopLeft(0, 1), storedTopRight(1, 1), storedBottomLeft(0, 0);
    // QCOMPARE on QPointF compares fuzzily, so rounding in the matrix does not fail the test.
    QCOMPARE(m.map(storedTopLeft), upright[corners[0]]);
    QCOMPARE(m.map(storedTopRight), upright[corners[1]]);
    QCOMPARE(m.map(storedBottomLeft), upright[corners[2]]);
}

void PdfExporterTest::rendersTurnedJpegUpright_data()
{
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("orientation %d", o) << o;
}

void PdfExporterTest::rendersTurnedJpegUpright()
{
    QFETCH(int, orientation);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    // With JPEG pixels left undecoded, the exporter has only the stored bytes and the EXIF
    // orientation, so only the placement matrix can turn the picture upright.
    const auto picture = readers::picture::readPicture(withOrientation(jpegOf(storedFor(orientation)), orientation),
                                                       QStringLiteral("turned.jpg"), {.decodeJpegPixels = false});
    QVERIFY(picture);
    // 128 x 64 points at (72, 72): 128 x 64 pixels at 72 dpi.
    const QString path = output("turned.pdf");
    components::writeDocumentPdf(documentWith(*picture, QRectF(72, 72, 128, 64)), path).value();
    QProcess process;
    process.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                             QStringLiteral("-singlefile"), path, output("turned")});
    QVERIFY(process.waitForFinished(30000));
    // The page is read back as rendered; a failed render gives a null image, which the size check
    // catches.
    const QImage page(output("turned.png"));
    QCOMPARE(page.size(), QSize(612, 792));
    // The centres of the four quadrants in upright picture units; the picture is drawn at twice
    // its 64 x 32 size, so (48, 8) becomes page pixel (168, 88), expected lime.
    for (QPoint at : {QPoint(16, 8), QPoint(48, 8), QPoint(16, 24), QPoint(48, 24)}) {
        const QRgb seen = page.pixel(72 + 2 * at.x(), 72 + 2 * at.y());
        // On failure the message gives the quadrant and the colour seen as six hex digits.
        QVERIFY2(near(seen, uprightColour(at.x(), at.y())),
                 qPrintable(QStringLiteral("quadrant at (%1, %2) is #%3")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(seen & 0xFFFFFF, 6, 16, QLatin1Char('0'))));
    }
}

void PdfExporterTest::writesOtherPicturesLosslessly()
{
    // Format_ARGB32 is not premultiplied, so the half and fully transparent pixels keep their
    // colour values, which the RGB samples must carry unchanged.
    QImage image(3, 2, QImage::Format_ARGB32);
    const QRgb pixels[6] = {qRgba(255, 0, 0, 255),   qRgba(1, 2, 3, 255),  qRgba(250, 251, 252, 128),
                            qRgba(0, 128, 255, 255), qRgba(9, 99, 199, 0), qRgba(40, 50, 60, 255)};
    // Row-major fill of the 3 x 2 image: index 4 is (1, 1), the fully transparent pixel.
    for (int i = 0; i < 6; ++i)
        image.setPixel(i % 3, i / 3, pixels[i]);
    model::Picture picture;
    picture.image = image;
    picture.sizePoints = QSizeF(30, 20);
    const QString path = output("flate.pdf");
    components::writeDocumentPdf(documentWith(picture, QRectF(72, 72, 30, 20)), path).value();

    QPDF pdf;
    QVERIFY(openWithoutWarnings(pdf, path));
    auto images = imagesOf(QPDFPageDocumentHelper(pdf).getAllPages().at(0));
    QCOMPARE(images.size(), size_t(1));
    QPDFObjectHandle dict = images[0].getDict();
    QVERIFY(dict.getKey("/Filter").isNameAndEquals("/FlateDecode"));
    QVERIFY(dict.getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
    QByteArray rgb, alpha;
    // Expected samples: three bytes per pixel in row order with no row padding, and one alpha byte
    // per pixel for the mask.
    for (QRgb p : pixels) {
        rgb.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
        alpha.append(char(qAlpha(p)));
    }
    QCOMPARE(bytesOf(images[0].getStreamData()), rgb);
    QPDFObjectHandle mask = dict.getKey("/SMask");
    QVERIFY(mask.isStream());
    QVERIFY(mask.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
    QCOMPARE(bytesOf(mask.getStreamData()), alpha);

    // Opaque pictures have no mask.
    picture.image = image.convertToFormat(QImage::Format_RGB32);
    components::writeDocumentPdf(documentWith(picture, QRectF(72, 72, 30, 20)), path).value();
    QPDF opaque;
    QVERIFY(openWithoutWarnings(opaque, path));
    QVERIFY(imagesOf(QPDFPageDocumentHelper(opaque).getAllPages().at(0))[0].getDict().getKey("/SMask").isNull());
}

void PdfExporterTest::writesTitleCreatorAndPageSizes()
{
    model::Document document;
    // The title has a non-ASCII dash, so it must survive the Info dictionary's text encoding and
    // read back through UTF-8 unchanged.
    document.title = QStringLiteral("Quarterly report – draft");
    document.pages.push_back(pageOf(kLetter));
    // A second page of a different size checks that each page keeps its own media box.
    document.pages.push_back(pageOf(QSizeF(420, 298)));
    // A picture on each page: each page gets its own.
    model::Picture picture;
    // The pixels are left as allocated; only that one image reaches each page is checked.
    picture.image = QImage(2, 2, QImage::Format_RGB32);
    for (model::Page &page : document.pages)
        page.pictures.push_back({std::make_shared<const model::Picture>(picture), QRectF(72, 72, 20, 20)});
    const QString path = output("pages.pdf");
    components::writeDocumentPdf(document, path).value();

    QPDF pdf;
    QVERIFY(openWithoutWarnings(pdf, path));
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    QCOMPARE(QString::fromStdString(info.getKey("/Title").getUTF8Value()), document.title);
    QCOMPARE(QString::fromStdString(info.getKey("/Creator").getUTF8Value()), QStringLiteral("Quillary"));
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QCOMPARE(pages.size(), size_t(2));
    auto box = [](QPDFPageObjectHelper page) {
        // The MediaBox array is read as lower-left x, lower-left y, upper-right x, upper-right y.
        auto values = page.getMediaBox().getArrayAsVector();
        return QRectF(QPointF(values[0].getNumericValue(), values[1].getNumericValue()),
                      QPointF(values[2].getNumericValue(), values[3].getNumericValue()));
    };
    QCOMPARE(box(pages[0]), QRectF(0, 0, 612, 792));
    QCOMPARE(box(pages[1]), QRectF(0, 0, 420, 298));
    QCOMPARE(imagesOf(pages[0]).size(), size_t(1));
    QCOMPARE(imagesOf(pages[1]).size(), size_t(1));
}

void PdfExporterTest::keepsTextAsTextWithItsFont()
{
    model::Document document;
    document.pages.push_back(pageOf());
    // Page content is drawn by the paint callback with the painter the exporter passes.
    document.pages.back().paint = [](QPainter &painter) {
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        painter.drawText(QPointF(72, 100), QStringLiteral("Quillary prints text"));
    };
    const QString path = output("text.pdf");
    components::writeDocumentPdf(document, path).value();

    QPDF pdf;
    QVERIFY(openWithoutWarnings(pdf, path));
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    QPDFObjectHandle fonts = page.getAttribute("/Resources", false).getKey("/Font");
    QVERIFY(fonts.isDictionary() && !fonts.getKeys().empty());
    bool embedded = false;
    for (const std::string &key : fonts.getKeys()) {
        QPDFObjectHandle font = fonts.getKey(key);
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        // A composite (Type0) font keeps its descriptor on its first descendant font; a simple
        // font carries it itself.
        QPDFObjectHandle leaf = descendants.isArray() ? descendants.getArrayItem(0) : font;
        QPDFObjectHandle descriptor = leaf.getKey("/FontDescriptor");
        // Either an embedded TrueType program (FontFile2) or a FontFile3 program counts as
        // embedded.
        embedded = embedded || descriptor.getKey("/FontFile2").isStream() || descriptor.getKey("/FontFile3").isStream();
    }
    QVERIFY(embedded);
    std::string content;
    for (QPDFObjectHandle stream : page.getPageContents())
        content += bytesOf(stream.getStreamData()).toStdString();
    // A text-showing operator in the content means glyphs were written as text, not as outlines.
    QVERIFY(content.find("Tj") != std::string::npos || content.find("TJ") != std::string::npos);
}

// Qt's writer leaves glyphs of characters past U+FFFF out of the font's
// ToUnicode map: the text reader gets nothing for them without our entries.
void PdfExporterTest::mapsCharactersPastTheBasicPlaneToText()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString gothic = QString::fromUtf8("\U00010332\U0001033F\U00010344\U00010339\U00010343\U0001033A");
    // The text is drawn in DejaVu Sans, so the Gothic glyphs depend on Qt falling back to an
    // installed font that has them.
    if (!QRawFont::fromFont(QFont(QStringLiteral("Noto Sans Gothic"))).supportsCharacter(0x10332))
        QSKIP("no installed font draws the Gothic script (fonts-noto-core)");
    model::Document document;
    document.pages.push_back(pageOf());
    document.pages.back().paint = [&gothic](QPainter &painter) {
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        painter.drawText(QPointF(72, 100), QStringLiteral("Gothic: ") + gothic + QStringLiteral(" \u00e9t\u00e9"));
    };
    const QString path = output("gothic.pdf");
    components::writeDocumentPdf(document, path).value();
    QPDF pdf;
    QVERIFY(openWithoutWarnings(pdf, path));
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(30000));
    // simplified() drops the newlines and page break pdftotext adds, leaving the drawn line to
    // compare.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).simplified(),
             QStringLiteral("Gothic: ") + gothic + QStringLiteral(" \u00e9t\u00e9"));
}

void PdfExporterTest::failureLeavesTheFileAsItWas_data()
{
    QTest::addColumn<bool>("throwingPaint");
    QTest::addColumn<ErrorCode>("code");
    // A default-constructed Picture has neither pixels nor bytes; the throwing-paint row instead
    // expects the code of the Error the callback throws.
    QTest::newRow("a picture with neither pixels nor bytes") << false << ErrorCode::PdfExportFailed;
    QTest::newRow("page content that fails") << true << ErrorCode::Internal;
}

void PdfExporterTest::failureLeavesTheFileAsItWas()
{
    QFETCH(bool, throwingPaint);
    QFETCH(ErrorCode, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("existing.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the previous file");
    }
    model::Document document = documentWith(model::Picture{}, QRectF(72, 72, 10, 10));
    if (throwingPaint) {
        // The empty picture is removed so the throwing callback is the only thing that can fail.
        document.pages.front().pictures.clear();
        document.pages.front().paint = [](QPainter &) {
            throw model::Error(ErrorCode::Internal, {}, QStringLiteral("drawing failed"));
        };
    }
    const auto written = components::writeDocumentPdf(document, path);
    QVERIFY2(!written, "the export must fail");
    QCOMPARE(written.error().code(), code);
    // The error carries the target path in both rows, even though the thrown Error was built
    // without one.
    QCOMPARE(written.error().path(), path);
    QCOMPARE(fileBytes(path), QByteArray("the previous file"));
    // Only the previous file remains: nothing written on the way to the failure is left in the
    // directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("existing.pdf")});
}

void PdfExporterTest::refusesUnwritableTarget()
{
    // The folder does not exist, so the file cannot be opened for writing.
    const QString path = output("no such folder/out.pdf");
    model::Document document;
    document.pages.push_back(pageOf());
    const auto written = components::writeDocumentPdf(document, path);
    QVERIFY2(!written, "writing into a missing folder must fail");
    QCOMPARE(written.error().code(), ErrorCode::OutputNotWritable);
    QCOMPARE(written.error().path(), path);
    // Nothing is created at the target when the export is refused.
    QVERIFY(!QFile::exists(path));
}

void PdfExporterTest::refusesToSaveNoDocument()
{
    const QString path = output("nothing.pdf");
    // The exporter reports a missing document itself, without calling writeDocumentPdf.
    const auto written = components::PdfExporter().WriteDocumentPdf(nullptr, path);
    QVERIFY2(!written, "saving without a document must fail");
    QCOMPARE(written.error().number(), 1301);
    // The number and the user-facing description are both part of the NoDocument error checked
    // here.
    QCOMPARE(written.error().description(), QStringLiteral("There is no document to save."));
    QVERIFY(!QFile::exists(path));
}

QUILLARY_TEST_MAIN(PdfExporterTest)

#include "pdf_exporter_test.moc"

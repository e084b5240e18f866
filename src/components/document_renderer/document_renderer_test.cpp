/*
 * Tests DocumentRenderer in three areas: the paper size and margins it picks from the locale, the
 * size placedSize gives a picture at a position within Letter's printable area, and the build
 * sequence BeginNewDocument, PlacePicture, FinishDocument. The sequence tests check where pictures
 * land on the single page and which ones are skipped. They also check that only finishing makes
 * the document current and emits documentChanged once, and that the title and source are taken
 * from the picture.
 */
#include "components/document_renderer/document_renderer.h"

#include "model/error.h"
#include "support/test_support.h"

#include <QApplication>
#include <QSignalSpy>

#include <cmath>

using namespace quillary;
using components::DocumentRenderer;
using model::PageLayout;

namespace {

// The point size is set apart from the pixels: a 4 by 2 image with any sizePoints, so the placed
// rectangles the tests expect follow sizePoints.
model::Picture pictureOfSize(QSizeF points)
{
    model::Picture picture;
    picture.image = QImage(4, 2, QImage::Format_RGB32);
    picture.sizePoints = points;
    return picture;
}

// Sizes match within 0.01 points, since placed sizes come from scaling and paper sizes from
// QPageSize.
bool nearSize(QSizeF a, QSizeF b)
{
    return std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
}

} // namespace

class DocumentRendererTest : public QObject
{
    Q_OBJECT

private slots:
    void paperFollowsLocale_data();
    void paperFollowsLocale();
    void placedSizeFitsThePrintableArea_data();
    void placedSizeFitsThePrintableArea();
    void placesPicturesOnTheOpenPage();
    void finishingMakesTheDocumentCurrent();
};

void DocumentRendererTest::paperFollowsLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QSizeF>("paper");
    // Letter is 8.5 by 11 inches: 612 by 792 points at 72 to the inch.
    const QSizeF letter(612, 792), a4(595, 842); // QPageSize's A4 in whole points
    QTest::newRow("United States: Letter") << QLocale(QLocale::English, QLocale::UnitedStates) << letter;
    // The paper follows the country, not the language: Spanish in the United States still gets
    // Letter.
    QTest::newRow("Spanish, United States: Letter") << QLocale(QLocale::Spanish, QLocale::UnitedStates) << letter;
    QTest::newRow("Germany: A4") << QLocale(QLocale::German, QLocale::Germany) << a4;
    QTest::newRow("Japan: A4") << QLocale(QLocale::Japanese, QLocale::Japan) << a4;
    // Imperial measures, metric paper.
    QTest::newRow("United Kingdom: A4") << QLocale(QLocale::English, QLocale::UnitedKingdom) << a4;
}

void DocumentRendererTest::paperFollowsLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QSizeF, paper);
    const DocumentRenderer renderer({}, locale);
    const model::PageLayout layout = renderer.layout();
    QVERIFY2(nearSize(layout.paperSize, paper),
             qPrintable(QStringLiteral("%1 x %2").arg(layout.paperSize.width()).arg(layout.paperSize.height())));
    // One-inch margins are 72 points, which PlacementX1 and PlacementY report as 1440 twips.
    QCOMPARE(layout.margins, QMarginsF(72, 72, 72, 72));
    QCOMPARE(renderer.PlacementX1(), 1440);
    QCOMPARE(renderer.PlacementY(), 1440);
}

void DocumentRendererTest::placedSizeFitsThePrintableArea_data()
{
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QSizeF>("placed");
    // Printable area of Letter with 1-inch margins: (72, 72) to (540, 720).
    const QPointF corner(72, 72);
    QTest::newRow("fits: natural size") << QSizeF(100, 50) << corner << QSizeF(100, 50);
    QTest::newRow("small: never scaled up") << QSizeF(10, 5) << corner << QSizeF(10, 5);
    // Too wide: 936 points into 468 of room is a factor of 0.5, so the height 100 becomes 50.
    QTest::newRow("too wide: fitted to the width") << QSizeF(936, 100) << corner << QSizeF(468, 50);
    QTest::newRow("too tall: fitted to the height") << QSizeF(100, 1296) << corner << QSizeF(50, 648);
    // The width needs 468/936 = 0.5 and the height 648/2592 = 0.25. The smaller factor wins: 936 x
    // 0.25 = 234 and 2592 x 0.25 = 648.
    QTest::newRow("too wide and tall: the tighter fit") << QSizeF(936, 2592) << corner << QSizeF(234, 648);
    // From x = 340 there are 540 - 340 = 200 points to the right edge, so a width of 400 scales by
    // 0.5 to 200 by 50.
    QTest::newRow("placed further right: the room left") << QSizeF(400, 100) << QPointF(340, 72) << QSizeF(200, 50);
    // From y = 520 there are 720 - 520 = 200 points to the bottom edge, so a height of 400 scales
    // by 0.5 to 50 by 200.
    QTest::newRow("placed further down: the room left") << QSizeF(100, 400) << QPointF(72, 520) << QSizeF(50, 200);
    // A corner in the margin still gets no more than the area's 468 points of width.
    QTest::newRow("placed in the margin: no more than the area")
        << QSizeF(936, 100) << QPointF(0, 0) << QSizeF(468, 50);
    // A corner past the right edge leaves no room, so the picture is expected to fit the area's
    // full width as if it were placed at the area's corner.
    QTest::newRow("placed past the right edge: the area's size")
        << QSizeF(936, 100) << QPointF(560, 72) << QSizeF(468, 50);
    // A zero size is expected back unchanged.
    QTest::newRow("no size: left alone") << QSizeF(0, 0) << corner << QSizeF(0, 0);
}

void DocumentRendererTest::placedSizeFitsThePrintableArea()
{
    QFETCH(QSizeF, natural);
    QFETCH(QPointF, topLeft);
    QFETCH(QSizeF, placed);
    // Letter less one-inch margins: 612 - 144 = 468 wide and 792 - 144 = 648 tall, starting at
    // (72, 72).
    const QRectF printable(72, 72, 468, 648);
    const QSizeF size = DocumentRenderer::placedSize(natural, topLeft, printable);
    QVERIFY2(nearSize(size, placed), qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void DocumentRendererTest::placesPicturesOnTheOpenPage()
{
    DocumentRenderer renderer({}, QLocale(QLocale::English, QLocale::UnitedStates));
    // Before BeginNewDocument nothing is open, so placing fails with InvalidArgument.
    const auto unplaced = renderer.PlacePicture(pictureOfSize({10, 10}), 0, 0);
    QVERIFY2(!unplaced, "placing a picture with no document open must fail");
    QCOMPARE(unplaced.error().code(), model::ErrorCode::InvalidArgument);

    renderer.BeginNewDocument();
    // (1440, 2880) twips: 1 inch from the left, 2 from the top.
    renderer.PlacePicture(pictureOfSize({100, 50}), 1440, 2880).value();
    // A JPEG read without its pixels still goes on the page.
    model::Picture bytesOnly;
    // Encoded bytes and a point size but no image; its rectangle comes from sizePoints alone.
    bytesOnly.encoding = model::Picture::Encoding::Jpeg;
    bytesOnly.encoded = QByteArray("\xFF\xD8\xFF\xD9");
    bytesOnly.sizePoints = QSizeF(20, 20);
    renderer.PlacePicture(bytesOnly, 1440, 1440).value();
    // Nothing to draw: ignored.
    renderer.PlacePicture(model::Picture{}, 1440, 1440).value();
    renderer.FinishDocument().value();

    const auto *document = renderer.currentDocument();
    QVERIFY(document);
    // All pictures share the one page that openPage created.
    QCOMPARE(document->pages.size(), size_t(1));
    const auto &pictures = document->pages.front().pictures;
    // Two pictures, not three: the empty picture left no entry.
    QCOMPARE(pictures.size(), size_t(2));
    // 1440 and 2880 twips are 72 and 144 points. The size is the natural 100 by 50, which fits in
    // the room left.
    QCOMPARE(pictures[0].rect, QRectF(72, 144, 100, 50));
    QCOMPARE(pictures[1].rect, QRectF(72, 72, 20, 20));
}

void DocumentRendererTest::finishingMakesTheDocumentCurrent()
{
    DocumentRenderer renderer;
    // The spy counts documentChanged emissions.
    QSignalSpy changed(&renderer, &DocumentRenderer::documentChanged);
    QVERIFY(!renderer.currentDocument());
    renderer.BeginNewDocument();
    model::Picture picture = pictureOfSize({10, 10});
    picture.sourcePath = QStringLiteral("/pictures/harbour.jpg");
    renderer.PlacePicture(picture, 1440, 1440).value();
    QVERIFY(!renderer.currentDocument()); // not until it is finished
    renderer.FinishDocument().value();
    // Placing a picture emits nothing; finishing emits exactly once.
    QCOMPARE(changed.count(), 1);
    QVERIFY(renderer.currentDocument());
    QCOMPARE(renderer.sourcePath(), picture.sourcePath);
    // No title was set, so FinishDocument takes the source's file name.
    QCOMPARE(renderer.currentDocument()->title, QStringLiteral("harbour.jpg"));
}

QUILLARY_TEST_MAIN(DocumentRendererTest)

#include "document_renderer_test.moc"

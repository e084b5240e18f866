/*
 * Builds small WMF, EMF and EMF+ files in memory, parses them with parseMetafile and draws them
 * with drawMetafile. Each check then looks at pixel colours, a bounding box of ink, the counts of
 * a PlayReport or the text of a note. Most tests pair a _data function, which adds one row per
 * file, with a body that fetches the row, so a new case is one more newRow. The pixel rows draw on
 * 1000-unit frames into render's 100-pixel square, so ten units fall on one pixel.
 * textIsTextInThePdf also reads a PDF back with poppler's tools, and the last two tests play files
 * from the test data and an RTF corpus.
 */
#include "readers/metafile/metafile.h"
#include "readers/metafile/testing/metafile_builder.h"

#include "support/rtf_pictures.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace quillary;
using readers::metafile::countTextNotShown;
using readers::metafile::drawMetafile;
using readers::metafile::Metafile;
using readers::metafile::parseMetafile;
using readers::metafile::PlayOptions;
using readers::metafile::PlayReport;
using namespace readers::metafile::testing;
using readers::metafile::textNotShownNote;
using readers::testing::le16;
using readers::testing::le32;

namespace {

// A 2 x 2 24-bit DIB: red and green on top, blue and white below.
QByteArray dibInfo()
{
    // The header is 40 bytes: three longs, two words and six more longs. The bitmap rows use that
    // size to put the bits right after it, so offBits is 80 + 40 = 120.
    return longs({40, 2, 2}) + words({1, 24}) + longs({0, 16, 2835, 2835, 0, 0});
}
QByteArray dibBits()
{
    // Bottom-up rows of BGR triples, each padded to 4 bytes.
    return QByteArray("\xFF\x00\x00"
                      "\xFF\xFF\xFF"
                      "\x00\x00",
                      8)
           + QByteArray("\x00\x00\xFF"
                        "\x00\xFF\x00"
                        "\x00\x00",
                        8);
}

// The image is filled white first, so any pixel no record touches probes as white. The target is
// the whole image, so a 1000-unit frame maps 10 units to one pixel.
QImage render(const Metafile &metafile, PlayReport *report = nullptr)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const PlayReport played = drawMetafile(painter, metafile, QRectF(0, 0, 100, 100));
    if (report)
        *report = played;
    return image;
}

bool near(QRgb actual, QColor expected)
{
    // Each channel must lie within 16 of the expected one, so antialiased edges and a gradient's
    // midpoint pass: grey 128 accepts 112 to 144 in each channel. Alpha is not compared.
    return std::abs(qRed(actual) - expected.red()) <= 16 && std::abs(qGreen(actual) - expected.green()) <= 16
           && std::abs(qBlue(actual) - expected.blue()) <= 16;
}

using Probes = QList<QPair<QPoint, QColor>>;

void checkProbes(const QImage &image, const Probes &probes)
{
    // On a failing probe, QVERIFY2 returns from this helper alone. QtTest has already marked the
    // test failed, and the probes after it are not checked.
    for (const auto &[at, colour] : probes) {
        const QRgb actual = image.pixel(at);
        QVERIFY2(near(actual, colour), qPrintable(QStringLiteral("(%1,%2): %3 instead of %4")
                                                      .arg(at.x())
                                                      .arg(at.y())
                                                      .arg(QColor(actual).name(), colour.name())));
    }
}

} // namespace

class MetafileTest : public QObject
{
    Q_OBJECT

private slots:
    void drawsShapesAtTheirPlaces_data();
    void drawsShapesAtTheirPlaces();
    void clips_data();
    void clips();
    void drawsBitmaps_data();
    void drawsBitmaps();
    void drawsEmfPlus_data();
    void drawsEmfPlus();
    void textIsTextInThePdf();
    void readsFaceNamesCutShort_data();
    void readsFaceNamesCutShort();
    void placesText_data();
    void placesText();
    void drawsTextPastTheFontEngine_data();
    void drawsTextPastTheFontEngine();
    void survivesDamagedFiles_data();
    void survivesDamagedFiles();
    void saysRecordsNotDrawn_data();
    void saysRecordsNotDrawn();
    void drawsFuzzFindings_data();
    void drawsFuzzFindings();
    void drawsTheCorpusMetafiles();
};

void MetafileTest::drawsShapesAtTheirPlaces_data()
{
    QTest::addColumn<QByteArray>("data");
    // A red rectangle from 100 to 400 and a blue ellipse from 500 to 900
    // of a 1000-unit frame, however the file maps its units.
    auto wmfShapes = [](WmfBuilder b, int scale, int offset) {
        b.solidBrushNoPen(255, 0, 0);
        // at maps a frame unit into the file's units: with scale 2 and offset -2000, 100 becomes
        // -1800 and 900 becomes -200. The shapes then keep their pixels only if the player undoes
        // that mapping.
        auto at = [&](int v) { return v * scale + offset; };
        // The words run from the far corner back, so 400, 400, 100, 100 is the rectangle from 100
        // to 400.
        b.record(0x041B, words({at(400), at(400), at(100), at(100)})); // RECTANGLE
        b.record(0x02FC, words({0}) + rgb(0, 0, 255) + words({0}));
        b.select(2);
        b.record(0x0418, words({at(900), at(900), at(500), at(500)})); // ELLIPSE
        return b;
    };
    // The first two rows differ only in how the frame is given: by the placeable header, as
    // build(true) gives it, or by a 1000 by 1000 window.
    QTest::newRow("WMF, placeable") << wmfShapes(WmfBuilder(), 1, 0).build(true);
    QTest::newRow("WMF, window") << wmfShapes(WmfBuilder().window(1000, 1000), 1, 0).build(false);
    {
        WmfBuilder b;
        b.record(0x0103, words({8}));
        b.record(0x020B, words({-2000, -2000})); // SETWINDOWORG y, x
        b.record(0x020C, words({2000, 2000}));
        QTest::newRow("WMF, window with an origin, two units a point") << wmfShapes(b, 2, -2000).build(false);
    }
    {
        // The frame from the placeable header; the file's window says the
        // same in other units.
        WmfBuilder b;
        b.record(0x020B, words({0, 0}));
        b.record(0x020C, words({10000, 10000}));
        // The records use ten file units for each frame unit, so the rectangle given from 1000 to
        // 4000 must still land at pixels 10 to 40.
        QTest::newRow("WMF, placeable, its own window") << wmfShapes(b, 10, 0).build(true, 1000);
    }
    auto emfShapes = [](EmfBuilder b, int scale) {
        b.solidBrushNoPen(255, 0, 0);
        // scale multiplies every coordinate, and each row's own mapping divides it back out. It is
        // 2 against the world transform's 0.5, and 3 against a 3000-unit window shown on a
        // 1000-unit viewport.
        b.record(43, longs({100 * scale, 100 * scale, 400 * scale, 400 * scale})); // RECTANGLE
        b.record(39, longs({3, 0}) + rgb(0, 0, 255) + longs({0}));
        b.record(37, longs({3}));
        b.record(42, longs({500 * scale, 500 * scale, 900 * scale, 900 * scale})); // ELLIPSE
        return b;
    };
    QTest::newRow("EMF") << emfShapes(EmfBuilder(), 1).build();
    {
        EmfBuilder b;
        // With a 0.5 scale on both axes, the rectangle given as 200 to 800 is drawn from 100 to
        // 400.
        b.record(35, f32(0.5f) + f32(0) + f32(0) + f32(0.5f) + f32(0) + f32(0)); // SETWORLDTRANSFORM
        QTest::newRow("EMF, world transform") << emfShapes(b, 2).build();
    }
    {
        EmfBuilder b;
        b.record(17, longs({8}));          // SETMAPMODE
        b.record(9, longs({3000, 3000}));  // SETWINDOWEXTEX
        b.record(11, longs({1000, 1000})); // SETVIEWPORTEXTEX
        // 300 to 1200 in a 3000-unit window shown on 1000 units gives 100 to 400, the same places
        // as the plain EMF row.
        QTest::newRow("EMF, anisotropic") << emfShapes(b, 3).build();
    }
    {
        // MM_LOMETRIC at 10 pixels a millimetre: a unit is one pixel, y up.
        EmfBuilder b;
        b.record(17, longs({2}));
        b.solidBrushNoPen(255, 0, 0);
        // The y values are negative because the axis points up, yet the row expects the same
        // probes as the others: -100 to -400 lands at pixels 10 to 40 down from the top.
        b.record(43, longs({100, -100, 400, -400}));
        b.record(39, longs({3, 0}) + rgb(0, 0, 255) + longs({0}));
        b.record(37, longs({3}));
        b.record(42, longs({500, -500, 900, -900}));
        QTest::newRow("EMF, metric, y up") << b.build();
    }
}

void MetafileTest::drawsShapesAtTheirPlaces()
{
    QFETCH(QByteArray, data);
    QString why;
    const auto metafile = parseMetafile(data, &why);
    QVERIFY2(metafile, qPrintable(why));
    PlayReport report;
    const QImage image = render(*metafile, &report);
    // Every record here must be drawn: none is skipped, and the stream must reach its end.
    QCOMPARE(report.skipped, 0);
    QVERIFY(!report.stoppedEarly);
    // The rectangle covers pixels 10 to 40, so 12, 25 and 38 are red and 8 and 45 white. The
    // ellipse's centre is 70, 70 with radius 20. So 70, 70 is blue, while 55, 55 stays white: it
    // lies in the ellipse's bounding box but about 21 pixels from the centre.
    checkProbes(image, {{{25, 25}, Qt::red},
                        {{12, 12}, Qt::red},
                        {{38, 38}, Qt::red},
                        {{70, 70}, Qt::blue},
                        {{45, 45}, Qt::white},
                        {{8, 8}, Qt::white},
                        {{55, 55}, Qt::white},
                        {{85, 15}, Qt::white}});
}

void MetafileTest::clips_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Probes>("probes");
    // The fill covers the whole frame, so whatever stays white shows what the clip cut away.
    const QByteArray fill = longs({0, 0, 1000, 1000});
    // 25, 25 lies in the top-left 500-unit square, and 75, 75 and 75, 25 lie outside it.
    const Probes topLeftOnly{{{25, 25}, Qt::red}, {{75, 75}, Qt::white}, {{75, 25}, Qt::white}};
    const Probes allButTopLeft{{{25, 25}, Qt::white}, {{75, 75}, Qt::red}, {{75, 25}, Qt::red}};
    QTest::newRow("EMF, intersect")
        << EmfBuilder().solidBrushNoPen(255, 0, 0).record(30, longs({0, 0, 500, 500})).record(43, fill).build()
        << topLeftOnly;
    QTest::newRow("EMF, exclude")
        << EmfBuilder().solidBrushNoPen(255, 0, 0).record(29, longs({0, 0, 500, 500})).record(43, fill).build()
        << allButTopLeft;
    // The clip made between record 33 and record 34 must not outlive that pair: the row expects
    // the fill at both corners.
    QTest::newRow("EMF, restored") << EmfBuilder()
                                          .solidBrushNoPen(255, 0, 0)
                                          .record(33, {})
                                          .record(30, longs({0, 0, 500, 500}))
                                          .record(34, le32(-1))
                                          .record(43, fill)
                                          .build()
                                   << Probes{{{25, 25}, Qt::red}, {{75, 75}, Qt::red}};
    // A region of two rectangles: the top-left and bottom-right quarters.
    const QByteArray region = longs({32, 1, 2, 32, 0, 0, 1000, 1000}) + longs({0, 0, 500, 500, 500, 500, 1000, 1000});
    // The region record carries the region's byte size and a mode before the region. The probes
    // expect red in the two quarters it names and white in a third.
    QTest::newRow("EMF, region") << EmfBuilder()
                                        .solidBrushNoPen(255, 0, 0)
                                        .record(75, le32(region.size()) + le32(5) + region)
                                        .record(43, fill)
                                        .build()
                                 << Probes{{{25, 25}, Qt::red}, {{75, 75}, Qt::red}, {{75, 25}, Qt::white}};
    // The clip's words come far corner first, as the rectangle records do, so this keeps 0 to 500
    // on both axes.
    QTest::newRow("WMF, intersect") << WmfBuilder()
                                           .solidBrushNoPen(255, 0, 0)
                                           .record(0x0416, words({500, 500, 0, 0}))
                                           .record(0x041B, words({1000, 1000, 0, 0}))
                                           .build(true)
                                    << topLeftOnly;
    // Nothing is drawn outside the frame, whatever the records say.
    QTest::newRow("EMF, beyond the frame")
        << EmfBuilder().solidBrushNoPen(255, 0, 0).record(43, longs({-5000, -5000, 5000, 5000})).build()
        << Probes{{{50, 50}, Qt::red}};
}

void MetafileTest::clips()
{
    QFETCH(QByteArray, data);
    QFETCH(Probes, probes);
    const auto metafile = parseMetafile(data);
    QVERIFY(metafile);
    checkProbes(render(*metafile), probes);
}

void MetafileTest::drawsBitmaps_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Probes>("probes");
    // The 2 by 2 bitmap stretched over 100 pixels gives each of its pixels a 50-pixel quarter, so
    // probes at 25 and 75 read one bitmap pixel each.
    const Probes all{{{25, 25}, Qt::red}, {{75, 25}, Qt::green}, {{25, 75}, Qt::blue}, {{75, 75}, Qt::white}};
    const QByteArray info = dibInfo();
    const QByteArray bits = dibBits();
    {
        // STRETCHDIBITS: the bitmap's fields after the fixed part (80 bytes).
        const qint64 offBmi = 80, offBits = 80 + info.size();
        // offBits comes out as 80 + 40 = 120, so the bits follow the info directly, and both sizes
        // come from the arrays appended after the fields.
        const QByteArray params = longs(
            {0, 0, 999, 999, 0, 0, 0, 0, 2, 2, offBmi, info.size(), offBits, bits.size(), 0, 0x00CC0020, 1000, 1000});
        QTest::newRow("EMF STRETCHDIBITS") << EmfBuilder().record(81, params + info + bits).build() << all;
    }
    {
        const QByteArray params = le32(0x00CC0020) + words({0, 2, 2, 0, 0, 1000, 1000, 0, 0});
        // The WMF bitmap rows carry no offsets: the info and the bits follow straight after the
        // fixed parameters.
        QTest::newRow("WMF STRETCHDIB") << WmfBuilder().record(0x0F43, params + info + bits).build(true) << all;
    }
    {
        // META_DIBSTRETCHBLT: source and destination, then the DIB.
        const QByteArray params = le32(0x00CC0020) + words({2, 2, 0, 0, 1000, 1000, 0, 0});
        QTest::newRow("WMF DIBSTRETCHBLT") << WmfBuilder().record(0x0B41, params + info + bits).build(true) << all;
    }
    {
        // TRANSPARENTBLT over a black square: the red pixel lets it show.
        const qint64 offBmi = 108, offBits = 108 + info.size();
        const QByteArray params =
            longs({0, 0, 999, 999, 0, 0, 1000, 1000}) + rgb(255, 0, 0)
            + longs({0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, offBmi, info.size(), offBits, bits.size(), 2, 2});
        // The black square is painted first. Only where the bitmap's pixel is taken out does it
        // show through, so the top-left quarter probes black while green and white are drawn.
        QTest::newRow("EMF TRANSPARENTBLT")
            << EmfBuilder()
                   .solidBrushNoPen(0, 0, 0)
                   .record(43, longs({0, 0, 1000, 1000}))
                   .record(116, params + info + bits)
                   .build()
            << Probes{{{25, 25}, Qt::black}, {{75, 25}, Qt::green}, {{75, 75}, Qt::white}};
    }
    const QColor grey(128, 128, 128);
    // The bitmap's left column keeps its colours, and the grey fill shows through the right
    // column.
    const Probes leftHalf{{{25, 25}, Qt::red}, {{75, 25}, grey}, {{25, 75}, Qt::blue}, {{75, 75}, grey}};
    {
        // ALPHABLEND with per-pixel alpha over grey: the right column is transparent.
        const QByteArray alphaInfo = longs({40, 2, 2}) + words({1, 32}) + longs({0, 16, 2835, 2835, 0, 0});
        const QByteArray alphaBits = longs({0xFF0000FF, 0, 0xFFFF0000, 0}); // bottom up: blue, none; red, none
        // Four 32-bit pixels make 16 bytes of bits, after the 40-byte info at 108.
        const qint64 offBmi = 108, offBits = 108 + alphaInfo.size();
        const QByteArray params = longs({0,
                                         0,
                                         999,
                                         999,
                                         0,
                                         0,
                                         1000,
                                         1000,
                                         0x01FF0000,
                                         0,
                                         0,
                                         0x3F800000,
                                         0,
                                         0,
                                         0x3F800000,
                                         0,
                                         0,
                                         0,
                                         0,
                                         offBmi,
                                         alphaInfo.size(),
                                         offBits,
                                         alphaBits.size(),
                                         2,
                                         2});
        QTest::newRow("EMF ALPHABLEND") << EmfBuilder()
                                               .solidBrushNoPen(128, 128, 128)
                                               .record(43, longs({0, 0, 1000, 1000}))
                                               .record(114, params + alphaInfo + alphaBits)
                                               .build()
                                        << leftHalf;
    }
    {
        // An icon over grey: its mask ANDed, then its colours XORed.
        const QByteArray mask = QByteArray("\x00\x00\x00\xFF\xFF\xFF\x00\x00", 8).repeated(2);
        const QByteArray colours = QByteArray("\xFF\x00\x00\x00\x00\x00\x00\x00", 8)    // blue, black
                                   + QByteArray("\x00\x00\xFF\x00\x00\x00\x00\x00", 8); // red, black
        // Both passes share one placement, so the mask and the colours land on the same square.
        const QByteArray place = words({2, 2, 0, 0, 1000, 1000, 0, 0});
        // Over grey, the AND pass and then the XOR pass must leave the left column in the bitmap's
        // colours and the right column grey: the same probes as the alpha row.
        QTest::newRow("WMF icon, mask and colours")
            << WmfBuilder()
                   .solidBrushNoPen(128, 128, 128)
                   .record(0x041B, words({1000, 1000, 0, 0}))
                   .record(0x0B41, le32(0x008800C6) + place + info + mask)    // SRCAND
                   .record(0x0B41, le32(0x00660046) + place + info + colours) // SRCINVERT
                   .build(true)
            << leftHalf;
    }
}

void MetafileTest::drawsBitmaps()
{
    QFETCH(QByteArray, data);
    QFETCH(Probes, probes);
    const auto metafile = parseMetafile(data);
    QVERIFY(metafile);
    checkProbes(render(*metafile), probes);
}

// A font's FaceName ends at its NUL or at its record's end, whichever comes
// first: writers keep fewer than the format's 32 bytes.
// EMF+ records, on a frame of 1000 device units drawn 100 pixels wide.
void MetafileTest::drawsEmfPlus_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Probes>("probes");
    // green is 0, 128, 0, the colour the pen row's ARGB value gives, not the pure green of
    // Qt::green.
    const QColor red(Qt::red), blue(Qt::blue), green(0, 128, 0), white(Qt::white);
    const QByteArray redArgb = le32(0xFFFF0000), blueArgb = le32(0xFF0000FF);
    // The rows put colour in a record's flags when its first field is an ARGB value rather than a
    // brush's object number. They put compressed where coordinates are 16-bit words.
    constexpr quint16 colour = 0x8000, compressed = 0x4000;
    // FillRects with a colour: 100 to 400.
    const auto redSquare = [&](EmfPlusBuilder &b) {
        // rectF takes x, y, width and height, so 100 + 300 ends at 400: pixels 10 to 40.
        b.record(0x400A, colour, le32(0xFFFF0000) + le32(1) + rectF(100, 100, 300, 300));
    };
    {
        EmfPlusBuilder b;
        redSquare(b);
        // A solid brush object and an ellipse in 16-bit coordinates.
        b.object(1, 1, le32(0) + blueArgb);
        b.record(0x400E, compressed, le32(1) + words({500, 500, 400, 400}));
        // The ellipse box from 500, 400 wide, gives pixels 50 to 90 with centre 70. 52, 52 lies in
        // the box's corner about 25 pixels from the centre, outside the curve, so it stays white.
        QTest::newRow("rectangle, ellipse")
            << b.build() << Probes{{{25, 25}, red}, {{70, 70}, blue}, {{52, 52}, white}};
    }
    {
        EmfPlusBuilder b;
        // A pen 60 units wide, dashed off, and a closed path filled.
        b.object(2, 2, le32(0) + le32(0) + le32(0) + f32(60) + le32(0xDBC01002) + le32(0) + le32(0xFF008000));
        // Object 2 is the pen: its 60-unit width is 6 pixels. The line along y 200 paints row 20
        // green from x 10 to 90.
        b.record(0x400D, 2, le32(2) + f32(100) + f32(200) + f32(900) + f32(200)); // DrawLines
        b.object(3, 3,
                 le32(3) + le32(0) + f32(100) + f32(900) + f32(900) + f32(900) + f32(500) + f32(500)
                     + QByteArray("\x00\x01\x81\x00", 4));
        // The path is the triangle 100, 900 to 900, 900 to 500, 500, filled red. 50, 85 lies
        // inside it; 15, 60 lies outside, as the triangle spans only 40 to 60 at that row, and 50,
        // 40 lies above its apex.
        b.record(0x4014, 3 | colour, redArgb); // FillPath
        QTest::newRow("pen, path") << b.build()
                                   << Probes{{{50, 20}, green}, {{50, 85}, red}, {{15, 60}, white}, {{50, 40}, white}};
    }
    {
        EmfPlusBuilder b;
        b.record(0x402D, 0, f32(500) + f32(500)); // TranslateWorldTransform
        // After the translation, the red square lies from 600 to 900, so pixels 60 to 90.
        redSquare(b);
        b.record(0x402B, 0, {});                                                      // ResetWorldTransform
        b.record(0x4030, 4, f32(1));                                                  // SetPageTransform, inches
        // Inches at scale 1 make 0.5 to 0.7 inch into 48 to 67 units, that is 4.8 to 6.7 pixels,
        // so 5, 5 is blue and 3, 3 white.
        b.record(0x400A, colour, blueArgb + le32(1) + rectF(0.5f, 0.5f, 0.2f, 0.2f)); // 48 to 67
        QTest::newRow("world and page transforms")
            << b.build() << Probes{{{75, 75}, red}, {{25, 25}, white}, {{3, 3}, white}, {{5, 5}, blue}};
    }
    {
        EmfPlusBuilder b;
        // Save and Restore pair by the number 7. The clip to the left half and the doubling made
        // between them end at the restore.
        b.record(0x4025, 0, le32(7));                // Save
        b.record(0x4032, 0, rectF(0, 0, 500, 1000)); // SetClipRect, replace
        b.record(0x402E, 0, f32(2) + f32(2));        // ScaleWorldTransform
        // Doubled, the square 0 to 100 covers 0 to 200, pixels 0 to 20. So 10, 10 is red, while
        // 30, 10, inside the clip but past the square, is white.
        b.record(0x400A, colour, redArgb + le32(1) + rectF(0, 0, 100, 100));
        b.record(0x4026, 0, le32(7)); // Restore
        // After the restore, the blue square 600 to 700 is drawn unscaled: pixels 60 to 70, so 65,
        // 65 is blue and 75, 75 white.
        b.record(0x400A, colour, blueArgb + le32(1) + rectF(600, 600, 100, 100));
        QTest::newRow("clip, save and restore")
            << b.build()
            << Probes{{{10, 10}, red}, {{30, 10}, white}, {{45, 45}, white}, {{65, 65}, blue}, {{75, 75}, white}};
    }
    {
        EmfPlusBuilder b;
        // A linear gradient brush from red to blue across the frame.
        b.object(1, 1, le32(4) + le32(0) + le32(0) + rectF(0, 0, 1000, 1000) + redArgb + blueArgb + longs({0, 0}));
        // With no colour flag, the 1 after the count field is brush 1, the gradient, so the centre
        // must be about halfway from red to blue.
        b.record(0x400A, 0, le32(1) + le32(1) + rectF(0, 0, 1000, 1000));
        QTest::newRow("linear gradient") << b.build()
                                         << Probes{{{2, 50}, red}, {{97, 50}, blue}, {{50, 50}, QColor(128, 0, 128)}};
    }
    {
        // A 2 x 2 ARGB bitmap, top down: red, green / blue, transparent.
        EmfPlusBuilder b;
        b.object(5, 5, le32(1) + longs({2, 2, 8, 0x0026200A, 0}) + longs({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0}));
        // The source rectangle 0, 0, 2, 2 is the whole bitmap and the destination the whole frame.
        // The fourth pixel, all zero, leaves the white background at 75, 75.
        b.record(0x401A, 5, longs({0xFFFFFFFF, 2}) + rectF(0, 0, 2, 2) + rectF(0, 0, 1000, 1000));
        QTest::newRow("bitmap")
            << b.build() << Probes{{{25, 25}, red}, {{75, 25}, QColor(0, 255, 0)}, {{25, 75}, blue}, {{75, 75}, white}};
    }
    {
        QImage png(2, 1, QImage::Format_RGB32);
        png.setPixel(0, 0, qRgb(255, 0, 0));
        png.setPixel(1, 0, qRgb(0, 0, 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        // -size & 3 is the padding to a multiple of four: a 70-byte PNG gets 2 zero bytes, and a
        // 72-byte one none.
        bytes += QByteArray(-bytes.size() & 3, '\0');
        EmfPlusBuilder b;
        b.object(5, 5, le32(1) + longs({2, 1, 0, 0x0026200A, 1}) + bytes);
        // DrawImagePoints: the image's corners to (0,0), (1000,0), (0,500).
        b.record(0x401B, 5,
                 longs({0xFFFFFFFF, 2}) + rectF(0, 0, 2, 1) + le32(3) + f32(0) + f32(0) + f32(1000) + f32(0) + f32(0)
                     + f32(500));
        // The three points put the image over the top half only, so 50, 75 below it stays white.
        QTest::newRow("PNG, placed by points")
            << b.build() << Probes{{{25, 25}, red}, {{75, 25}, blue}, {{50, 75}, white}};
    }
    {
        // A metafile image: a red square of an EMF, drawn into the right half.
        QByteArray nested = EmfBuilder().solidBrushNoPen(255, 0, 0).record(43, longs({0, 0, 1000, 1000})).build();
        EmfPlusBuilder b;
        // The nested file follows its byte size. It is drawn into the destination rectangle from
        // 500 to 1000 across, pixels 50 to 100.
        b.object(5, 5, le32(2) + le32(3) + le32(nested.size()) + nested);
        b.record(0x401A, 5, longs({0xFFFFFFFF, 2}) + rectF(0, 0, 1000, 1000) + rectF(500, 0, 500, 1000));
        QTest::newRow("metafile image") << b.build() << Probes{{{75, 50}, red}, {{25, 50}, white}};
    }
    {
        // EMF records draw only after EmfPlusGetDC.
        EmfPlusBuilder b;
        b.emf(39, longs({1, 0}) + rgb(255, 0, 0) + longs({0})).emf(37, longs({1}));
        // This rectangle comes before the GetDC record and must not be drawn, so 25, 25 stays
        // white.
        b.emf(43, longs({0, 0, 500, 500}));
        b.record(0x4004, 0, {});
        b.emf(39, longs({1, 0}) + rgb(0, 0, 255) + longs({0})).emf(37, longs({1}));
        b.emf(43, longs({500, 500, 1000, 1000}));
        QTest::newRow("EMF records after GetDC") << b.build() << Probes{{{25, 25}, white}, {{75, 75}, blue}};
    }
    // A dual file draws one of its halves, never both: its EMF+ records
    // where each is drawn here, else its EMF records.
    const auto dual = [&](const std::function<void(EmfPlusBuilder &)> &more) {
        // true builds the dual file: the blue square as an EMF+ record and the red square as EMF
        // records, one of which must show.
        EmfPlusBuilder b(true);
        b.record(0x400A, colour, blueArgb + le32(1) + rectF(500, 500, 500, 500));
        more(b);
        b.emf(39, longs({1, 0}) + rgb(255, 0, 0) + longs({0})).emf(37, longs({1}));
        b.emf(43, longs({0, 0, 500, 500}));
        return b.build();
    };
    // plusHalf has the EMF+ blue square at the bottom right and no EMF red square; emfHalf is the
    // reverse.
    const Probes plusHalf{{{75, 75}, blue}, {{25, 25}, white}}, emfHalf{{{25, 25}, red}, {{75, 75}, white}};
    QTest::newRow("dual file") << dual([](EmfPlusBuilder &) {}) << plusHalf;
    // Each of these rows adds one EMF+ record or object that is not drawn here, and that one is
    // enough to make the whole file play its EMF records.
    QTest::newRow("dual file, StrokeFillPath") << dual([](EmfPlusBuilder &b) { b.record(0x4037, 3, {}); }) << emfHalf;
    QTest::newRow("dual file, custom line cap") << dual([](EmfPlusBuilder &b) { b.object(4, 9, le32(0)); }) << emfHalf;
    QTest::newRow("dual file, text as glyph numbers")
        << dual([&](EmfPlusBuilder &b) { b.record(0x4036, colour, redArgb + le32(0) + le32(0) + le32(0)); }) << emfHalf;
    QTest::newRow("dual file, unknown record") << dual([](EmfPlusBuilder &b) { b.record(0x4100, 0, {}); }) << emfHalf;
}

void MetafileTest::drawsEmfPlus()
{
    QFETCH(QByteArray, data);
    QFETCH(Probes, probes);
    QString why;
    const auto metafile = parseMetafile(data, &why);
    QVERIFY2(metafile, qPrintable(why));
    PlayReport report;
    const QImage image = render(*metafile, &report);
    // notDrawn must stay empty even in the rows that fall back, so the EMF+ records set aside
    // there are not reported as not drawn.
    QVERIFY(report.notDrawn.empty());
    checkProbes(image, probes);
}

void MetafileTest::readsFaceNamesCutShort_data()
{
    QTest::addColumn<QByteArray>("face");
    QTest::addColumn<QString>("name");
    QTest::newRow("32 bytes") << QByteArray("Arial").leftJustified(32, '\0') << "Arial";
    QTest::newRow("8 bytes, as rtfjs__wmf_source.rtf") << QByteArray("Arial\0\0\0", 8) << "Arial";
    QTest::newRow("no NUL before the record ends") << QByteArray("Liberation Sans") << "Liberation Sans";
    QTest::newRow("none") << QByteArray() << "";
}

void MetafileTest::readsFaceNamesCutShort()
{
    QFETCH(QByteArray, face);
    QFETCH(QString, name);
    WmfBuilder wmf;
    wmf.window(1000, 1000);
    // Ten bytes of words and eight bytes come before the face. A 15-byte face makes 33 bytes,
    // padded to 34 because the record is built in whole words.
    QByteArray record = words({-80, 0, 0, 0, 400}) + QByteArray("\0\0\0\0\0\0\0\x22", 8) + face;
    if (record.size() % 2)
        record += '\0';
    wmf.record(0x02FB, record); // CREATEFONTINDIRECT
    wmf.select(0);
    wmf.record(0x0521, le16(1) + QByteArray("x\0", 2) + words({200, 100})); // TEXTOUT
    const auto metafile = parseMetafile(wmf.build(false));
    QVERIFY(metafile);
    QStringList faces;
    PlayOptions options;
    // The hook sees each face name the player resolves and returns it unchanged. The row expects
    // exactly one name, cut at its first NUL or at the record's end.
    options.fontFamily = [&faces](const QString &faceName, int) {
        faces << faceName;
        return faceName;
    };
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    // The image is never filled or probed; only the list the hook filled matters.
    drawMetafile(painter, *metafile, QRectF(0, 0, 100, 100), options);
    QCOMPARE(faces, QStringList{name});
}

// Where text lands: its ink must lie inside `within` (pixels of the
// 100-pixel render of a 1000-unit frame).
void MetafileTest::placesText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QRect>("within");
    QByteArray faceW;
    for (QChar c : QStringLiteral("Liberation Sans"))
        faceW += le16(c.unicode());
    // Padded to 64 bytes, the UTF-16 face holds up to 32 characters.
    faceW = faceW.leftJustified(64, '\0');
    // The world row's matrix 0, 1, -1, 0 with offset 600, 100 maps x, y to 600 - y, 100 + x under
    // EMF's transform. So the reference point 0, 0 lands at pixel 60, 10, and the glyphs, above a
    // baseline that runs down the page, lie to the right from 59 to 68.
    const auto text = [&](int escapement, quint32 align, const QByteArray &world, QPoint at) {
        EmfBuilder emf;
        if (!world.isEmpty())
            emf.record(35, world); // SETWORLDTRANSFORM
        // A height of -80 units is 8 pixels, and escapement is in tenths of a degree.
        emf.record(82, longs({1, -80, 0, escapement, 0, 400}) + QByteArray(8, '\0') + faceW);
        emf.record(37, longs({1}));
        emf.record(22, longs({align})); // SETTEXTALIGN
        // After the reference point come the character count, 4, and the string's offset, 76, then
        // four H's as UTF-16.
        emf.record(84, longs({0, 0, 999, 999, 1, 0, 0, at.x(), at.y(), 4, 76, 0, 0, 0, 0, 0, 0}) + le16('H') + le16('H')
                           + le16('H') + le16('H'));
        return emf.build();
    };
    // The text is anchored at 500, 500, pixel 50, 50. Left-top ink starts near there and runs
    // right and down. Right-baseline ink ends by pixel 50 and lies above it. Centre-bottom ink is
    // centred on x 50 above y 50.
    QTest::newRow("left, top") << text(0, 0, {}, {500, 500}) << QRect(49, 49, 30, 10);
    QTest::newRow("right, baseline") << text(0, 2 | 24, {}, {500, 500}) << QRect(20, 42, 31, 9);
    QTest::newRow("centre, bottom") << text(0, 6 | 8, {}, {500, 500}) << QRect(37, 40, 26, 11);
    // 900 tenths is 90 degrees, so the text runs up from 50, 50 and its glyphs lie to the left,
    // inside x 41 to 50 and y 20 to 50.
    QTest::newRow("escapement 90 degrees") << text(900, 24, {}, {500, 500}) << QRect(41, 20, 10, 31);
    // The world turned a quarter clockwise: the text runs down the page.
    QTest::newRow("world transform turned")
        << text(0, 24, f32(0) + f32(1) + f32(-1) + f32(0) + f32(600) + f32(100), {0, 0}) << QRect(59, 9, 10, 31);
}

void MetafileTest::placesText()
{
    QFETCH(QByteArray, data);
    QFETCH(QRect, within);
    const auto metafile = parseMetafile(data);
    QVERIFY(metafile);
    const QImage image = render(*metafile);
    QRect ink;
    // The ink is the bounding box of every pixel darker than mid grey, which QRect's |= grows one
    // pixel at a time.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(
        within.contains(ink),
        qPrintable(QStringLiteral("ink at %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
}

void MetafileTest::textIsTextInThePdf()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    // Without poppler-utils on the path, the test is skipped rather than failed.
    if (pdftotext.isEmpty() || pdfimages.isEmpty())
        QSKIP("pdftotext and pdfimages (poppler-utils) are not installed");
    const QByteArray face = QByteArray("Liberation Sans").leftJustified(32, '\0');
    WmfBuilder wmf;
    wmf.window(1000, 1000);
    wmf.record(0x02FB, words({-80, 0, 0, 0, 700}) + QByteArray("\0\0\0\0\0\0\0\x22", 8) + face); // CREATEFONTINDIRECT
    wmf.select(0);
    wmf.record(0x0209, rgb(0, 0, 128));                                          // SETTEXTCOLOR
    // The byte 0xE9 must come out as U+00E9, which the check for "Café WMF" in the PDF's text
    // requires.
    wmf.record(0x0521, le16(8) + QByteArray("Caf\xE9 WMF") + words({200, 100})); // TEXTOUT
    // EXTTEXTOUT with an advance for each character.
    wmf.record(0x0A32, words({400, 100, 6, 0}) + QByteArray("spaced") + words({44, 49, 44, 44, 44, 49}));
    const QString emfText = QStringLiteral("Gr\u00FC\u00DFe EMF \u2211");
    QByteArray utf16;
    for (QChar c : emfText)
        utf16 += le16(c.unicode());
    // The string's 11 characters make 22 bytes, so 2 zero bytes bring it to 24.
    utf16 += QByteArray(-utf16.size() & 3, '\0'); // records are whole 32-bit words
    QByteArray faceW;
    for (QChar c : QStringLiteral("Liberation Serif"))
        faceW += le16(c.unicode());
    faceW = faceW.leftJustified(64, '\0');
    EmfBuilder emf;
    emf.record(82, longs({1, -60, 0, 0, 0, 400}) + QByteArray(8, '\0') + faceW); // EXTCREATEFONTINDIRECTW
    emf.record(37, longs({1}));
    // The font is selected and aligned by its baseline before the texts that use it.
    emf.record(22, longs({24})); // SETTEXTALIGN TA_BASELINE
    // EXTTEXTOUTW: the string after the 76-byte fixed part.
    emf.record(84, longs({0, 0, 999, 999, 1, 0, 0, 100, 500, emfText.size(), 76, 0, 0, 0, 0, 0, 0}) + utf16);
    // POLYTEXTOUTW with one string, after the 80-byte fixed part.
    QByteArray polyText;
    for (QChar c : QStringLiteral("Poly text"))
        polyText += le16(c.unicode());
    polyText += QByteArray(-polyText.size() & 3, '\0');
    // The string has 9 characters at offset 80. "Poly text" is 18 bytes, padded to 20.
    emf.record(97, longs({0, 0, 999, 999, 1, 0, 0, 1, 100, 700, 9, 80, 0, 0, 0, 0, 0, 0}) + polyText);
    // Glyph numbers of the author's font: not shown, but counted.
    emf.record(84, longs({0, 0, 9, 9, 1, 0, 0, 10, 10, 1, 76, 0x10, 0, 0, 0, 0, 0}) + le32(0x41));

    // EMF+: a string in a layout box, and characters from a position on
    // (RealizedAdvance: each after the one before).
    const auto utf16Of = [](const QString &text) {
        QByteArray out;
        for (QChar c : text)
            out += le16(c.unicode());
        return out + QByteArray(-out.size() & 3, '\0');
    };
    EmfPlusBuilder plus;
    const QString family = QStringLiteral("Liberation Sans");
    // The flags 0x8006 below are the colour flag with object 6, this font.
    plus.object(6, 6, f32(40) + longs({0, 1, 0, family.size()}) + utf16Of(family)); // 40 pixels, bold
    const QString plusText = QStringLiteral("Plus string");
    plus.record(0x401C, 0x8006,
                longs({0xFF000000, 0xFFFFFFFF, plusText.size()}) + rectF(100, 100, 800, 100) + utf16Of(plusText));
    const QString driverText = QStringLiteral("Driver");
    QByteArray positions;
    // Each character is placed 30 units after the one before, on y 600.
    for (int i = 0; i < driverText.size(); ++i)
        positions += f32(100 + 30 * i) + f32(600);
    plus.record(0x4036, 0x8006, longs({0xFF000080, 5, 0, driverText.size()}) + utf16Of(driverText) + positions);
    // Glyph numbers: counted as not shown.
    plus.record(0x4036, 0x8006, longs({0xFF000080, 0, 0, 1}) + le16(36) + le16(0) + f32(100) + f32(800));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    {
        QPdfWriter writer(path);
        // At 72 dots an inch, painter units are points, so the three drawings fill the same
        // 400-point square at 20, 20 on one page.
        writer.setResolution(72);
        QPainter painter(&writer);
        // Each file must play cleanly. Only the EMF file and the EMF+ file, both of kind Emf, hold
        // one glyph-number text, and countTextNotShown must count what the PDF play counted.
        for (const QByteArray &data : {wmf.build(false), emf.build(), plus.build()}) {
            const auto metafile = parseMetafile(data);
            QVERIFY(metafile);
            const PlayReport report = drawMetafile(painter, *metafile, QRectF(20, 20, 400, 400));
            QCOMPARE(report.skipped, 0);
            QVERIFY(report.notDrawn.empty());
            QVERIFY(!report.stoppedEarly);
            QCOMPARE(report.textNotShown, metafile->kind == Metafile::Kind::Emf ? 1 : 0);
            QCOMPARE(countTextNotShown(*metafile).glyphNumbers, report.textNotShown);
        }
    }
    QProcess text;
    // The argument "-" sends the text to standard output.
    text.start(pdftotext, {path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(words.contains(QStringLiteral("Caf\u00E9 WMF")), qPrintable(words));
    QVERIFY2(words.contains(QStringLiteral("spaced")), qPrintable(words));
    QVERIFY2(words.contains(emfText), qPrintable(words));
    QVERIFY2(words.contains(QStringLiteral("Poly text")), qPrintable(words));
    QVERIFY2(words.contains(plusText), qPrintable(words));
    QVERIFY2(words.contains(driverText), qPrintable(words));
    // The note stays empty for no texts and starts with the count for two.
    QVERIFY(textNotShownNote(0).isEmpty());
    QVERIFY(textNotShownNote(2).startsWith(QStringLiteral("2 text(s)")));
    // Vector drawing: no picture in the PDF.
    QProcess images;
    images.start(pdfimages, {QStringLiteral("-list"), path});
    QVERIFY(images.waitForFinished(30000));
    // pdfimages -list prints two header lines and then one line per image. Trimmed, the two header
    // lines hold one line break, so any embedded image fails the count.
    QCOMPARE(QString::fromUtf8(images.readAllStandardOutput()).trimmed().count(QLatin1Char('\n')), 1);
}

// Fonts the font engine cannot draw as glyphs on a raster device: drawn as
// outlines at their size, or, where even that is absurd, left out and
// counted for the note.
void MetafileTest::drawsTextPastTheFontEngine_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("leftOut");
    const QByteArray face = QByteArray("Liberation Sans").leftJustified(32, '\0');
    const auto wmfText = [&](int height, int width) {
        WmfBuilder wmf;
        wmf.window(1000, 1000);
        // The rows pass the font's height and width: -300 by 2000, and -20 by 3000, the second
        // past QFont's stretch.
        wmf.record(0x02FB, words({height, width, 0, 0, 400}) + QByteArray(8, '\0') + face); // CREATEFONTINDIRECT
        wmf.select(0);
        wmf.record(0x0521, le16(4) + QByteArray("HHHH") + words({100, 0})); // TEXTOUT
        return wmf.build(true);
    };
    QTest::newRow("a font 300 high and 2,000 wide") << wmfText(-300, 2000) << 0;
    // Wider than QFont's stretch reaches: the rest by scaling the outlines.
    QTest::newRow("a font 20 high and 3,000 wide") << wmfText(-20, 3000) << 0;
    QByteArray faceW;
    for (QChar c : QStringLiteral("Liberation Sans"))
        faceW += le16(c.unicode());
    faceW = faceW.leftJustified(64, '\0');
    EmfBuilder emf;
    // An em of ten million units is the one text the row expects to be left out and counted.
    emf.record(82, longs({1, -10'000'000, 0, 0, 0, 400}) + QByteArray(8, '\0') + faceW); // EXTCREATEFONTINDIRECTW
    emf.record(37, longs({1}));
    emf.record(84, longs({0, 0, 999, 999, 1, 0, 0, 100, 500, 2, 76, 0, 0, 0, 0, 0, 0}) + le16('A') + le16('B'));
    QTest::newRow("an em of ten million units") << emf.build() << 1;
}

void MetafileTest::drawsTextPastTheFontEngine()
{
    QFETCH(QByteArray, data);
    QFETCH(int, leftOut);
    const auto metafile = parseMetafile(data);
    QVERIFY(metafile);
    // Counted as drawn at the drawing's own size, as the note counts them.
    const QImage image = render(*metafile);
    // The counts come from a play at the drawing's own size, not from the 100-pixel render above.
    QCOMPARE(countTextNotShown(*metafile).leftOut, leftOut);
    // The note is empty exactly when nothing is left out. Any record not drawn would also fill it,
    // so these files must have none.
    QCOMPARE(textNotShownNote(countTextNotShown(*metafile)).isEmpty(), leftOut == 0);
    // Only where nothing is left out must some pixel be darker than 200, proof that the outlines
    // were drawn.
    if (leftOut == 0) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 200;
        QVERIFY(ink);
    }
}

void MetafileTest::survivesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("stopsEarly");
    QTest::addColumn<int>("skipped");
    const QByteArray rect = words({400, 400, 100, 100});
    // A row that does not parse only needs a non-empty reason; stopsEarly and skipped are compared
    // only for rows that parse.
    QTest::newRow("empty") << QByteArray() << false << false << 0;
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1A\n0000000000000000000000", 30) << false << false << 0;
    QTest::newRow("WMF header cut short") << WmfBuilder().build(true).left(30) << false << false << 0;
    // A file with only EMF+ records that draw nothing parses, and plays with neither a stop nor a
    // skip.
    QTest::newRow("EMF+ only, nothing drawn")
        << EmfBuilder()
               .comment(le32(0x2B464D45) + le16(0x4001) + le16(0) + longs({28, 16, 0xDBC01002, 0, 96, 96}))
               .build()
        << true << false << 0;
    QTest::newRow("EMF+ dual whose EMF+ records draw nothing")
        << EmfBuilder()
               .comment(le32(0x2B464D45) + le16(0x4001) + le16(1) + longs({28, 16, 0xDBC01002, 1, 96, 96}))
               .solidBrushNoPen(255, 0, 0)
               .record(43, longs({0, 0, 500, 500}))
               .build()
        << true << false << 0;
    {
        QByteArray data = WmfBuilder().solidBrushNoPen(255, 0, 0).record(0x041B, rect).build(true);
        // chop(6) drops the built file's last 6 bytes. A record claiming 1000 words then follows,
        // with only its type after it, so the play stops early without a skip.
        data.chop(6);
        data += le32(1000) + le16(0x041B); // a record longer than what is left
        QTest::newRow("WMF record past the end") << data << true << true << 0;
    }
    QTest::newRow("WMF polygon count past its record")
        << WmfBuilder().record(0x0324, words({30000, 1, 1})).build(true) << true << false << 1;
    QTest::newRow("WMF text length past its record")
        << WmfBuilder().record(0x0521, words({5000, 1, 1})).build(true) << true << false << 1;
    // An object number past the table neither stops the play nor counts as a skip.
    QTest::newRow("WMF object out of range")
        << WmfBuilder().select(60000).record(0x01F0, words({60000})).build(true) << true << false << 0;
    {
        WmfBuilder b;
        // 70,000 of the same record overflow the object table, and the row expects the play to
        // stop early.
        for (int i = 0; i < 70000; ++i)
            b.record(0x02FC, words({0}) + rgb(1, 2, 3) + words({0}));
        QTest::newRow("WMF object table overflow") << b.build(true, 1000, 0) << true << true << 0;
    }
    {
        WmfBuilder b;
        // 2000 saves without a restore also end the play early.
        for (int i = 0; i < 2000; ++i)
            b.record(0x001E, {});
        QTest::newRow("WMF SaveDC without end") << b.build(true) << true << true << 0;
    }
    QTest::newRow("WMF extreme viewport") << WmfBuilder()
                                                 .solidBrushNoPen(255, 0, 0)
                                                 .record(0x020C, words({1, 1}))
                                                 .record(0x020E, words({32767, 32767}))
                                                 .record(0x041B, words({32767, 32767, -32768, -32768}))
                                                 .record(0x0418, words({32767, 32767, -32768, -32768}))
                                                 .build(true)
                                          << true << false << 0;
    QTest::newRow("EMF record size zero")
        << EmfBuilder().record(43, longs({0, 0, 10, 10})).build().replace(88 + 4, 4, le32(0)) << true << true << 0;
    QTest::newRow("EMF poly counts past the points")
        << EmfBuilder().record(8, longs({0, 0, 0, 0, 2, 3, 3, 1000}) + longs({0, 0, 1, 1, 2, 2})).build() << true
        << false << 1;
    // The offsets 80 and 120 with sizes 40 and 16 point past the record, which holds only its
    // fixed fields, so the record is skipped once.
    QTest::newRow("EMF bitmap outside its record")
        << EmfBuilder()
               .record(81, longs({0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 10, 10}))
               .build()
        << true << false << 1;
    // The info claims 100000 by 100000 pixels at 24 bits against 4 bytes of bits, yet the row
    // expects neither a skip nor a stop.
    QTest::newRow("EMF huge bitmap header")
        << EmfBuilder()
               .record(81, longs({0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 40, 120, 4, 0, 0x00CC0020, 10, 10})
                               + longs({40, 100000, 100000}) + words({1, 24}) + longs({0, 0, 0, 0, 0, 0}) + le32(0))
               .build()
        << true << false << 0;
    // A transform of all zeros and then one of 1e30 must still let the fill play without a stop or
    // a skip.
    QTest::newRow("EMF singular world transform")
        << EmfBuilder()
               .record(35, f32(0) + f32(0) + f32(0) + f32(0) + f32(1e30f) + f32(0))
               .record(36, f32(1e30f) + f32(0) + f32(0) + f32(1e30f) + f32(0) + f32(0) + le32(2))
               .solidBrushNoPen(255, 0, 0)
               .record(43, longs({0, 0, 10, 10}))
               .build()
        << true << false << 0;
    // In the EMF+ rows, damage shows in neither count. Only the Save chain below, which hits a
    // limit, sets stoppedEarly.
    QTest::newRow("EMF+ object id past the table")
        << EmfPlusBuilder().object(200, 1, le32(0) + le32(0xFFFF0000)).build() << true << false << 0;
    QTest::newRow("EMF+ point count past its record")
        << EmfPlusBuilder().record(0x400C, 0x8000, longs({0xFFFF0000, 1'000'000'000, 0, 0})).build() << true << false
        << 0;
    // The flags are 0x8500: the high bit with object 5 in the second byte.
    QTest::newRow("EMF+ continued object of a gigabyte")
        << EmfPlusBuilder().record(0x4008, 0x8000 | 5 << 8, le32(1 << 30) + le32(0xDBC01002) + le32(1)).build() << true
        << false << 0;
    // The field overwritten with 100000 is the one the row name calls the EMF+ record's size.
    QTest::newRow("EMF+ record larger than its comment") << EmfPlusBuilder()
                                                                .record(0x400A, 0x8000, longs({0xFFFF0000, 1}))
                                                                .build()
                                                                .replace(88 + 16 + 28 + 4, 4, le32(100000))
                                                         << true << false << 0;
    {
        EmfPlusBuilder b;
        for (int i = 0; i < 2000; ++i)
            b.record(0x4025, 0, le32(i)); // Save
        QTest::newRow("EMF+ Save without end") << b.build() << true << true << 0;
    }
    {
        // A region of 10,000 nested intersections.
        QByteArray nodes;
        // Ten thousand 32-bit ones follow the first field, which is 20001.
        for (int i = 0; i < 10000; ++i)
            nodes += le32(1);
        EmfPlusBuilder b;
        b.object(4, 4, le32(20001) + nodes);
        b.record(0x4013, 0x8004, le32(0xFFFF0000));
        QTest::newRow("EMF+ region nested deep") << b.build() << true << false << 0;
    }
    QTest::newRow("EMF poly text count past its record")
        << EmfBuilder().record(97, longs({0, 0, 9, 9, 1, 0, 0, 5000})).build() << true << false << 1;
}

void MetafileTest::survivesDamagedFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, parses);
    QFETCH(bool, stopsEarly);
    QFETCH(int, skipped);
    QString why;
    const auto metafile = parseMetafile(data, &why);
    // Parsing must succeed or fail as the row says, and on failure why must say something.
    QCOMPARE(bool(metafile), parses);
    if (!metafile) {
        QVERIFY(!why.isEmpty());
        return;
    }
    PlayReport report;
    render(*metafile, &report);
    QCOMPARE(report.stoppedEarly, stopsEarly);
    QCOMPARE(report.skipped, skipped);
}

// Records that are not drawn are counted by name, and the note says them.
void MetafileTest::saysRecordsNotDrawn_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("note");
    // Nothing here is counted: a comment, two mode settings and a left-to-right layout give an
    // empty note.
    QTest::newRow("EMF comments and state") << EmfBuilder()
                                                   .comment("just a comment")
                                                   .record(21, longs({4}))  // SETSTRETCHBLTMODE
                                                   .record(98, longs({1}))  // SETICMMODE
                                                   .record(115, longs({0})) // SETLAYOUT left to right
                                                   .build()
                                            << QString();
    // The note sorts by name. "EMR record 200" comes before "EMR_GRADIENTFILL" because a space
    // sorts before an underscore. The two MASKBLTs count as 2, and the total is 1 + 1 + 2 + 1 + 1
    // = 6.
    QTest::newRow("EMF gradient, mask, unknown, damaged")
        << EmfBuilder()
               .record(118, longs({0, 0, 9, 9, 0, 0, 0}))                     // GRADIENTFILL
               .record(78, QByteArray(100, '\0'))                             // MASKBLT
               .record(78, QByteArray(100, '\0'))                             // MASKBLT
               .record(200, longs({1}))                                       // no such record
               .record(8, longs({0, 0, 0, 0, 2, 3, 3, 1000}) + longs({0, 0})) // POLYPOLYGON past its points
               .record(115, longs({1}))                                       // SETLAYOUT right to left
               .build()
        << "6 record(s) of a drawing are not drawn: EMR record 200 (1), EMR_GRADIENTFILL (1), EMR_MASKBLT (2), "
           "EMR_POLYPOLYGON (1), EMR_SETLAYOUT (1).";
    // The ESCAPE that carries a comment is not counted. The record with no name is listed by its
    // number in hexadecimal.
    QTest::newRow("WMF flood fill, escape, unknown")
        << WmfBuilder()
               .record(0x0419, words({0, 0, 1, 1, 1})) // FLOODFILL
               .record(0x0626, words({15, 2, 0}))      // ESCAPE: a comment
               .record(0x0777, words({1}))             // no such record
               .record(0x0324, words({30000, 1, 1}))   // POLYGON past its record
               .build(true)
        << "3 record(s) of a drawing are not drawn: META record 0x0777 (1), META_FLOODFILL (1), META_POLYGON (1).";
    {
        // Metafile images in metafile images, five deep: the innermost is not drawn.
        QByteArray nested = EmfBuilder().solidBrushNoPen(255, 0, 0).record(43, longs({0, 0, 1000, 1000})).build();
        // Five wrappings around the red EMF: the player draws the outer four, and the innermost
        // DrawImage is reported once as nested too deep.
        for (int level = 0; level < 5; ++level) {
            EmfPlusBuilder b;
            b.object(5, 5, le32(2) + le32(3) + le32(nested.size()) + nested);
            b.record(0x401A, 5, longs({0xFFFFFFFF, 2}) + rectF(0, 0, 1000, 1000) + rectF(0, 0, 1000, 1000));
            nested = b.build();
        }
        QTest::newRow("EMF+ metafiles nested deep")
            << nested << "1 record(s) of a drawing are not drawn: EMF+ DrawImage (a metafile nested too deep) (1).";
    }
    // The record the player knows but does not draw is listed by its name; the one it does not
    // know, by its number.
    QTest::newRow("EMF+ record not supported, record unknown")
        << EmfPlusBuilder().record(0x4037, 3, {}).record(0x4100, 0, {}).build()
        << "2 record(s) of a drawing are not drawn: EMF+ StrokeFillPath (1), EMF+ record 0x4100 (1).";
}

void MetafileTest::saysRecordsNotDrawn()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, note);
    const auto metafile = parseMetafile(data);
    QVERIFY(metafile);
    // The whole note is compared, so its order, counts and punctuation must match exactly.
    QCOMPARE(textNotShownNote(countTextNotShown(*metafile)), note);
}

// Inputs the fuzz target found slow or failing, kept as they were found
// (testdata/fuzz_*): each must end cleanly, and soon (the test's timeout).
void MetafileTest::drawsFuzzFindings_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(QUILLARY_TESTDATA_DIR));
    // Every file named fuzz_* in the test data becomes a row named after it.
    for (const QString &name : dir.entryList({QStringLiteral("fuzz_*")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void MetafileTest::drawsFuzzFindings()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A file that does not parse passes too; only a crash, or a play that outlasts the test's
    // timeout, fails.
    if (const auto metafile = parseMetafile(file.readAll()))
        render(*metafile);
}

void MetafileTest::drawsTheCorpusMetafiles()
{
    QUILLARY_REQUIRE_CORPUS("rtf", dir);
    int played = 0;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.rtf")}, QDir::Files)) {
        QFile file(QDir(dir).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> metafiles = test::metafilesOfRtf(file.readAll());
        for (qsizetype i = 0; i < metafiles.size(); ++i) {
            const QString what = QStringLiteral("%1, picture %2").arg(name).arg(i);
            QString why;
            const auto metafile = parseMetafile(metafiles[i], &why);
            // Every metafile taken from each RTF file must parse, play at least one record and
            // reach its end.
            QVERIFY2(metafile, qPrintable(what + QStringLiteral(": ") + why));
            PlayReport report;
            render(*metafile, &report);
            QVERIFY2(report.records > 0 && !report.stoppedEarly, qPrintable(what));
            ++played;
        }
    }
    qInfo("%d metafiles drawn", played);
    // A corpus that yields no metafile fails, rather than passing with nothing played.
    QVERIFY(played > 0);
}

QUILLARY_TEST_MAIN(MetafileTest)
#include "metafile_test.moc"

#include "readers/common/testing/byte_writer.h"
#include "readers/picture/pict_reader.h"

#include "support/test_support.h"

#include <QImage>
#include <QPainter>

using namespace quillary;
using readers::picture::drawPict;
using readers::picture::parsePict;
using readers::picture::PictPicture;
using readers::testing::ByteWriter;
using Kind = PictPicture::Item::Kind;

namespace {

QByteArray be16(int value)
{
    QByteArray out;
    ByteWriter(out).u16be(quint16(value));
    return out;
}

QByteArray words(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out += be16(value);
    return out;
}

// A version 2 picture of a 100 x 50 frame with `opcodes` after its header.
QByteArray pict2(const QByteArray &opcodes, bool ended = true)
{
    return words({0, 0, 0, 50, 100, 0x0011, 0x02FF, 0x0C00}) + QByteArray(24, '\0') + opcodes
           + (ended ? be16(0x00FF) : QByteArray());
}

const QByteArray redRect = words({0x001A, 0xFFFF, 0, 0, 0x0031, 10, 20, 40, 80});

} // namespace

class PictReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsOpcodes_data();
    void readsOpcodes();
    void drawsIntoTarget();
};

void PictReaderTest::readsOpcodes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("isPict");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<bool>("jpeg");

    QTest::newRow("painted rectangle") << pict2(redRect) << true << 1 << 0 << false;
    QTest::newRow("behind a file's 512-byte header")
        << QByteArray(512, '\0') + pict2(redRect) << true << 1 << 0 << false;
    // A long comment, a clip region, then a line and two short lines from its end.
    QTest::newRow("comments, clip and lines")
        << pict2(words({0x00A1, 100,    4, 0xAAAA, 0xAAAA, 0x0001, 10,     0,      0,      50,
                        100,    0x0020, 0, 0,      10,     10,     0x0023, 0x0505, 0x0023, 0x0505}))
        << true << 3 << 0 << false;
    // A framed triangle, then the same polygon painted.
    QTest::newRow("polygon and same polygon")
        << pict2(words({0x0070, 22, 0, 0, 50, 100, 0, 0, 50, 50, 0, 100, 0x007C})) << true << 2 << 0 << false;
    QTest::newRow("text") << pict2(words({0x000D, 10, 0x0028, 20, 5}) + QByteArray("\x02Hi\0", 4) + words({0x0029})
                                   + QByteArray("\x0a\x01X\0", 4))
                          << true << 2 << 0 << false;
    QTest::newRow("QuickTime JPEG") << pict2(words({0x8200, 0, 10, 0x1234, 0x5678})
                                             + QByteArray("\xFF\xD8\xFF\xE0\xFF\xD9", 6) + words({}))
                                    << true << 0 << 0 << true;
    // A bitmap: what comes before it is kept, it and the rest are left out.
    QTest::newRow("bitmap opcode") << pict2(redRect + words({0x0098, 0x8010}) + redRect) << true << 1 << 1 << false;
    QTest::newRow("polygon past the end")
        << pict2(redRect + words({0x0070, 0x7FFF, 0, 0}), false) << true << 1 << 0 << false;
    QTest::newRow("QuickTime length past the end")
        << pict2(words({0x8200, 0xFFFF, 0xFFFF, 0xFFD8}), false) << true << 0 << 0 << false;
    // Version 1: one-byte opcodes, no alignment.
    QTest::newRow("version 1") << words({0, 0, 0, 50, 100}) + QByteArray("\x11\x01\x31", 3) + words({10, 20, 40, 80})
                                      + "\xFF"
                               << true << 1 << 0 << false;
    QTest::newRow("not a picture") << QByteArray("GIF89a not a picture at all") << false << 0 << 0 << false;
    QTest::newRow("empty frame") << words({0, 0, 0, 0, 0, 0x0011, 0x02FF, 0x00FF}) << false << 0 << 0 << false;
}

void PictReaderTest::readsOpcodes()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, isPict);
    QFETCH(int, items);
    QFETCH(int, leftOut);
    QFETCH(bool, jpeg);
    const auto picture = parsePict(data);
    QCOMPARE(picture.has_value(), isPict);
    if (!picture)
        return;
    QCOMPARE(picture->frame, QRectF(0, 0, 100, 50));
    QCOMPARE(int(picture->items.size()), items);
    QCOMPARE(picture->leftOut, leftOut);
    QCOMPARE(picture->jpeg.startsWith("\xFF\xD8\xFF"), jpeg);
}

// The items land where the frame maps onto the target: a red rectangle at
// (20..80, 10..40) of a 100 x 50 frame drawn at twice its size, and lines
// continuing from the pen's position.
void PictReaderTest::drawsIntoTarget()
{
    const auto picture = parsePict(pict2(redRect + words({0x0022, 45, 0, 0x0A00, 0x0023, 0x0A00})));
    QVERIFY(picture);
    QCOMPARE(picture->items.size(), size_t(3));
    QCOMPARE(picture->items[0].kind, Kind::Fill);
    QCOMPARE(picture->items[2].kind, Kind::Stroke);
    QCOMPARE(picture->items[2].path.elementAt(0), QPointF(10, 45));
    QCOMPARE(picture->items[2].path.elementAt(1), QPointF(20, 45));

    QImage image(220, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPict(painter, *picture, QRectF(10, 10, 200, 100));
    painter.end();
    QCOMPARE(image.pixel(110, 60), qRgb(255, 0, 0));    // the rectangle's middle
    QCOMPARE(image.pixel(40, 60), qRgb(255, 255, 255)); // left of it
    QCOMPARE(image.pixel(40, 100), qRgb(255, 0, 0));    // on the line at y 45, in the same colour
}

QUILLARY_TEST_MAIN(PictReaderTest)

#include "pict_reader_test.moc"

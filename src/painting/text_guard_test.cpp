#include "painting/text_guard.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <QtTest>

#include <cmath>
#include <limits>

using namespace quillary::painting;

namespace {

// A font whose em is `pixels` high on a 72 DPI image.
QFont sans(double pixels, int stretch = 100)
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(pixels);
    font.setStretch(stretch);
    return font;
}

QImage blankImage(int width = 400, int height = 200)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    return image;
}

// The bounding box of the image's dark pixels; empty when none.
QRect inkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TextGuardTest : public QObject
{
    Q_OBJECT
private slots:
    void choosesARoute_data()
    {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<int>("stretch");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<TextRoute>("route");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("body text") << 12.0 << 100 << QTransform() << TextRoute::Glyphs;
        QTest::newRow("a huge em (Qt draws it as a path)") << 20000.0 << 100 << QTransform() << TextRoute::Glyphs;
        QTest::newRow("stretched four times") << 63.0 << 400 << QTransform() << TextRoute::Glyphs;
        QTest::newRow("stretched six times") << 50.0 << 600 << QTransform() << TextRoute::Outlines;
        QTest::newRow("narrow stretch (tall em)") << 40.0 << 1 << QTransform() << TextRoute::Glyphs;
        QTest::newRow("flat but small") << 12.0 << 100 << QTransform::fromScale(2, 0.01) << TextRoute::Glyphs;
        QTest::newRow("flat and wide") << 12.0 << 100 << QTransform::fromScale(100, 0.01) << TextRoute::Outlines;
        QTest::newRow("flat and wide, turned upright")
            << 12.0 << 100 << QTransform::fromScale(100, 0.01) * QTransform().rotate(90) << TextRoute::Glyphs;
        QTest::newRow("tall and narrow turned flat")
            << 12.0 << 100 << QTransform::fromScale(0.01, 100) * QTransform().rotate(90) << TextRoute::Outlines;
        QTest::newRow("stretch and transform together")
            << 12.0 << 300 << QTransform::fromScale(2, 1) << TextRoute::Outlines;
        QTest::newRow("larger than the rasterizer's coordinates")
            << 12.0 << 100 << QTransform::fromScale(1e6, 1e6) << TextRoute::LeftOut;
        QTest::newRow("infinite") << 12.0 << 100 << QTransform::fromScale(inf, 1) << TextRoute::LeftOut;
    }
    void choosesARoute()
    {
        QFETCH(double, pixels);
        QFETCH(int, stretch);
        QFETCH(QTransform, transform);
        QFETCH(TextRoute, route);
        QImage image = blankImage(10, 10);
        QPainter painter(&image);
        painter.setTransform(transform);
        QCOMPARE(textRoute(painter, sans(pixels, stretch)), route);
    }

    // Each of these ended the process with SIGSEGV inside Qt's FreeType
    // engine when drawn straight onto a raster image; through the guard
    // each draws, as outlines.
    void drawsWhatTheFontEngineCannot_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<int>("stretch");
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("an em 1200 x 1 pixels")
            << QStringLiteral("WWW") << 12.0 << 100 << QTransform::fromScale(100, 1.0 / 12);
        QTest::newRow("a wide glyph stretched six times") << QStringLiteral("\uFDFD") << 50.0 << 600 << QTransform();
        QTest::newRow("a wide glyph stretched forty times") << QStringLiteral("\uFDFD") << 5.0 << 4000 << QTransform();
    }
    void drawsWhatTheFontEngineCannot()
    {
        QFETCH(QString, text);
        QFETCH(double, pixels);
        QFETCH(int, stretch);
        QFETCH(QTransform, transform);
        const QFont font = sans(pixels, stretch);
        for (int form = 0; form < 3; ++form) {
            QImage image = blankImage(2000, 100);
            QPainter painter(&image);
            painter.translate(5, 50);
            painter.setTransform(transform, true);
            painter.setFont(font);
            painter.setPen(Qt::black);
            QVERIFY(textRoute(painter, font) == TextRoute::Outlines);
            if (form == 0) {
                QVERIFY(drawText(painter, QPointF(0, 0), text));
            } else if (form == 1) {
                QVERIFY(drawText(painter, QRectF(0, -pixels, 1e5, 2 * pixels), Qt::AlignLeft | Qt::AlignTop, text));
            } else {
                QTextLayout layout(text, font, painter.device());
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                QVERIFY(drawLayout(painter, layout, QPointF(0, -pixels)));
            }
            painter.end();
            QVERIFY2(!inkBox(image).isEmpty(), qPrintable(QString::number(form)));
        }
    }

    // Outlines stand where the glyphs would, at their size and stretch.
    void drawsOutlinesAtTheTrueSize_data()
    {
        QTest::addColumn<int>("stretch");
        QTest::addColumn<double>("xScale");
        QTest::newRow("plain") << 100 << 1.0;
        QTest::newRow("stretched") << 250 << 1.0;
        QTest::newRow("widened by the caller") << 100 << 2.0;
    }
    void drawsOutlinesAtTheTrueSize()
    {
        QFETCH(int, stretch);
        QFETCH(double, xScale);
        const QFont font = sans(40, stretch);
        const QString text = QStringLiteral("HIH");
        QImage glyphs = blankImage();
        QImage outlines = blankImage();
        {
            QPainter painter(&glyphs);
            painter.translate(10, 100);
            painter.scale(xScale, 1);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(0, 0), text);
        }
        {
            QPainter painter(&outlines);
            painter.setPen(Qt::black);
            fillTextOutline(painter, QPointF(10, 100), text, font, xScale);
        }
        const QRect expected = inkBox(glyphs);
        const QRect actual = inkBox(outlines);
        QVERIFY(!expected.isEmpty());
        const int slack = 2 + int(std::ceil(xScale * stretch / 100));
        QVERIFY2(
            std::abs(expected.left() - actual.left()) <= slack && std::abs(expected.right() - actual.right()) <= slack
                && std::abs(expected.top() - actual.top()) <= 2 && std::abs(expected.bottom() - actual.bottom()) <= 2,
            qPrintable(QStringLiteral("glyphs %1,%2 %3x%4; outlines %5,%6 %7x%8")
                           .arg(expected.x())
                           .arg(expected.y())
                           .arg(expected.width())
                           .arg(expected.height())
                           .arg(actual.x())
                           .arg(actual.y())
                           .arg(actual.width())
                           .arg(actual.height())));
    }

    void keepsTextAsTextInAPdf()
    {
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.setTransform(QTransform::fromScale(100, 0.01));
        QCOMPARE(textRoute(painter, sans(12)), TextRoute::Glyphs);
        painter.setTransform(QTransform::fromScale(1e7, 1e7));
        QCOMPARE(textRoute(painter, sans(12)), TextRoute::LeftOut);
    }

    void leavesOutWhatCannotBeDrawn()
    {
        QImage image = blankImage();
        QPainter painter(&image);
        painter.scale(1e6, 1e6);
        painter.setFont(sans(12));
        QVERIFY(!drawText(painter, QPointF(0, 0), QStringLiteral("x")));
        QVERIFY(!drawText(painter, QRectF(0, 0, 1, 1), 0, QStringLiteral("x")));
        painter.end();
        QVERIFY(inkBox(image).isEmpty());
    }
};

QUILLARY_TEST_MAIN(TextGuardTest)
#include "text_guard_test.moc"

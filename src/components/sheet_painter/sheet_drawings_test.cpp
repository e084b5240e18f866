#include "components/sheet_painter/sheet_pages.h"
#include "model/testing/sheet_builder.h"
#include "support/test_support.h"
#include "support/text_recorder.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace quillary;
using model::DrawingKind;
using model::testing::SheetBuilder;

namespace {

// Paper of 400 x 650 points with 50-point margins: 300 x 550 to print on,
// 43 rows of 12.75 points a page.
const model::PageLayout kLayout{QSizeF(400, 650), QMarginsF(50, 50, 50, 50)};

model::DrawingObject object(DrawingKind kind, int fromRow, int toRow, int fromColumn = 0, int toColumn = 2)
{
    model::DrawingObject o;
    o.kind = kind;
    o.anchor.from = {fromColumn, fromRow, 0, 0};
    o.anchor.to = {toColumn, toRow, 0, 0};
    return o;
}

std::vector<model::Page> pagesOf(std::vector<model::DrawingObject> objects)
{
    SheetBuilder builder(1, 1);
    builder.text(0, 0, QStringLiteral("first"));
    model::Sheet sheet = builder.build();
    sheet.drawing.objects = std::move(objects);
    return components::layOutSheetPages(model::SheetView::build(std::move(sheet)), kLayout);
}

QStringList wordsOf(const std::vector<model::Page> &pages)
{
    QStringList words;
    for (const model::Page &page : pages) {
        testing::TextRecorder device;
        QPainter painter(&device);
        page.paint(painter);
        painter.end();
        for (const QString &text : device.texts())
            words += text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return words;
}

std::shared_ptr<const model::Picture> jpeg()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    auto picture = std::make_shared<model::Picture>();
    picture->image = image;
    picture->encoding = model::Picture::Encoding::Jpeg;
    picture->encoded = buffer.data();
    picture->encodedSize = image.size();
    picture->jpegComponents = 3;
    picture->sizePoints = QSizeF(30, 22.5);
    return picture;
}

} // namespace

class SheetDrawingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Objects below the cells in use print on the pages they lie on;
    // objects hidden or kept off paper add no page.
    void printedAreaTakesInObjects_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<int>("pages");
        QTest::newRow("printed") << false << true << 2;
        QTest::newRow("not printed") << false << false << 1;
        QTest::newRow("hidden") << true << true << 1;
    }
    void printedAreaTakesInObjects()
    {
        QFETCH(bool, hidden);
        QFETCH(bool, printed);
        QFETCH(int, pages);
        model::DrawingObject far = object(DrawingKind::Rectangle, 100, 102);
        far.hidden = hidden;
        far.printed = printed;
        QCOMPARE(int(pagesOf({far}).size()), pages);
    }

    // A text box that a page break cuts gives each of its lines as text
    // once: on the page that holds the line's middle.
    void textCutByAPageBreakIsTextOnce()
    {
        model::DrawingObject box = object(DrawingKind::TextBox, 38, 48);
        model::ShapeText text;
        const QStringList words{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
        text.text = words.join(QLatin1Char('\n'));
        text.font = std::make_shared<const model::Font>();
        box.text = text;
        const std::vector<model::Page> pages = pagesOf({box});
        QCOMPARE(int(pages.size()), 2);
        QStringList found = wordsOf(pages);
        found.removeAll(QStringLiteral("first"));
        found.sort();
        QStringList expected = words;
        expected.sort();
        QCOMPARE(found, expected);
    }

    // A JPEG whole on a page goes with the page's pictures (its bytes as
    // they are); one that a page break cuts is painted on both pages.
    void placesWholeJpegsAsTheyAre_data()
    {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("placed");
        QTest::newRow("whole") << 2 << 5 << 1;
        QTest::newRow("cut") << 40 << 46 << 0;
    }
    void placesWholeJpegsAsTheyAre()
    {
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        QFETCH(int, placed);
        model::DrawingObject picture = object(DrawingKind::Picture, fromRow, toRow);
        picture.picture = jpeg();
        picture.line.shown = false;
        const std::vector<model::Page> pages = pagesOf({picture});
        int count = 0;
        for (const model::Page &page : pages) {
            for (const model::PlacedPicture &p : page.pictures) {
                ++count;
                // Two columns of 48 points, three rows of 12.75, from the printable corner.
                QCOMPARE(p.rect, QRectF(50, 50 + 2 * 12.75, 96, 3 * 12.75));
            }
        }
        QCOMPARE(count, placed);
    }

    // Notes print after the sheet where its page setup asks, never by
    // default: each note's cell and text, in cell order, over as many pages
    // as they take, shown and hidden notes alike.
    void printsNotesAtTheEnd_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<int>("maxPages");
        QTest::newRow("not asked") << 2 << false << 1 << 1;
        QTest::newRow("no notes") << 0 << true << 1 << 1;
        QTest::newRow("two") << 2 << true << 2 << 2;
        QTest::newRow("eighty: several pages") << 80 << true << 4 << 10;
    }
    void printsNotesAtTheEnd()
    {
        QFETCH(int, notes);
        QFETCH(bool, atEnd);
        QFETCH(int, minPages);
        QFETCH(int, maxPages);
        SheetBuilder builder(1, 1);
        builder.text(0, 0, QStringLiteral("first"));
        model::Sheet sheet = builder.build();
        if (atEnd)
            sheet.pageSetup.notes = model::NotesPrint::AtEnd;
        QStringList expected;
        // Read last cell first: printed in cell order all the same.
        for (int i = notes - 1; i >= 0; --i) {
            model::DrawingObject note = object(DrawingKind::Note, i, i + 3, 2, 4);
            note.noteRow = i;
            note.noteColumn = i % 2 ? 27 : 1;
            note.hidden = i % 2;
            note.printed = false; // as read where notes print at the end
            model::ShapeText text;
            text.text = QStringLiteral("Author:\nnote %1").arg(i);
            text.font = std::make_shared<const model::Font>();
            note.text = text;
            sheet.drawing.objects.push_back(note);
        }
        for (int i = 0; i < notes; ++i)
            expected << QStringLiteral("Cell: %1%2").arg(i % 2 ? "AB" : "B").arg(i + 1)
                     << "Note: Author:" << QStringLiteral("note %1").arg(i);
        const std::vector<model::Page> pages =
            components::layOutSheetPages(model::SheetView::build(std::move(sheet)), kLayout);
        QVERIFY2(int(pages.size()) >= minPages && int(pages.size()) <= maxPages,
                 qPrintable(QString::number(pages.size())));
        QStringList printed;
        for (size_t i = 1; i < pages.size(); ++i) {
            QCOMPARE(pages[i].layout.paperSize, kLayout.paperSize);
            testing::TextRecorder device;
            QPainter painter(&device);
            pages[i].paint(painter);
            painter.end();
            printed += device.texts();
        }
        QCOMPARE(printed, atEnd ? expected : QStringList());
    }
};

QUILLARY_TEST_MAIN(SheetDrawingsTest)
#include "sheet_drawings_test.moc"

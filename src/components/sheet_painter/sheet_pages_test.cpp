#include "components/sheet_painter/column_fit.h"
#include "components/sheet_painter/sheet_pages.h"
#include "components/sheet_painter/text_width_meter.h"
#include "model/error.h"
#include "model/testing/damaged_sheets.h"
#include "model/testing/sheet_builder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>

#include <limits>
#include <random>

using namespace quillary;
using model::Page;
using model::PageLayout;
using model::testing::SheetBuilder;

namespace {

// A 72-DPI device that keeps the texts drawn on it, where they start (in
// device units), and the colours of the rectangles filled.
class RecordingDevice : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QPointF at;  // the baseline's start
        QPointF end; // and end
        QFont font;
    };

    explicit RecordingDevice(QSizeF size) : m_size(size.toSize()) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Text> &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 720;
        case PdmHeightMM: return m_size.height() * 254 / 720;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            texts.append(
                {item.text(), m_transform.map(at), m_transform.map(at + QPointF(item.width(), 0)), item.font()});
        }
        Type type() const override { return QPaintEngine::User; }

        QList<Text> texts;

    private:
        QTransform m_transform;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// Paper of 400 x 650 points with 50-point margins: 300 x 550 to print on.
const model::PageLayout kLayout{QSizeF(400, 650), QMarginsF(50, 50, 50, 50)};

QList<RecordingDevice::Text> textsOf(const model::Page &page)
{
    RecordingDevice device(page.layout.paperSize);
    QPainter painter(&device);
    page.paint(painter);
    painter.end();
    return device.texts();
}

QStringList wordsOf(const model::Page &page)
{
    QStringList words;
    for (const RecordingDevice::Text &text : textsOf(page))
        words.append(text.text);
    return words;
}

QString withoutSpaces(QString text)
{
    text.removeIf([](QChar ch) { return ch.isSpace(); });
    return text;
}

// Rows of 20 points and columns of 100 points, each cell holding "r,c".
model::Sheet numberedSheet(int rows, int columns)
{
    SheetBuilder builder(rows, columns);
    for (int r = 0; r < rows; ++r) {
        builder.rowHeight(r, 400);
        for (int c = 0; c < columns; ++c)
            builder.text(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
    }
    for (int c = 0; c < columns; ++c)
        builder.columnWidth(c, 2000);
    return builder.build();
}

int errorNumberOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const model::Error &error) {
        return error.number();
    }
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(quillary::model::Sheet)

class SheetPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void paginatesDownThenAcross();
    void skipsHiddenRowsAndColumns();
    void givesOversizedColumnsAPageEach();
    void emptySheetGivesOneEmptyPage();
    void refusesAbsurdPageCounts();
    void leavesOutBlankPages();
    void runsTextIntoEmptyNeighbours();
    void showsMergedBlocksOnce();
    void keepsHiddenTextOnThePaper_data();
    void keepsHiddenTextOnThePaper();
    void keepsRunFontsWhereAPageEdgeCuts();
    void scalesHeaderFontsWithTheSheet();
    void paintsFillsAndEveryFormat();
    void survivesDamagedModels_data();
    void survivesDamagedModels();
    void fitsColumnsFromColumnOne();
};

void SheetPagesTest::paginatesDownThenAcross()
{
    // 3 columns of 100 points fit 300 points; 27 rows of 20 points fit 550.
    const auto view = model::SheetView::build(numberedSheet(60, 7));
    const std::vector<model::Page> pages = components::layOutSheetPages(view, kLayout);
    QCOMPARE(pages.size(), size_t(9)); // 3 row bands x 3 column bands
    QStringList all;
    for (const model::Page &page : pages)
        all += wordsOf(page);
    QCOMPARE(all.size(), 60 * 7);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 60 * 7);

    const QStringList first = wordsOf(pages[0]);
    QVERIFY(first.contains(QStringLiteral("0,0")) && first.contains(QStringLiteral("26,2")));
    QVERIFY(!first.contains(QStringLiteral("27,0")) && !first.contains(QStringLiteral("0,3")));
    QVERIFY(wordsOf(pages[1]).contains(QStringLiteral("27,0"))); // down first
    QVERIFY(wordsOf(pages[2]).contains(QStringLiteral("59,2")));
    QVERIFY(wordsOf(pages[3]).contains(QStringLiteral("0,3"))); // then across
    QVERIFY(wordsOf(pages[8]).contains(QStringLiteral("59,6")));

    // Each page starts its cells at the printable area's corner.
    RecordingDevice device(kLayout.paperSize);
    QPainter painter(&device);
    pages[4].paint(painter);
    painter.end();
    for (const RecordingDevice::Text &text : device.texts()) {
        if (text.text == QStringLiteral("27,3")) {
            QVERIFY(text.at.x() > 50 && text.at.x() < 56);
            QVERIFY(text.at.y() > 50 && text.at.y() < 70);
        }
    }
}

void SheetPagesTest::skipsHiddenRowsAndColumns()
{
    SheetBuilder builder(4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            builder.text(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
    }
    builder.hideRow(1).hideColumn(2).rowHeight(3, 0).columnWidth(0, 0);
    const auto view = model::SheetView::build(builder.build());
    const auto pages = components::layOutSheetPages(view, kLayout);
    QCOMPARE(pages.size(), size_t(1));
    QStringList words = wordsOf(pages[0]);
    words.sort();
    QCOMPARE(words,
             (QStringList{QStringLiteral("0,1"), QStringLiteral("0,3"), QStringLiteral("2,1"), QStringLiteral("2,3")}));
}

void SheetPagesTest::givesOversizedColumnsAPageEach()
{
    SheetBuilder builder(2, 3);
    builder.text(0, 0, QStringLiteral("a")).text(0, 1, QStringLiteral("b")).text(0, 2, QStringLiteral("c"));
    builder.columnWidth(1, 20000).rowHeight(1, 8190); // 1000 points wide; a 409.5-point row
    const auto view = model::SheetView::build(builder.build());
    const auto pages = components::layOutSheetPages(view, {QSizeF(400, 400), QMarginsF(50, 50, 50, 50)});
    QCOMPARE(pages.size(), size_t(3)); // 3 column bands x 2 row bands, less the blank ones
    QCOMPARE(wordsOf(pages[0]), QStringList{QStringLiteral("a")});
    QCOMPARE(wordsOf(pages[1]), QStringList{QStringLiteral("b")});
    QCOMPARE(wordsOf(pages[2]), QStringList{QStringLiteral("c")});
}

void SheetPagesTest::emptySheetGivesOneEmptyPage()
{
    for (const auto &[rows, columns] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{3, 3}}) {
        const auto view = model::SheetView::build(SheetBuilder(rows, columns).build());
        const auto pages = components::layOutSheetPages(view, kLayout);
        QCOMPARE(pages.size(), size_t(1));
        QVERIFY(wordsOf(pages[0]).isEmpty());
        QCOMPARE(pages[0].layout.paperSize, kLayout.paperSize);
    }
}

void SheetPagesTest::refusesAbsurdPageCounts()
{
    SheetBuilder builder(300, 200);
    for (int c = 0; c < 200; ++c)
        builder.columnWidth(c, 30000);
    for (int r = 0; r < 300; ++r) {
        builder.rowHeight(r, 8190);
        for (int c = 0; c < 200; ++c)
            builder.number(r, c, c);
    }
    const auto view = model::SheetView::build(builder.build()); // 60,000 pages of one cell each
    QCOMPARE(errorNumberOf([&] { components::layOutSheetPages(view, kLayout); }), 6);
    QCOMPARE(errorNumberOf([&] {
                 components::layOutSheetPages(view, {QSizeF(100, 100), QMarginsF(50, 0, 50, 0)});
             }),
             5);
}

void SheetPagesTest::leavesOutBlankPages()
{
    // 120 rows of 12.75 points make 3 bands of rows (43 a page); 60 columns
    // of 48 points make 10 bands of columns (6 a page). Content: two far
    // corners, a filled cell, a bordered cell, and a text in column 17 (the
    // last of column band 2) that runs over into column band 3.
    SheetBuilder builder(120, 60);
    model::CellFormat filled = builder.defaultFormat();
    filled.fill = 0x00FF00;
    model::CellFormat bordered = builder.defaultFormat();
    bordered.bottom = {model::BorderLine::Thin, 0};
    const QString runningText(12, u'W');
    builder.text(0, 0, QStringLiteral("top left")).text(119, 59, QStringLiteral("bottom right"));
    builder.blank(60, 0, builder.addFormat(filled)).blank(119, 0, builder.addFormat(bordered));
    builder.text(0, 17, runningText);
    builder.sheet().columnLimit = 60; // "bottom right" prints no further
    const auto view = model::SheetView::build(builder.build());
    const auto pages = components::layOutSheetPages(view, kLayout);
    // Bands (column, row): (0,0) (0,1) (0,2) (2,0) (3,0) (9,2).
    QCOMPARE(pages.size(), size_t(6));
    QCOMPARE(wordsOf(pages[0]), QStringList{QStringLiteral("top left")});
    QVERIFY(wordsOf(pages[1]).isEmpty()); // only a fill
    // The running text in two pieces, one either side of the page's edge.
    QCOMPARE(wordsOf(pages[3]).size(), 1);
    QCOMPARE(wordsOf(pages[4]).size(), 1);
    QCOMPARE(wordsOf(pages[3]).front() + wordsOf(pages[4]).front(), runningText);
    QCOMPARE(wordsOf(pages[5]), QStringList{QStringLiteral("bottom right")});
}

void SheetPagesTest::runsTextIntoEmptyNeighbours()
{
    // Row 0: a long text with empty cells to its right (it runs over them,
    // and onto the next page); row 1: the same text stopped by a value.
    const QString longText(60, u'x');
    SheetBuilder builder(2, 6);
    builder.text(0, 2, longText).text(1, 2, longText).number(1, 3, 7);
    builder.sheet().columnLimit = 6; // the format's last column stops row 0's text
    const auto view = model::SheetView::build(builder.build());
    // 48-point columns: 6 per 300 points would fit, so make the paper hold 3.
    const auto pages = components::layOutSheetPages(view, {QSizeF(250, 400), QMarginsF(50, 50, 50, 50)});
    QCOMPARE(pages.size(), size_t(2));
    // Row 1's text, stopped by the value beside it, is whole on its page
    // (cut short to the eye, whole in the text); row 0's goes on over the
    // next page, each character on one of the two.
    const QString first = wordsOf(pages[0]).join(QString());
    const QString second = wordsOf(pages[1]).join(QString());
    QVERIFY2(first.size() > longText.size() && first.endsWith(longText), qPrintable(first));
    QVERIFY2(second.size() > 1 && second.endsWith(u'7'), qPrintable(second));
    QCOMPARE(first.chopped(longText.size()) + second.chopped(1), longText);
}

void SheetPagesTest::showsMergedBlocksOnce()
{
    SheetBuilder builder(40, 4);
    builder.text(0, 0, QStringLiteral("block")).merge(0, 0, 1, 2);
    builder.text(0, 1, QStringLiteral("hidden by the block"));
    builder.text(10, 3, QStringLiteral("tall")).merge(10, 3, 25, 3); // across two row bands
    for (int r = 0; r < 40; ++r)
        builder.rowHeight(r, 600); // 30 points: 18 rows a page
    const auto view = model::SheetView::build(builder.build());
    const auto pages = components::layOutSheetPages(view, kLayout);
    QCOMPARE(pages.size(), size_t(2)); // the third band of rows is blank
    // The tall block's text, at its foot, prints once: on the second page.
    QCOMPARE(wordsOf(pages[0]), QStringList{QStringLiteral("block")});
    QCOMPARE(wordsOf(pages[1]), QStringList{QStringLiteral("tall")});
}

void SheetPagesTest::keepsHiddenTextOnThePaper_data()
{
    QTest::addColumn<model::Sheet>("sheet");
    QTest::addColumn<int>("pageCount");
    // Some 1,600 points of text on paper that prints 300 points across.
    const QString text = QStringLiteral("each word of it is kept on the paper ").repeated(12) + QStringLiteral("end");
    // Printed whole, the sheet takes in the columns the text runs over,
    // 48 points each, six to a page, up to the format's last column.
    SheetBuilder last(1, 2);
    last.text(0, 0, text);
    QTest::newRow("past the last column") << last.build() << 7;
    last.sheet().columnLimit = 8;
    QTest::newRow("past the format's last column") << last.build() << 2;
    last.sheet().pageSetup.printArea = {{.firstRow = 0, .lastRow = 0, .firstColumn = 0, .lastColumn = 1}};
    QTest::newRow("past the print area") << last.build() << 1;

    SheetBuilder centred(1, 1);
    model::CellFormat centre = centred.defaultFormat();
    centre.horizontal = model::HorizontalAlignment::Centre;
    centred.text(0, 0, text, centred.addFormat(centre));
    QTest::newRow("centred, off both sides") << centred.build() << 1;

    SheetBuilder right(1, 3);
    model::CellFormat toRight = right.defaultFormat();
    toRight.horizontal = model::HorizontalAlignment::Right;
    right.text(0, 2, text, right.addFormat(toRight));
    QTest::newRow("right-aligned, off the left") << right.build() << 1;

    // Wrapped in 100 points: about 70 lines below a 13-point row.
    SheetBuilder wrapped(1, 1);
    model::CellFormat wrap = wrapped.defaultFormat();
    wrap.wrap = true;
    wrapped.columnWidth(0, 2000).text(0, 0, text.repeated(2), wrapped.addFormat(wrap));
    QTest::newRow("wrapped below the paper") << wrapped.build() << 1;

    // On the second page down: the hidden lines stay on that page's paper.
    SheetBuilder pages(60, 1);
    pages.columnWidth(0, 2000).text(0, 0, QStringLiteral("first")).text(40, 0, text, pages.addFormat(wrap));
    for (int r = 0; r < 60; ++r)
        pages.rowHeight(r, 400);
    QTest::newRow("wrapped below the paper, second page") << pages.build() << 2;
}

// Characters hidden beyond their cells and off the paper are drawn on the
// paper, where a PDF's text keeps them: each once, in order.
void SheetPagesTest::keepsHiddenTextOnThePaper()
{
    QFETCH(model::Sheet, sheet);
    QFETCH(int, pageCount);
    QString wanted;
    for (const auto &row : sheet.rows) {
        for (const model::Cell &cell : row)
            wanted += cell.text;
    }
    const auto view = model::SheetView::build(std::move(sheet));
    const auto pages = components::layOutSheetPages(view, kLayout);
    QCOMPARE(int(pages.size()), pageCount);
    QString drawn;
    const QRectF paper(QPointF(0, 0), kLayout.paperSize);
    for (const model::Page &page : pages) {
        for (const RecordingDevice::Text &text : textsOf(page)) {
            drawn += text.text;
            QVERIFY2(paper.contains(text.at) && paper.contains(text.end),
                     qPrintable(QStringLiteral("%1 at %2,%3 to %4,%5")
                                    .arg(text.text)
                                    .arg(text.at.x())
                                    .arg(text.at.y())
                                    .arg(text.end.x())
                                    .arg(text.end.y())));
        }
    }
    QCOMPARE(withoutSpaces(drawn), withoutSpaces(wanted));
}

// A text that a page's edge cuts keeps its runs' fonts on both pages.
void SheetPagesTest::keepsRunFontsWhereAPageEdgeCuts()
{
    const QString plain(30, u'a');
    const QString strong(30, u'B');
    SheetBuilder builder(1, 6);
    model::Font bold = builder.defaultFormat().font;
    bold.bold = true;
    builder.sheet().richTexts.push_back({{int(plain.size()), bold}});
    builder.text(0, 0, plain + strong);
    builder.sheet().rows[0].back().runs = 1;
    const auto view = model::SheetView::build(builder.build());
    // Three 48-point columns to a page: the text crosses onto the second.
    const auto pages = components::layOutSheetPages(view, {QSizeF(250, 400), QMarginsF(50, 50, 50, 50)});
    QVERIFY(pages.size() >= 2);
    QString drawn;
    for (const model::Page &page : pages) {
        for (const RecordingDevice::Text &text : textsOf(page)) {
            drawn += text.text;
            const bool strongText = text.text.contains(u'B');
            QVERIFY2(!(strongText && text.text.contains(u'a')), qPrintable(text.text));
            QCOMPARE(text.font.bold(), strongText);
        }
    }
    QCOMPARE(drawn, plain + strong);
}

void SheetPagesTest::scalesHeaderFontsWithTheSheet()
{
    SheetBuilder builder(1, 1);
    builder.text(0, 0, QStringLiteral("cell"));
    builder.sheet().pageSetup.header = QStringLiteral("&CHeading&R&12Twelve");
    builder.sheet().pageSetup.scalePercent = 50;
    const double size = builder.sheet().defaultFont.sizePoints;
    const auto view = model::SheetView::build(builder.build());
    const auto pages = components::layOutSheetPages(view, kLayout);
    QCOMPARE(pages.size(), size_t(1));
    QHash<QString, double> sizes;
    for (const RecordingDevice::Text &text : textsOf(pages[0]))
        sizes.insert(text.text, text.font.pointSizeF());
    QCOMPARE(sizes.value(QStringLiteral("Heading")), size / 2);
    QCOMPARE(sizes.value(QStringLiteral("Twelve")), 6.0);
}

void SheetPagesTest::paintsFillsAndEveryFormat()
{
    SheetBuilder builder(20, 6);
    model::CellFormat red = builder.defaultFormat();
    red.fill = 0xFF0000;
    model::CellFormat black = builder.defaultFormat();
    black.fill = 0x000000;
    const quint32 redIndex = builder.addFormat(red);
    const quint32 blackIndex = builder.addFormat(black);
    builder.blank(0, 0, redIndex).blank(0, 1, blackIndex);
    // One cell for each border kind, alignment, rotation, script and size.
    int row = 1;
    for (int line = 0; line <= int(model::BorderLine::SlantedDashDot); ++line, ++row) {
        model::CellFormat format = builder.defaultFormat();
        format.left = format.right = format.top = format.bottom = {model::BorderLine(line), 0x3366CC};
        format.horizontal = model::HorizontalAlignment(line % 8);
        format.vertical = model::VerticalAlignment(line % 5);
        format.wrap = line % 3 == 0;
        format.indent = line;
        format.rotation = QList<int>{0, 45, 90, 135, 180, 255, 7}[line % 7];
        format.font.script = model::Script(line % 3);
        format.font.sizePoints = line * 3;
        format.font.strikeOut = true;
        format.font.underline = model::UnderlineStyle(line % 5);
        builder.text(row, line % 6, QStringLiteral("text %1 wraps and runs on").arg(line), builder.addFormat(format));
    }
    builder.merge(16, 0, 18, 5).text(16, 0, QStringLiteral("merged"), redIndex);
    const auto view = model::SheetView::build(builder.build());
    const auto pages = components::layOutSheetPages(view, kLayout);
    QCOMPARE(pages.size(), size_t(1));

    QImage image(kLayout.paperSize.toSize(), QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835); // 72 DPI: points are pixels
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        pages[0].paint(painter);
    }
    // Cell (0,0) spans points 50..98 across, 50..62.75 down.
    QCOMPARE(image.pixelColor(74, 56), QColor(Qt::red));
    QCOMPARE(image.pixelColor(122, 56), QColor(Qt::black));
    QCOMPARE(image.pixelColor(200, 56), QColor(Qt::white));

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(72);
        QPainter painter(&writer);
        pages[0].paint(painter);
    }
    QVERIFY(pdf.data().startsWith("%PDF"));
    QVERIFY(wordsOf(pages[0]).contains(QStringLiteral("merged")));
}

void SheetPagesTest::survivesDamagedModels_data()
{
    QTest::addColumn<model::Sheet>("sheet");
    for (auto &[name, sheet] : model::testing::damagedSheets())
        QTest::newRow(name) << sheet;
}

void SheetPagesTest::survivesDamagedModels()
{
    QFETCH(model::Sheet, sheet);
    const std::shared_ptr<model::SheetView> view = model::SheetView::build(sheet);
    components::TextWidthMeter meter;
    for (int c = 0; c < std::min(view->columnCount(), 50); ++c)
        view->setColumnWidthTwips(c, components::fittedColumnWidthTwips(*view, c, meter));
    std::vector<model::Page> pages;
    try {
        pages = components::layOutSheetPages(view, kLayout);
    } catch (const model::Error &error) {
        QCOMPARE(error.number(), 6); // too many pages is the only way to fail
        return;
    }
    QImage image(kLayout.paperSize.toSize(), QImage::Format_ARGB32);
    QPainter painter(&image);
    for (size_t i = 0; i < std::min(pages.size(), size_t(5)); ++i)
        pages[i].paint(painter);
}

// As "Open Excel File": every column but the first widens to its text,
// none narrows.
void SheetPagesTest::fitsColumnsFromColumnOne()
{
    SheetBuilder builder(2, 4);
    for (int c = 0; c < 3; ++c)
        builder.text(0, c, QString(40, u'W')).columnWidth(c, 900);
    builder.text(1, 3, QStringLiteral("x")).columnWidth(3, 3000);
    const std::shared_ptr<model::SheetView> view = model::SheetView::build(builder.build());
    components::fitColumnsToTexts(*view);
    QCOMPARE(view->columnWidthTwips(0), 900);
    QVERIFY(view->columnWidthTwips(1) > 900);
    QCOMPARE(view->columnWidthTwips(2), view->columnWidthTwips(1));
    QCOMPARE(view->columnWidthTwips(3), 3000);
}

QUILLARY_TEST_MAIN(SheetPagesTest)
#include "sheet_pages_test.moc"

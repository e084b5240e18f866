#include "components/preview/document_preview.h"

#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollBar>

#include <memory>
#include <vector>

using namespace quillary;
using components::DocumentPreview;
using components::DocumentRenderer;
using model::Page;

namespace {

// Something that can capture itself as `count` Letter pages whose paint
// closures count their calls and note the painter's device resolution.
struct CountingPages : components::Capturable
{
    int count = 0;
    std::shared_ptr<std::vector<int>> calls = std::make_shared<std::vector<int>>();
    std::shared_ptr<int> dpi = std::make_shared<int>(0);

    std::vector<model::Page> capturePages(const model::PageLayout &layout) const override
    {
        calls->assign(size_t(count), 0);
        std::vector<model::Page> pages;
        for (int i = 0; i < count; ++i) {
            model::Page page{layout, {}, {}, {}};
            page.paint = [calls = calls, dpi = dpi, i](QPainter &painter) {
                ++(*calls)[size_t(i)];
                *dpi = painter.device()->logicalDpiY();
                // One inch square, one inch from the top-left corner.
                painter.fillRect(QRectF(72, 72, 72, 72), Qt::black);
            };
            pages.push_back(std::move(page));
        }
        return pages;
    }
    int painted() const
    {
        int pages = 0;
        for (int n : *calls)
            pages += n > 0;
        return pages;
    }
};

struct Fixture
{
    CountingPages pages;
    DocumentRenderer renderer{[this](quint32) -> const components::Capturable * { return &pages; },
                              QLocale(QLocale::English, QLocale::UnitedStates)};
    DocumentPreview preview{renderer};

    void show(int pageCount, QSize size)
    {
        pages.count = pageCount;
        renderer.BeginNewDocument();
        renderer.CaptureWindow(1).value();
        renderer.FinishDocument().value();
        preview.resize(size);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.grab(); // paints what is in view
    }
    QString countText() const { return preview.findChild<QLabel *>(QStringLiteral("pageCount"))->text(); }
};

} // namespace

class DocumentPreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void showsThePageCount_data();
    void showsThePageCount();
    void drawsOnlyPagesInView();
    void drawsPagesFittedToTheWidthInPoints();
    void redrawsOnResizeAndNewDocument();
};

void DocumentPreviewTest::showsThePageCount_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << "1 page";
    QTest::newRow("three") << 3 << "3 pages";
}

void DocumentPreviewTest::showsThePageCount()
{
    QFETCH(int, pages);
    QFETCH(QString, text);
    Fixture f;
    QCOMPARE(f.countText(), QStringLiteral("No document"));
    f.show(pages, QSize(400, 300));
    QCOMPARE(f.preview.pageCount(), pages);
    QCOMPARE(f.countText(), text);
}

void DocumentPreviewTest::drawsOnlyPagesInView()
{
    Fixture f;
    f.show(500, QSize(300, 400));
    // A Letter page fitted to ~270 pixels is ~350 high: two pages in view at most.
    QVERIFY2(f.pages.painted() >= 1 && f.pages.painted() <= 3, qPrintable(QString::number(f.pages.painted())));
    QVERIFY((*f.pages.calls)[0] == 1);

    QScrollBar *bar = f.preview.verticalScrollBar();
    bar->setValue(bar->maximum());
    f.preview.grab();
    QVERIFY((*f.pages.calls)[499] == 1);
    QVERIFY2(f.pages.painted() <= 6, qPrintable(QString::number(f.pages.painted())));

    // Pages seen before are not drawn again while the width stays.
    bar->setValue(bar->maximum());
    f.preview.grab();
    QCOMPARE((*f.pages.calls)[499], 1);
}

void DocumentPreviewTest::drawsPagesFittedToTheWidthInPoints()
{
    Fixture f;
    f.show(1, QSize(400, 600));
    // The painter's device has 72 dpi: a point is a painter unit.
    QCOMPARE(*f.pages.dpi, 72);
    const QImage shot = f.preview.viewport()->grab().toImage();
    // The page spans the viewport less 12-pixel margins; one inch is then
    // width / 8.5 pixels, and the black square is the second inch.
    const double inch = (f.preview.viewport()->width() - 24) / 8.5;
    const QPoint pageOrigin(12, f.preview.widget()->findChild<QLabel *>()->height() + 12);
    auto at = [&](double x, double y) {
        return shot.pixelColor(pageOrigin + QPoint(qRound(x * inch), qRound(y * inch)));
    };
    QCOMPARE(at(1.5, 1.5), QColor(Qt::black));
    QCOMPARE(at(0.5, 0.5), QColor(Qt::white));
    QCOMPARE(at(2.5, 1.5), QColor(Qt::white));
}

void DocumentPreviewTest::redrawsOnResizeAndNewDocument()
{
    Fixture f;
    f.show(2, QSize(400, 600));
    QCOMPARE((*f.pages.calls)[0], 1);
    f.preview.resize(500, 600);
    f.preview.grab();
    QCOMPARE((*f.pages.calls)[0], 2); // a new width, a new drawing

    // A new document replaces the pages and the count.
    f.pages.count = 4;
    f.renderer.BeginNewDocument();
    f.renderer.CaptureWindow(1).value();
    f.renderer.FinishDocument().value();
    f.preview.grab();
    QCOMPARE(f.countText(), QStringLiteral("4 pages"));
    QCOMPARE((*f.pages.calls)[0], 1);
}

QUILLARY_TEST_MAIN(DocumentPreviewTest)

#include "document_preview_test.moc"

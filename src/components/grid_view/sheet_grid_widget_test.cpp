#include "components/grid_view/frozen_panes.h"
#include "components/grid_view/sheet_grid_widget.h"
#include "components/grid_view/sheet_table_model.h"
#include "model/testing/sheet_builder.h"
#include "platform/url_opener.h"
#include "support/test_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>
#include <QWheelEvent>

using namespace quillary;
using components::SheetGridWidget;
using components::SheetTableModel;
using model::testing::SheetBuilder;

namespace {

// Columns of 1500 twips (100 pixels at 96 DPI) but column 1 (1200 = 80
// pixels) and hidden column 3; rows of 300 twips (20 pixels) but row 2
// (600 = 40 pixels) and hidden row 4; a block over B2:C3.
model::Sheet layoutSheet()
{
    SheetBuilder builder(8, 5);
    for (int c = 0; c < 5; ++c)
        builder.columnWidth(c, 1500);
    for (int r = 0; r < 8; ++r)
        builder.rowHeight(r, 300);
    builder.columnWidth(1, 1200).hideColumn(3).rowHeight(2, 600).hideRow(4);
    model::CellFormat bold = builder.defaultFormat();
    bold.font.bold = true;
    bold.font.colour = 0x0000FF;
    bold.fill = 0xFFFF00;
    bold.horizontal = model::HorizontalAlignment::Centre;
    const quint32 boldIndex = builder.addFormat(bold);
    builder.text(0, 0, QStringLiteral("title"), boldIndex).number(0, 1, 42);
    builder.text(1, 1, QStringLiteral("block")).merge(1, 1, 2, 2);
    builder.text(5, 0, QString(30, u'W')); // runs over B6 and C6
    model::CellFormat acrossSelection = builder.defaultFormat();
    acrossSelection.horizontal = model::HorizontalAlignment::CentreAcrossSelection;
    acrossSelection.numberFormat = QStringLiteral("\"As of \"mmmm d, yyyy");
    // A date centred across a selection spreads over A8:C8 as a text would.
    builder.cell(7, 1, model::ValueKind::Number, QStringLiteral("As of March 1, 2001"),
                 builder.addFormat(acrossSelection), 36951);
    return builder.build();
}

QColor colourAt(SheetGridWidget &widget, int row, int column, QPoint offset = {})
{
    QTableView *view = widget.view();
    const QPoint at = view->viewport()->mapTo(&widget, view->visualRect(view->model()->index(row, column)).center());
    return widget.grab().toImage().pixelColor(at + offset);
}

bool hasInk(SheetGridWidget &widget, int row, int column)
{
    QTableView *view = widget.view();
    const QRect rect = view->visualRect(view->model()->index(row, column));
    const QImage image = widget.grab().toImage();
    const QPoint origin = view->viewport()->mapTo(&widget, rect.topLeft());
    for (int y = 2; y < rect.height() - 2; ++y) {
        for (int x = 2; x < rect.width() - 2; ++x) {
            if (image.pixelColor(origin + QPoint(x, y)).lightness() < 100)
                return true;
        }
    }
    return false;
}

// Keeps the URLs it is asked to open.
class RecordingOpener : public platform::UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url.toString());
        return true;
    }
    QStringList opened;
};

// A column of linked cells: web, mail, this sheet's C5, another sheet's
// cell, a script's URL, a file; and one cell without a link.
model::Sheet linkSheet()
{
    SheetBuilder builder(8, 4);
    builder.sheet().name = QStringLiteral("Links");
    const auto link = [&](int row, model::Hyperlink::Kind kind, const QString &target, const QString &location = {}) {
        builder.text(row, 0, QStringLiteral("link %1").arg(row));
        model::Hyperlink hyperlink;
        hyperlink.range = {row, row, 0, 0};
        hyperlink.kind = kind;
        hyperlink.target = target;
        hyperlink.location = location;
        builder.sheet().hyperlinks.push_back(hyperlink);
    };
    using Kind = model::Hyperlink::Kind;
    link(0, Kind::Web, QStringLiteral("https://example.org/a?b=1"));
    link(1, Kind::Mail, QStringLiteral("mailto:office@example.org"));
    link(2, Kind::InWorkbook, {}, QStringLiteral("Links!$C$5"));
    link(3, Kind::InWorkbook, {}, QStringLiteral("Other!B2"));
    link(4, Kind::Web, QStringLiteral("javascript:alert(1)"));
    link(5, Kind::File, QStringLiteral("/tmp/report.xls"));
    builder.text(6, 0, QStringLiteral("plain"));
    return builder.build();
}

} // namespace

class SheetGridWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void sizesSectionsFromTwips();
    void spansMergedBlocks();
    void modelGivesTextsAndFormats_data();
    void modelGivesTextsAndFormats();
    void namesColumnsAndRows_data();
    void namesColumnsAndRows();
    void nextSheetStartsAfresh();
    void followsFittedWidths();
    void goesOnPastTheSheet();
    void paintsFillsAndRunningText();
    void frozenRowsAndColumnsStayInPlace_data();
    void frozenRowsAndColumnsStayInPlace();
    void ctrlClickFollowsLinks_data();
    void ctrlClickFollowsLinks();
    void linksShowAsLinks();
};

void SheetGridWidgetTest::sizesSectionsFromTwips()
{
    SheetGridWidget widget;
    widget.core().setSheet(layoutSheet());
    QTableView *view = widget.view();
    QCOMPARE(widget.RowCount(), 8);
    QCOMPARE(widget.ColumnCount(), 5);
    QCOMPARE(view->columnWidth(0), 100);
    QCOMPARE(view->columnWidth(1), 80);
    QVERIFY(view->isColumnHidden(3));
    QVERIFY(!view->isColumnHidden(4));
    QCOMPARE(view->rowHeight(0), 20);
    QCOMPARE(view->rowHeight(2), 40);
    QVERIFY(view->isRowHidden(4));
    QVERIFY(!view->isRowHidden(5));
    QCOMPARE(view->horizontalHeader()->defaultSectionSize(), 100);
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 20);
}

void SheetGridWidgetTest::spansMergedBlocks()
{
    SheetGridWidget widget;
    widget.core().setSheet(layoutSheet());
    QTableView *view = widget.view();
    QCOMPARE(view->rowSpan(1, 1), 2);
    QCOMPARE(view->columnSpan(1, 1), 2);
    QCOMPARE(view->rowSpan(0, 0), 1);
    QCOMPARE(view->columnSpan(0, 0), 1);
}

void SheetGridWidgetTest::modelGivesTextsAndFormats_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("text") << 0 << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("title"));
    QTest::newRow("number") << 0 << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("42"));
    QTest::newRow("nothing") << 3 << 4 << int(Qt::DisplayRole) << QVariant(QString());
    QTest::newRow("fill") << 0 << 0 << int(Qt::BackgroundRole) << QVariant(QColor(Qt::yellow));
    QTest::newRow("no fill") << 0 << 1 << int(Qt::BackgroundRole) << QVariant();
    QTest::newRow("text colour") << 0 << 0 << int(Qt::ForegroundRole) << QVariant(QColor(Qt::blue));
    QTest::newRow("centred") << 0 << 0 << int(Qt::TextAlignmentRole)
                             << QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignBottom));
    QTest::newRow("general number") << 0 << 1 << int(Qt::TextAlignmentRole)
                                    << QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignBottom));
}

void SheetGridWidgetTest::modelGivesTextsAndFormats()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    SheetGridWidget widget;
    widget.core().setSheet(layoutSheet());
    const QAbstractItemModel *model = widget.view()->model();
    QCOMPARE(model->data(model->index(row, column), role), expected);
}

void SheetGridWidgetTest::namesColumnsAndRows_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("column");
    QTest::newRow("first") << 0 << QStringLiteral("A");
    QTest::newRow("last single letter") << 25 << QStringLiteral("Z");
    QTest::newRow("two letters") << 26 << QStringLiteral("AA");
    QTest::newRow("IV") << 255 << QStringLiteral("IV");
    QTest::newRow("three letters") << 702 << QStringLiteral("AAA");
}

void SheetGridWidgetTest::namesColumnsAndRows()
{
    QFETCH(int, section);
    QFETCH(QString, column);
    QCOMPARE(SheetTableModel::columnName(section), column);
    SheetGridWidget widget;
    QCOMPARE(widget.view()->model()->headerData(section, Qt::Vertical).toString(), QString::number(section + 1));
}

void SheetGridWidgetTest::nextSheetStartsAfresh()
{
    SheetGridWidget widget;
    widget.core().setSheet(layoutSheet());
    widget.core().setSheet(SheetBuilder(6, 6).build());
    QTableView *view = widget.view();
    QVERIFY(!view->isRowHidden(4));
    QVERIFY(!view->isColumnHidden(3));
    QCOMPARE(view->rowSpan(1, 1), 1);
    QCOMPARE(view->columnWidth(1), 64);
    QCOMPARE(view->rowHeight(2), 17);
}

void SheetGridWidgetTest::followsFittedWidths()
{
    SheetGridWidget widget;
    SheetBuilder builder(1, 2);
    builder.text(0, 1, QString(50, u'W'));
    widget.core().setSheet(builder.build());
    widget.FitColumnWidth(1).value();
    QVERIFY(widget.ColumnWidthTwips(1) > 960);
    QCOMPARE(widget.view()->columnWidth(1), widget.ColumnWidthTwips(1) / 15);
}

void SheetGridWidgetTest::goesOnPastTheSheet()
{
    SheetGridWidget widget;
    widget.resize(640, 340);
    QTableView *view = widget.view();
    // Before any load: an empty sheet of spreadsheet-sized cells fills the window.
    QCOMPARE(widget.RowCount(), 0);
    QCOMPARE(view->columnWidth(0), 64);
    QCOMPARE(view->rowHeight(0), 17);
    QVERIFY(view->model()->rowCount() >= 20);
    QVERIFY(view->model()->columnCount() >= 10);

    widget.core().setSheet(layoutSheet());
    QCOMPARE(widget.RowCount(), 8);
    QVERIFY(view->model()->rowCount() >= 17);
    QCOMPARE(view->model()->data(view->model()->index(12, 1), Qt::DisplayRole), QVariant());
    QCOMPARE(view->rowHeight(12), 20);
    QVERIFY(!view->isRowHidden(12));
    widget.show(); // a hidden widget hears of its size when shown
    widget.resize(2000, 2000);
    QVERIFY(view->model()->rowCount() >= 100);
    QCOMPARE(widget.RowCount(), 8);
}

void SheetGridWidgetTest::paintsFillsAndRunningText()
{
    SheetGridWidget widget;
    widget.resize(600, 300);
    widget.core().setSheet(layoutSheet());
    QCOMPARE(colourAt(widget, 0, 0, QPoint(-40, 0)), QColor(Qt::yellow));
    QCOMPARE(colourAt(widget, 3, 0), QColor(Qt::white));
    QVERIFY(hasInk(widget, 5, 0));
    QVERIFY(hasInk(widget, 5, 1)); // the long text runs over the empty neighbour
    QVERIFY(!hasInk(widget, 6, 1));
    QVERIFY(hasInk(widget, 1, 1)); // the block's text
    QVERIFY(hasInk(widget, 7, 0));
    QVERIFY(hasInk(widget, 7, 2));
}

void SheetGridWidgetTest::frozenRowsAndColumnsStayInPlace_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("rows and columns") << 2 << 1;
    QTest::newRow("rows") << 1 << 0;
    QTest::newRow("columns") << 0 << 2;
    QTest::newRow("none") << 0 << 0;
}

// A sheet of 200 x 60 cells whose frozen rows are yellow, frozen columns
// blue and their corner green, scrolled down and right: the frozen parts
// stay at the top and left of the cells' area, with their own row numbers
// and column letters, and the rest moves.
void SheetGridWidgetTest::frozenRowsAndColumnsStayInPlace()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    SheetBuilder builder(200, 60);
    model::CellFormat format = builder.defaultFormat();
    format.fill = 0xFFFF00;
    const quint32 yellow = builder.addFormat(format);
    format.fill = 0x0000FF;
    const quint32 blue = builder.addFormat(format);
    format.fill = 0x00FF00;
    const quint32 green = builder.addFormat(format);
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 60; ++c) {
            const bool frozenRow = r < rows;
            const bool frozenColumn = c < columns;
            if (frozenRow || frozenColumn)
                builder.blank(r, c, frozenRow && frozenColumn ? green : frozenRow ? yellow : blue);
        }
    }
    builder.sheet().frozenRows = rows;
    builder.sheet().frozenColumns = columns;
    SheetGridWidget widget;
    widget.resize(600, 400);
    widget.core().setSheet(builder.build());
    widget.show();
    QCoreApplication::processEvents();
    QTableView *view = widget.view();
    QCOMPARE(view->verticalScrollBar()->value(), 0); // a sheet opens at its top left
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    view->verticalScrollBar()->setValue(50);
    view->horizontalScrollBar()->setValue(20);
    QCoreApplication::processEvents();
    QCOMPARE(view->rowAt(0), 50);

    const QImage image = widget.grab().toImage();
    const QRect cells(view->viewport()->mapTo(&widget, QPoint(0, 0)), view->viewport()->size());
    const auto colourAt = [&image](QPoint at) { return image.pixelColor(at); };
    const QPoint topBand = cells.topLeft() + QPoint(cells.width() / 2, 5);
    const QPoint leftBand = cells.topLeft() + QPoint(5, cells.height() / 2);
    const QPoint corner = cells.topLeft() + QPoint(5, 5);
    const QPoint middle = cells.center();
    QCOMPARE(colourAt(topBand), rows > 0 ? QColor(Qt::yellow) : QColor(Qt::white));
    QCOMPARE(colourAt(leftBand), columns > 0 ? QColor(Qt::blue) : QColor(Qt::white));
    QCOMPARE(colourAt(corner), rows > 0 && columns > 0 ? QColor(Qt::green)
                               : rows > 0              ? QColor(Qt::yellow)
                               : columns > 0           ? QColor(Qt::blue)
                                                       : QColor(Qt::white));
    QCOMPARE(colourAt(middle), QColor(Qt::white));

    const components::FrozenPanes &panes = widget.frozenPanes();
    QCOMPARE(panes.topPane()->isVisible(), rows > 0);
    QCOMPARE(panes.leftPane()->isVisible(), columns > 0);
    QCOMPARE(panes.cornerPane()->isVisible(), rows > 0 && columns > 0);
    if (rows > 0) {
        QCOMPARE(panes.topPane()->height(), rows * view->rowHeight(0));
        QCOMPARE(panes.topPane()->rowAt(0), 0);     // row number 1 beside it
        QCOMPARE(panes.topPane()->columnAt(0), 20); // and sideways it follows the view
    }
    if (columns > 0) {
        QCOMPARE(panes.leftPane()->columnAt(0), 0);
        QCOMPARE(panes.leftPane()->rowAt(0), 50);
        // The wheel over the frozen columns scrolls the view.
        QWheelEvent wheel(QPointF(5, 5), panes.leftPane()->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(panes.leftPane()->viewport(), &wheel);
        QVERIFY(view->rowAt(0) > 50);
        QCOMPARE(panes.leftPane()->rowAt(0), view->rowAt(0));
    }
    if (rows > 0) {
        // A current cell that would be under the frozen rows is scrolled out from under them.
        const int under = view->rowAt(0) + 1;
        view->setCurrentIndex(view->model()->index(under, 25));
        QVERIFY(view->rowViewportPosition(under) >= panes.topPane()->height());
        QCOMPARE(panes.leftPane()->isVisible() ? panes.leftPane()->rowAt(0) : view->rowAt(0), view->rowAt(0));
    }
}

void SheetGridWidgetTest::ctrlClickFollowsLinks_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("opened"); // empty: nothing
    QTest::addColumn<QPoint>("current"); // the selected cell afterwards (column, row)
    QTest::newRow("web") << 0 << Qt::KeyboardModifiers(Qt::ControlModifier)
                         << QStringLiteral("https://example.org/a?b=1") << QPoint(0, 0);
    QTest::newRow("mail") << 1 << Qt::KeyboardModifiers(Qt::ControlModifier)
                          << QStringLiteral("mailto:office@example.org") << QPoint(0, 1);
    QTest::newRow("this sheet's cell") << 2 << Qt::KeyboardModifiers(Qt::ControlModifier) << QString() << QPoint(2, 4);
    QTest::newRow("another sheet's cell")
        << 3 << Qt::KeyboardModifiers(Qt::ControlModifier) << QString() << QPoint(0, 3);
    QTest::newRow("a script") << 4 << Qt::KeyboardModifiers(Qt::ControlModifier) << QString() << QPoint(0, 4);
    QTest::newRow("file") << 5 << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringLiteral("file:///tmp/report.xls")
                          << QPoint(0, 5);
    QTest::newRow("no link") << 6 << Qt::KeyboardModifiers(Qt::ControlModifier) << QString() << QPoint(0, 6);
    QTest::newRow("web without Ctrl") << 0 << Qt::KeyboardModifiers() << QString() << QPoint(0, 0);
}

void SheetGridWidgetTest::ctrlClickFollowsLinks()
{
    QFETCH(int, row);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, opened);
    QFETCH(QPoint, current);
    SheetGridWidget widget;
    RecordingOpener opener;
    widget.setUrlOpener(&opener);
    widget.resize(600, 300);
    widget.core().setSheet(linkSheet());
    widget.show();
    QTableView *view = widget.view();
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
    QCOMPARE(opener.opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(view->currentIndex().row(), current.y());
    QCOMPARE(view->currentIndex().column(), current.x());
}

// A linked cell's text is blue; the plain one's is not.
void SheetGridWidgetTest::linksShowAsLinks()
{
    SheetGridWidget widget;
    widget.resize(600, 300);
    widget.core().setSheet(linkSheet());
    QTableView *view = widget.view();
    const QImage image = widget.grab().toImage();
    const auto blueInk = [&](int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        const QPoint origin = view->viewport()->mapTo(&widget, rect.topLeft());
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                const QColor colour = image.pixelColor(origin + QPoint(x, y));
                if (colour.blue() > 150 && colour.red() < 100 && colour.green() < 100)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(blueInk(0));
    QVERIFY(!blueInk(6));
}

QUILLARY_TEST_MAIN(SheetGridWidgetTest)
#include "sheet_grid_widget_test.moc"

/*
 * Checks layOutPrint end to end with small made-up sheets printed on Letter paper with one-inch
 * margins. Each laysOutPages row applies a Change to a default sheet and page setup, lays it out,
 * and compares the chosen scale percent and a one-line text dump of every page's row and column
 * bands in print order. Other tests check how a column wider than the page is cut, where placed
 * pages' origins land, how sortPages orders refs, that the first sheet of each corpus workbook
 * gives bands with no gaps, and that an oversized layout throws Overflow.
 */
#include "components/print_layout/print_layout.h"

#include "model/error.h"
#include "readers/xls/xls_reader.h"
#include "support/test_support.h"

#include <QDir>

#include <functional>

using namespace quillary::components;
namespace model = quillary::model;

namespace {

// Letter (612 x 792 points) with 1-inch margins: 468 x 648 points to print on.
PrintDefaults letter()
{
    // 12240 x 15840 twips is 612 x 792 points; with no per-side margins every side takes the 1.0
    // inch (72 points), and the 0.5-inch header margin becomes 36 points.
    return PrintDefaults{model::PaperSize{12240, 15840}, 1.0, 0.5, {}};
}

// Columns 100 points wide, rows 20 points high.
PrintSheet grid(int rows, int columns)
{
    PrintSheet sheet;
    // 400 twips / 20 = 20 points and 2000 twips = 100 points; no hidden flags are set, so every
    // line shows.
    sheet.rowHeightsTwips.assign(size_t(rows), 400);
    sheet.columnWidthsTwips.assign(size_t(columns), 2000);
    return sheet;
}

QString band(const PrintBand &b)
{
    // A one-line band prints as its index alone ("9"), a wider one as "first-last" ("0-31").
    return b.first == b.last ? QString::number(b.first) : QStringLiteral("%1-%2").arg(b.first).arg(b.last);
}

// The pages in print order: "R0-31 C0-3", a "t" after a band that has the
// titles repeated before it, and blocks of the print area apart by "|".
QString dump(const PrintLayout &layout)
{
    QStringList pages;
    int area = 0;
    for (const PageRef &ref : layout.pagesInOrder()) {
        const PagePlacement page = layout.place(ref);
        // area starts at 0, so the first block gets no bar; a bar goes before the first page of
        // each later block.
        if (ref.area != area)
            pages << QStringLiteral("|");
        area = ref.area;
        const QString rows = band(page.rows) + (page.repeatsTitleRows ? QStringLiteral("t") : QString());
        const QString columns = band(page.columns) + (page.repeatsTitleColumns ? QStringLiteral("t") : QString());
        pages << QStringLiteral("R%1 C%2").arg(rows, columns);
    }
    return pages.join(' ');
}

using Change = std::function<void(PrintSheet &, model::PageSetup &)>;

} // namespace

// Lets QTest::addColumn and QFETCH carry the std::function through the data table.
Q_DECLARE_METATYPE(Change)

class PrintLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void laysOutPages_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("expected");
        // Replaces the whole sheet with a grid, then runs the optional setup change; both are
        // captured by value because the Change outlives this function.
        auto sized = [](int rows, int columns, std::function<void(model::PageSetup &)> set = {}) {
            return Change([=](PrintSheet &sheet, model::PageSetup &setup) {
                sheet = grid(rows, columns);
                if (set)
                    set(setup);
            });
        };
        using model::PageSetup;

        // 648 / 20 = 32.4, so 32 rows a page (0-31, then 32-39); 468 / 100 = 4.68, so 4 columns
        // (0-3, 4-7, 8-9); down-then-across finishes each column band's rows before moving right.
        QTest::newRow("down, then across")
            << sized(40, 10) << 100 << "R0-31 C0-3 R32-39 C0-3 R0-31 C4-7 R32-39 C4-7 R0-31 C8-9 R32-39 C8-9";
        QTest::newRow("across, then down")
            << sized(40, 10, [](PageSetup &s) { s.order = model::PageOrder::AcrossThenDown; }) << 100
            << "R0-31 C0-3 R0-31 C4-7 R0-31 C8-9 R32-39 C0-3 R32-39 C4-7 R32-39 C8-9";
        // Landscape leaves 648 x 468 to print on: 468 / 20 = 23.4 gives 23 rows, and 648 / 100 =
        // 6.48 gives 6 columns.
        QTest::newRow("landscape") << sized(40, 10, [](PageSetup &s) {
            s.orientation = model::PageOrientation::Landscape;
        }) << 100 << "R0-22 C0-5 R23-39 C0-5 R0-22 C6-9 R23-39 C6-9";
        // A4 is about 595.3 x 841.9 points; less the 36-point margins, 769.9 / 20 = 38.5 gives 38
        // rows and 523.3 / 100 gives 5 columns.
        QTest::newRow("A4 by its paper code, half-inch margins") << sized(60, 10, [](PageSetup &s) {
            s.paperCode = 9;
            s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = 0.5;
        }) << 100 << "R0-37 C0-4 R38-59 C0-4 R0-37 C5-9 R38-59 C5-9";
        QTest::newRow("unknown paper code: the default paper")
            << sized(40, 4, [](PageSetup &s) { s.paperCode = 500; }) << 100 << "R0-31 C0-3 R32-39 C0-3";
        // At 50 % a row is 10 paper points and a column 50: 648 / 10 = 64.8 gives 64 rows, and 468
        // / 50 = 9.36 gives 9 columns.
        QTest::newRow("scale 50 %") << sized(70, 10, [](PageSetup &s) { s.scalePercent = 50; }) << 50
                                    << "R0-63 C0-8 R64-69 C0-8 R0-63 C9 R64-69 C9";
        // Ten columns are 1000 points; 468 / 1000 = 0.468 is cut to 46 %, and then 648 / 9.2 =
        // 70.4 gives 70 rows a page, with the height left free by the 0.
        QTest::newRow("fit one page wide") << sized(100, 10, [](PageSetup &s) {
            s.fitTo = model::FitToPages{1, 0};
        }) << 46 << "R0-69 C0-9 R70-99 C0-9";
        // A height of 4000 points needs 16.2 % and the width needs 46.8 %; the smaller, cut down,
        // wins: 200 rows of 3.2 points take 640 of 648.
        QTest::newRow("fit one page") << sized(200, 10, [](PageSetup &s) {
            s.fitTo = model::FitToPages{1, 1};
        }) << 16 << "R0-199 C0-9";
        // Two pages tall for 2000 points: 1296 / 2000 = 64.8 gives 64 %; rows of 12.8 points give
        // 50 a page, and columns of 64 give 7.
        QTest::newRow("fit two tall, free across") << sized(100, 10, [](PageSetup &s) {
            s.fitTo = model::FitToPages{0, 2};
        }) << 64 << "R0-49 C0-6 R50-99 C0-6 R0-49 C7-9 R50-99 C7-9";
        // The 200 x 60 content already fits, and the scale stays at 100 rather than growing.
        QTest::newRow("fit already met: not enlarged") << sized(3, 2, [](PageSetup &s) {
            s.fitTo = model::FitToPages{1, 1};
        }) << 100 << "R0-2 C0-1";
        // The scale needed is below the 10 % floor, so 10 % is used and the fit is not met:
        // 2-point rows give 324 a page over 13 pages.
        QTest::newRow("fit out of reach: 10 %")
            << sized(4000, 1,
                     [](PageSetup &s) {
                         s.fitTo = model::FitToPages{1, 1};
                     })
            << 10
            << "R0-323 C0 R324-647 C0 R648-971 C0 R972-1295 C0 R1296-1619 C0 R1620-1943 C0 R1944-2267 C0 "
               "R2268-2591 C0 R2592-2915 C0 R2916-3239 C0 R3240-3563 C0 R3564-3887 C0 R3888-3999 C0";
        // The row break at 10 starts a band at row 10, and column break 2 starts one at column 2;
        // break 20, past the 10 columns, adds nothing, and after the break 4 columns fit as usual.
        QTest::newRow("manual breaks") << sized(40, 10, [](PageSetup &s) {
            s.rowBreaks = {10};
            s.columnBreaks = {2, 20};
        }) << 100 << "R0-9 C0-1 R10-39 C0-1 R0-9 C2-5 R10-39 C2-5 R0-9 C6-9 R10-39 C6-9";
        // 800 points tall needs 81 %, and the row break at 10 is ignored, so all 40 rows (16.2
        // points each, exactly 648) share one page.
        QTest::newRow("fit to pages leaves the breaks out") << sized(40, 4, [](PageSetup &s) {
            s.rowBreaks = {10};
            s.fitTo = model::FitToPages{1, 1};
        }) << 81 << "R0-39 C0-3";
        // By the expected dump, the range gives first row, last row, first column and last column,
        // all inclusive.
        QTest::newRow("print area") << sized(40, 10, [](PageSetup &s) {
            s.printArea = {{5, 14, 2, 3}};
        }) << 100 << "R5-14 C2-3";
        // The block starting at row 50 lies wholly below the 40 rows and gives no area; the third
        // block is clipped to rows 30-39 and columns 8-9 and becomes area 1.
        QTest::newRow("print area of two blocks, one past the sheet's end") << sized(40, 10, [](PageSetup &s) {
            s.printArea = {{0, 1, 0, 0}, {50, 60, 0, 1}, {30, 45, 8, 20}};
        }) << 100 << "R0-1 C0 | R30-39 C8-9";
        // The first page's rows 0-31 already hold the titles, so they are not repeated there;
        // later pages give 40 points to the titles, which leaves 608 / 20 = 30 rows.
        QTest::newRow("title rows repeated after the first page") << sized(100, 2, [](PageSetup &s) {
            s.titleRows = model::LineSpan{0, 1};
        }) << 100 << "R0-31 C0-1 R32-61t C0-1 R62-91t C0-1 R92-99t C0-1";
        // The area's rows start at 10, after titles 0-1, so even its first page repeats them, and
        // each page holds 30 rows.
        QTest::newRow("print area below its title rows: titles on every page") << sized(100, 2, [](PageSetup &s) {
            s.titleRows = model::LineSpan{0, 1};
            s.printArea = {{10, 99, 0, 1}};
        }) << 100 << "R10-39t C0-1 R40-69t C0-1 R70-99t C0-1";
        // Title column 0 takes 100 points on later pages, which leaves 368 for 3 columns.
        QTest::newRow("title columns") << sized(10, 10, [](PageSetup &s) {
            s.titleColumns = model::LineSpan{0, 0};
        }) << 100 << "R0-9 C0-3 R0-9 C4-6t R0-9 C7-9t";
        // Rows 0-30 take 620 of the 648 points, so they are left out, and each page holds 32 rows
        // as it would with no titles.
        QTest::newRow("titles taking most of the page are not repeated") << sized(100, 2, [](PageSetup &s) {
            s.titleRows = model::LineSpan{0, 30};
        }) << 100 << "R0-31 C0-1 R32-63 C0-1 R64-95 C0-1 R96-99 C0-1";
        // Rows 0-4 and 10-36 are 32 visible rows that fill the first page; hidden row 37 takes no
        // room and begins neither band, and 38-39 go on the next page.
        QTest::newRow("hidden rows take no room") << Change([](PrintSheet &sheet, PageSetup &) {
            sheet = grid(40, 1);
            sheet.rowHidden.assign(40, false);
            for (int r = 5; r < 10; ++r)
                sheet.rowHidden[size_t(r)] = true;
            sheet.rowHidden[37] = true;
        }) << 100 << "R0-36 C0 R38-39 C0";
        // With headings printed, the 70-point row heading strip leaves 398 points, which is 3
        // columns a page.
        QTest::newRow("headings take room") << Change([](PrintSheet &sheet, PageSetup &setup) {
            sheet = grid(10, 10);
            sheet.rowHeadingWidth = 70;
            setup.printHeadings = true;
        }) << 100 << "R0-9 C0-2 R0-9 C3-5 R0-9 C6-8 R0-9 C9";
        // printHeadings stays false, so the 70-point strip is dropped and 4 columns fit, as in a
        // plain grid.
        QTest::newRow("headings not printed take none") << Change([](PrintSheet &sheet, PageSetup &) {
            sheet = grid(10, 5);
            sheet.rowHeadingWidth = 70;
        }) << 100 << "R0-9 C0-3 R0-9 C4";
        // A 40-inch left margin leaves no room, so the defaults' one-inch margins are used and the
        // pages match the plain Letter layout.
        QTest::newRow("margins past the paper: the defaults")
            << sized(40, 4, [](PageSetup &s) { s.leftMargin = 40; }) << 100 << "R0-31 C0-3 R32-39 C0-3";
        // With no lines, or with every column hidden below, there is no area and so no page, and
        // dump returns an empty string.
        QTest::newRow("empty sheet: no pages") << sized(0, 0) << 100 << "";
        QTest::newRow("everything hidden: no pages") << Change([](PrintSheet &sheet, PageSetup &) {
            sheet = grid(3, 3);
            sheet.columnHidden.assign(3, true);
        }) << 100 << "";
    }
    // Each row starts from a default PrintSheet and PageSetup, so anything a Change leaves alone
    // keeps its default.
    void laysOutPages()
    {
        QFETCH(Change, change);
        QFETCH(int, scale);
        QFETCH(QString, expected);
        PrintSheet sheet;
        model::PageSetup setup;
        change(sheet, setup);
        const PrintLayout layout = layOutPrint(sheet, setup, letter());
        QCOMPARE(layout.scalePercent, scale);
        QCOMPARE(dump(layout), expected);
    }

    // A column wider than the page starts a page and goes on, cut at the
    // page's edge, on the pages after it; the columns after it follow on
    // its last page.
    void continuesWideColumns()
    {
        // Columns of 100, 1000 and 100 points on a 468-point width: column 0 goes alone because
        // column 1 cannot join it, column 1 is cut at 100 + 468 = 568 and at 1036, and its last 64
        // points share a band with column 2 up to 1200.
        PrintSheet sheet = grid(1, 3);
        sheet.columnWidthsTwips[1] = 20000; // 1000 points
        const PrintLayout layout = layOutPrint(sheet, {}, letter());
        QCOMPARE(layout.areas.size(), size_t(1));
        const std::vector<PrintBand> expected = {
            {0, 0, 0, 100}, {1, 1, 100, 568}, {1, 1, 568, 1036}, {1, 2, 1036, 1200}};
        QCOMPARE(layout.areas[0].columns, expected);
    }

    void placesPages()
    {
        PrintSheet sheet = grid(3, 1);
        model::PageSetup setup;
        setup.centreHorizontally = true;
        setup.centreVertically = true;
        setup.scalePercent = 50;
        // 0.25 inch is 18 points; the footer margin stays at 36 points because only the header
        // margin is changed.
        setup.headerMargin = 0.25;
        PrintLayout layout = layOutPrint(sheet, setup, letter());
        QCOMPARE(layout.paperSize, QSizeF(612, 792));
        QCOMPARE(layout.headerMargin, 18.0);
        QCOMPARE(layout.footerMargin, 36.0);
        PagePlacement page = layout.place({0, 0, 0});
        // 100 x 60 sheet points at 50 %: 50 x 30 in the middle of 468 x 648.
        QCOMPARE(page.origin, QPointF(72 + (468 - 50) / 2.0, 72 + (648 - 30) / 2.0));
        // With no headings or titles, the body starts at the origin itself.
        QCOMPARE(page.bodyOrigin, page.origin);

        sheet = grid(100, 1);
        sheet.rowHeadingWidth = 30;
        sheet.columnHeadingHeight = 15;
        setup = {};
        setup.printHeadings = true;
        setup.titleRows = model::LineSpan{0, 1};
        layout = layOutPrint(sheet, setup, letter());
        // Row band 1 starts after title rows 0-1, so the titles repeat; with no centring the
        // origin is the margin corner, and the body sits right of the 30-point row heading and
        // below the 15-point column heading plus the 40 points of the two title rows.
        page = layout.place({0, 1, 0});
        QVERIFY(page.repeatsTitleRows);
        QCOMPARE(page.origin, QPointF(72, 72));
        QCOMPARE(page.bodyOrigin, QPointF(72 + 30, 72 + 15 + 40));
    }

    void sortsPages()
    {
        model::PageSetup setup;
        setup.order = model::PageOrder::AcrossThenDown;
        // Across-then-down sorts refs by row band first, then by column band, so {0,0,0} and
        // {0,0,2} come before any ref in row band 1.
        const PrintLayout layout = layOutPrint(grid(40, 10), setup, letter());
        std::vector<PageRef> pages = {{0, 1, 0}, {0, 0, 2}, {0, 0, 0}, {0, 1, 1}};
        layout.sortPages(pages);
        const std::vector<PageRef> expected = {{0, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 1, 1}};
        QCOMPARE(pages, expected);
    }

    // The first sheet of every corpus workbook, with its own page setup:
    // each block's bands follow one another without gap or overlap from
    // its first line to its last, and fit to pages keeps its page counts
    // wherever a scale above the smallest reached them.
    void coversCorpusSheets()
    {
        QUILLARY_REQUIRE_CORPUS("xls", dir);
        int laidOut = 0;
        for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            QFile file(dir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto sheet = quillary::readers::xls::readSheet(file, 0);
            // Files the reader cannot turn into a sheet are passed over; laidOut makes sure that
            // at least one file was laid out.
            if (!sheet)
                continue;
            // The heading sizes stay at 0, so only line sizes, hidden flags and the workbook's own
            // page setup drive the layout.
            PrintSheet print;
            print.columnWidthsTwips = sheet->columnWidthsTwips;
            print.columnHidden = sheet->columnHidden;
            print.rowHeightsTwips = sheet->rowHeightsTwips;
            print.rowHidden = sheet->rowHidden;
            const PrintLayout layout = layOutPrint(print, sheet->pageSetup, letter());
            ++laidOut;
            for (const PrintAreaBands &area : layout.areas) {
                for (const auto *bands : {&area.rows, &area.columns}) {
                    QVERIFY2(!bands->empty(), qPrintable(name));
                    // Each band must start exactly where the one before it ends.
                    for (size_t i = 1; i < bands->size(); ++i)
                        QVERIFY2((*bands)[i].from == (*bands)[i - 1].to, qPrintable(name));
                    for (const PrintBand &band : *bands)
                        QVERIFY2(band.to > band.from && band.first <= band.last, qPrintable(name));
                }
                QVERIFY(area.rows.front().first >= area.cells.firstRow && area.rows.back().last <= area.cells.lastRow);
                QVERIFY(area.columns.front().first >= area.cells.firstColumn
                        && area.columns.back().last <= area.cells.lastColumn);
                // At 10 % the scale may have hit its floor and missed the fit, as in "fit out of
                // reach", so page counts are checked only above it; a wide or tall of 0 or less
                // sets no limit.
                if (sheet->pageSetup.fitTo && layout.scalePercent > 10) {
                    const model::FitToPages fit = *sheet->pageSetup.fitTo;
                    QVERIFY2(fit.wide <= 0 || int(area.columns.size()) <= fit.wide, qPrintable(name));
                    QVERIFY2(fit.tall <= 0 || int(area.rows.size()) <= fit.tall, qPrintable(name));
                }
            }
        }
        QVERIFY(laidOut > 0);
    }

    void refusesTooManyPages()
    {
        // 65,536 rows of 409 points on a page of 648: more bands than allowed.
        PrintSheet sheet;
        sheet.rowHeightsTwips.assign(65536, 8180);
        sheet.columnWidthsTwips.assign(1, 2000);
        model::PageSetup setup;
        // At 400 % each 409-point row is 1636 paper points, cut across pages like a wide column:
        // about 65,536 x 1636 / 648, over 165,000 row bands.
        setup.scalePercent = 400;
        try {
            layOutPrint(sheet, setup, letter());
            QFAIL("no error");
        } catch (const model::Error &error) {
            QCOMPARE(error.code(), model::ErrorCode::Overflow);
        }
    }
};

QUILLARY_TEST_MAIN(PrintLayoutTest)
#include "print_layout_test.moc"

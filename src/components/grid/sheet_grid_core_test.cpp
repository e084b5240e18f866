/*
 * Checks SheetGridCore by building small sheets with SheetBuilder, passing them to setSheet and
 * then querying the grid, so setSheet always comes first. Data-driven tests pair a _data method
 * that fills a table with a method that fetches one row per run. Failures show up as model::Error
 * numbers, either thrown from CellSetting and read by errorNumberOf, or returned on the error side
 * of FitColumnWidth and LoadSheetFile. Captured pages are also checked to stay paintable after the
 * grid that made them is gone.
 */
#include "components/grid/grid_html_adapter.h"
#include "components/grid/sheet_grid_core.h"
#include "model/error.h"
#include "model/testing/damaged_sheets.h"
#include "model/testing/sheet_builder.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace quillary;
using components::SheetGrid;
using components::SheetGridCore;
using model::HorizontalAlignment;
using model::ValueKind;
using model::VerticalAlignment;
using model::testing::SheetBuilder;

// These enums are columns in data tables, and QTest::addColumn and QFETCH accept only types
// registered with the meta-type system.
Q_DECLARE_METATYPE(model::ValueKind)
Q_DECLARE_METATYPE(model::HorizontalAlignment)
Q_DECLARE_METATYPE(model::VerticalAlignment)

namespace {

// A cell of a one-column sheet in the tables of column cases.
struct CellCase
{
    ValueKind kind;
    QString text;
    HorizontalAlignment horizontal = HorizontalAlignment::General;
    VerticalAlignment vertical = VerticalAlignment::Bottom;
    // Sets isDateFormat on the cell's own format: the value-kind tests expect 7 for date-flagged
    // Numbers with blanks, and 0 once a plain number or a flagged text appears.
    bool date = false;
};
using CellCases = QList<CellCase>;

// One column holding `cases` from row 0 down.
model::Sheet columnOf(const CellCases &cases)
{
    // Rows equal the number of cases, so an empty list gives a zero-row sheet; each cell gets its
    // own copy of the default format rather than sharing one.
    SheetBuilder builder(static_cast<int>(cases.size()), 1);
    for (int r = 0; r < cases.size(); ++r) {
        model::CellFormat format = builder.defaultFormat();
        format.horizontal = cases[r].horizontal;
        format.vertical = cases[r].vertical;
        format.isDateFormat = cases[r].date;
        builder.cell(r, 0, cases[r].kind, cases[r].text, builder.addFormat(format));
    }
    return builder.build();
}

// Returns the number of any model::Error that `call` throws, or 0 when it returns normally; other
// exception types pass through to the caller.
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

// Declared after the anonymous namespace closes because CellCases lives inside it; the sheet and
// range types are table columns in later tests.
Q_DECLARE_METATYPE(CellCases)
Q_DECLARE_METATYPE(QList<quillary::model::MergedRange>)
Q_DECLARE_METATYPE(quillary::model::Sheet)

class SheetGridCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyInTheWindowsGridFont();
    void reportsCellSettings_data();
    void reportsCellSettings();
    void rejectsUnknownCodesAndCells();
    void resolvesColumnAlignment_data();
    void resolvesColumnAlignment();
    void resolvesColumnValueKind_data();
    void resolvesColumnValueKind();
    void findsMergedBlocks_data();
    void findsMergedBlocks();
    void fitsColumnsToTheirWidestText();
    void fitIgnoresMergedCellsAndHiddenColumns();
    void completesDamagedLayouts();
    void loadErrorsNameTheFile();
    void writesItsSheetAsHtml();
    void pagesOutliveTheGridsNextSheet();
    void answersOnDamagedModels_data();
    void answersOnDamagedModels();
};

// A grid with no sheet still reports a width of 7455 twips, and capturing US letter pages in
// points with one-inch margins still yields one page.
void SheetGridCoreTest::startsEmptyInTheWindowsGridFont()
{
    SheetGridCore grid;
    QCOMPARE(grid.RowCount(), 0);
    QCOMPARE(grid.ColumnCount(), 0);
    QCOMPARE(grid.GridFontName(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(grid.Width(), 7455);
    QCOMPARE(grid.HeaderRowCount(), 0);
    QCOMPARE(grid.TreeColumn(), -1);
    QCOMPARE(grid.capturePages({QSizeF(612, 792), QMarginsF(72, 72, 72, 72)}).size(), size_t(1));
}

// Fixture: formats with every setting, cells in rows 0..7 of column 0,
// a row format in row 9 and a column format in column 1.
static model::Sheet settingsSheet()
{
    // Ten rows by two columns, so row 9 and column 1 are the last valid indices, used by the row-
    // and column-format cases.
    SheetBuilder b(10, 2);
    b.sheet().defaultFont.name = QStringLiteral("Arial");
    model::CellFormat red = b.defaultFormat();
    red.fill = 0xFF0000;
    red.font.name = QStringLiteral("Courier New");
    red.font.bold = true;
    red.font.colour = 0x0000FF; // blue
    model::CellFormat black = b.defaultFormat();
    black.fill = 0x000000;
    black.font.italic = true;
    black.font.colour = 0x000000;
    // Any underline style, here double accounting, reads back as true for the Underline code.
    black.font.underline = model::UnderlineStyle::DoubleAccounting;
    model::CellFormat mixed = b.defaultFormat();
    mixed.fill = 0x123456;
    model::CellFormat rowFormat = b.defaultFormat();
    rowFormat.fill = 0x00FF00;
    model::CellFormat columnFormat = b.defaultFormat();
    columnFormat.fill = 0x0000FF;
    columnFormat.font.bold = true;
    const quint32 redIndex = b.addFormat(red);
    const quint32 blackIndex = b.addFormat(black);
    const quint32 mixedIndex = b.addFormat(mixed);
    const quint32 rowIndex = b.addFormat(rowFormat);
    const quint32 columnIndex = b.addFormat(columnFormat);
    b.text(0, 0, QStringLiteral("plain"));
    b.text(1, 0, QStringLiteral("red"), redIndex);
    b.text(2, 0, QStringLiteral("black"), blackIndex);
    b.number(3, 0, 1.5, mixedIndex);
    b.number(4, 0, -2, 0);
    // Sets formatColour on the cell just appended, the last one in row 4; it reads back
    // byte-swapped, so 0xFF0000 becomes 0x0000FF.
    b.sheet().rows[4].back().formatColour = 0xFF0000; // [Red]
    b.number(5, 0, -3, redIndex);
    // A black format colour must override the blue font of the red format, so the report is 0.
    b.sheet().rows[5].back().formatColour = 0x000000; // [Black] over a blue font
    b.blank(6, 0, redIndex);
    // rowFormats must cover every row; only row 9 gets a format, and rows 7 and 8 have no cell, so
    // they show the defaults.
    b.sheet().rowFormats.assign(10, std::nullopt);
    b.sheet().rowFormats[9] = rowIndex;
    b.sheet().columnFormats = {std::nullopt, columnIndex};
    return b.build();
}

// Colours come back with the first and third bytes swapped, so fill 0x123456 reads 0x563412. A
// value of 0 means no fill or automatic text, which is why a black fill reads 0x000001 instead.
void SheetGridCoreTest::reportsCellSettings_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("text") << int(SheetGrid::DisplayText) << 0 << 0 << QVariant(QStringLiteral("plain"));
    QTest::newRow("number text") << int(SheetGrid::DisplayText) << 3 << 0 << QVariant(QStringLiteral("1.5"));
    QTest::newRow("no fill") << int(SheetGrid::BackColour) << 0 << 0 << QVariant(0);
    QTest::newRow("red fill, red in the low byte") << int(SheetGrid::BackColour) << 1 << 0 << QVariant(0x0000FF);
    QTest::newRow("fill bytes swapped") << int(SheetGrid::BackColour) << 3 << 0 << QVariant(0x563412);
    QTest::newRow("black fill stays visible") << int(SheetGrid::BackColour) << 2 << 0 << QVariant(0x000001);
    QTest::newRow("automatic text") << int(SheetGrid::TextColour) << 0 << 0 << QVariant(0);
    QTest::newRow("blue font") << int(SheetGrid::TextColour) << 1 << 0 << QVariant(0xFF0000);
    QTest::newRow("black font") << int(SheetGrid::TextColour) << 2 << 0 << QVariant(0);
    QTest::newRow("format colour") << int(SheetGrid::TextColour) << 4 << 0 << QVariant(0x0000FF);
    QTest::newRow("black format colour wins") << int(SheetGrid::TextColour) << 5 << 0 << QVariant(0);
    QTest::newRow("font name") << int(SheetGrid::FontName) << 1 << 0 << QVariant(QStringLiteral("Courier New"));
    QTest::newRow("default font name") << int(SheetGrid::FontName) << 0 << 0 << QVariant(QStringLiteral("Arial"));
    QTest::newRow("bold") << int(SheetGrid::Bold) << 1 << 0 << QVariant(true);
    QTest::newRow("not bold") << int(SheetGrid::Bold) << 2 << 0 << QVariant(false);
    QTest::newRow("italic") << int(SheetGrid::Italic) << 2 << 0 << QVariant(true);
    QTest::newRow("any underline") << int(SheetGrid::Underline) << 2 << 0 << QVariant(true);
    QTest::newRow("no underline") << int(SheetGrid::Underline) << 1 << 0 << QVariant(false);
    QTest::newRow("blank cell: no text") << int(SheetGrid::DisplayText) << 6 << 0 << QVariant(QString());
    QTest::newRow("blank cell: its fill") << int(SheetGrid::BackColour) << 6 << 0 << QVariant(0x0000FF);
    // Row 7 has no cell and no row format, so its fill is 0 and its font is the sheet's default,
    // Arial.
    QTest::newRow("no cell: nothing") << int(SheetGrid::BackColour) << 7 << 0 << QVariant(0);
    QTest::newRow("no cell: default font") << int(SheetGrid::FontName) << 7 << 0 << QVariant(QStringLiteral("Arial"));
    QTest::newRow("column format") << int(SheetGrid::BackColour) << 0 << 1 << QVariant(0xFF0000);
    QTest::newRow("column format bold") << int(SheetGrid::Bold) << 0 << 1 << QVariant(true);
    // Row 9 has the green row format and column 1 has the column format; the row's fill wins, and
    // 0x00FF00 is unchanged by the swap because its outer bytes are both zero.
    QTest::newRow("row format wins") << int(SheetGrid::BackColour) << 9 << 1 << QVariant(0x00FF00);
}

void SheetGridCoreTest::reportsCellSettings()
{
    QFETCH(int, code);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, expected);
    SheetGridCore grid;
    grid.setSheet(settingsSheet());
    const QVariant value = grid.CellSetting(code, row, column);
    // Types are compared first so that, for example, an int where a bool is expected fails even
    // where QVariant equality would convert between them.
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
}

void SheetGridCoreTest::rejectsUnknownCodesAndCells()
{
    SheetGridCore grid;
    grid.setSheet(settingsSheet());
    // Codes outside the valid set, negatives included, must throw error number 5 rather than
    // return a default.
    for (int code : {0, 5, 8, 12, 16, 20, -1})
        QCOMPARE(errorNumberOf([&] { grid.CellSetting(code, 0, 0); }), 5);
    // Row 10 is one past the ten-row sheet and column -1 is below zero; both throw the same number
    // as a bad code.
    QCOMPARE(errorNumberOf([&] { grid.CellSetting(SheetGrid::DisplayText, 10, 0); }), 5);
    QCOMPARE(errorNumberOf([&] { grid.CellSetting(SheetGrid::DisplayText, 0, -1); }), 5);
}

// Codes 0 to 8 combine left, centre and right with top, middle and bottom, so left top is 0,
// centre bottom is 5 and right bottom is 8; 9 means no single alignment fits the column.
void SheetGridCoreTest::resolvesColumnAlignment_data()
{
    QTest::addColumn<CellCases>("cells");
    QTest::addColumn<int>("expected");

    const auto number = [](HorizontalAlignment h = HorizontalAlignment::General,
                           VerticalAlignment v = VerticalAlignment::Bottom) {
        return CellCase{ValueKind::Number, QStringLiteral("1"), h, v};
    };
    const auto text = [](HorizontalAlignment h = HorizontalAlignment::General,
                         VerticalAlignment v = VerticalAlignment::Bottom) {
        return CellCase{ValueKind::Text, QStringLiteral("a"), h, v};
    };
    // Under General, numbers resolve to right and texts to left, so two numbers give right bottom,
    // 8.
    QTest::newRow("general numbers: right bottom") << CellCases{number(), number()} << 8;
    QTest::newRow("general texts: left bottom") << CellCases{text(), text()} << 2;
    // Booleans and errors under General resolve to centre, which gives centre bottom, 5.
    QTest::newRow("booleans and errors: centre bottom")
        << CellCases{{ValueKind::Boolean, QStringLiteral("TRUE")}, {ValueKind::Error, QStringLiteral("#N/A")}} << 5;
    // The number resolves right and the text left; the horizontal parts disagree, so the result is
    // 9.
    QTest::newRow("numbers and texts: general") << CellCases{number(), text()} << 9;
    // An explicit Right on the text matches the number's general right, and both cells are Top,
    // which gives 6.
    QTest::newRow("right-aligned text with numbers")
        << CellCases{number(HorizontalAlignment::General, VerticalAlignment::Top),
                     text(HorizontalAlignment::Right, VerticalAlignment::Top)}
        << 6;
    QTest::newRow("left top") << CellCases{text(HorizontalAlignment::Left, VerticalAlignment::Top)} << 0;
    QTest::newRow("left middle") << CellCases{number(HorizontalAlignment::Left, VerticalAlignment::Centre)} << 1;
    QTest::newRow("centre top") << CellCases{text(HorizontalAlignment::Centre, VerticalAlignment::Top)} << 3;
    // CentreAcrossSelection counts as centre.
    QTest::newRow("centre middle") << CellCases{text(HorizontalAlignment::CentreAcrossSelection,
                                                     VerticalAlignment::Centre)}
                                   << 4;
    QTest::newRow("right middle") << CellCases{number(HorizontalAlignment::General, VerticalAlignment::Centre)} << 7;
    // Both cells are right horizontally, but Bottom and Top differ, so the result is 9.
    QTest::newRow("vertical mix") << CellCases{number(), number(HorizontalAlignment::Right, VerticalAlignment::Top)}
                                  << 9;
    // The Empty cell's Left and Top are ignored, which leaves the number's right bottom, 8.
    QTest::newRow("empty cells do not count")
        << CellCases{number(), {ValueKind::Empty, QString(), HorizontalAlignment::Left, VerticalAlignment::Top}} << 8;
    // A zero-row sheet has no values and resolves to 9.
    QTest::newRow("no values") << CellCases{} << 9;
}

void SheetGridCoreTest::resolvesColumnAlignment()
{
    QFETCH(CellCases, cells);
    QFETCH(int, expected);
    SheetGridCore grid;
    grid.setSheet(columnOf(cells));
    QCOMPARE(grid.ColumnAlignment(0), expected);
}

// Expects 7 for date-flagged numbers, 11 for booleans stored as 1 and 0, and 0 in every other
// case.
void SheetGridCoreTest::resolvesColumnValueKind_data()
{
    QTest::addColumn<CellCases>("cells");
    QTest::addColumn<int>("expected");

    const CellCase date{ValueKind::Number, QStringLiteral("1-Jan-24"), HorizontalAlignment::General,
                        VerticalAlignment::Bottom, true};
    const CellCase plain{ValueKind::Number, QStringLiteral("3")};
    const CellCase blank{ValueKind::Empty, QString()};
    QTest::newRow("dates") << CellCases{date, blank, date} << 7;
    // One plain number among the dates drops the column to 0.
    QTest::newRow("dates and a number") << CellCases{date, plain} << 0;
    // The date flag on a Text cell does not make the column a date column.
    QTest::newRow("date-formatted text") << CellCases{{ValueKind::Text, QStringLiteral("x"),
                                                       HorizontalAlignment::General, VerticalAlignment::Bottom, true}}
                                         << 0;
    // Booleans with the text TRUE give 0, while the same kind with digit texts gives 11, so the
    // code depends on the cell's text as well as its kind.
    QTest::newRow("booleans as words") << CellCases{{ValueKind::Boolean, QStringLiteral("TRUE")}} << 0;
    QTest::newRow("booleans as numbers") << CellCases{{ValueKind::Boolean, QStringLiteral("1")},
                                                      {ValueKind::Boolean, QStringLiteral("0")}}
                                         << 11;
    QTest::newRow("nothing") << CellCases{blank} << 0;
}

void SheetGridCoreTest::resolvesColumnValueKind()
{
    QFETCH(CellCases, cells);
    QFETCH(int, expected);
    SheetGridCore grid;
    grid.setSheet(columnOf(cells));
    QCOMPARE(grid.ColumnValueKind(0), expected);
}

void SheetGridCoreTest::findsMergedBlocks_data()
{
    // Ranges as {firstRow, lastRow, firstColumn, lastColumn}; the sheet is 10 x 5.
    QTest::addColumn<QList<model::MergedRange>>("ranges");
    QTest::addColumn<QPoint>("cell"); // x = column, y = row
    QTest::addColumn<QRect>("block"); // columns left..right, rows top..bottom

    // Two blocks: rows 1 to 2 by columns 1 to 3, and rows 5 to 9 of column 0.
    const QList<model::MergedRange> two{{1, 2, 1, 3}, {5, 9, 0, 0}};
    QTest::newRow("top-left") << two << QPoint(1, 1) << QRect(QPoint(1, 1), QPoint(3, 2));
    QTest::newRow("inside") << two << QPoint(3, 2) << QRect(QPoint(1, 1), QPoint(3, 2));
    QTest::newRow("tall block") << two << QPoint(0, 7) << QRect(QPoint(0, 5), QPoint(0, 9));
    QTest::newRow("beside a block") << two << QPoint(4, 1) << QRect(QPoint(4, 1), QPoint(4, 1));
    QTest::newRow("below a block") << two << QPoint(1, 3) << QRect(QPoint(1, 3), QPoint(1, 3));
    // A cell past the sheet's rows comes back as its own one-cell block rather than an error.
    QTest::newRow("outside the sheet") << two << QPoint(7, 40) << QRect(QPoint(7, 40), QPoint(7, 40));
    // The ranges overlap at row 2, column 2; the range starting at row 0 is kept and the one over
    // rows 2 to 4 is dropped, so row 3 stands alone.
    QTest::newRow("overlap: the higher block stays")
        << QList<model::MergedRange>{{2, 4, 2, 2}, {0, 2, 0, 2}} << QPoint(2, 3) << QRect(QPoint(2, 3), QPoint(2, 3));
    QTest::newRow("overlap: the higher block's cell")
        << QList<model::MergedRange>{{2, 4, 2, 2}, {0, 2, 0, 2}} << QPoint(2, 2) << QRect(QPoint(0, 0), QPoint(2, 2));
    QTest::newRow("reversed range dropped")
        << QList<model::MergedRange>{{3, 1, 0, 1}} << QPoint(0, 2) << QRect(QPoint(0, 2), QPoint(0, 2));
    // Rows 8 to 70000 and columns 3 to 300 are cut to the 10 by 5 sheet, which leaves rows 8 to 9
    // and columns 3 to 4.
    QTest::newRow("clipped to the sheet")
        << QList<model::MergedRange>{{8, 70000, 3, 300}} << QPoint(4, 9) << QRect(QPoint(3, 8), QPoint(4, 9));
    // Rows -5 to 1 and columns -2 to 0 become rows 0 to 1 of column 0.
    QTest::newRow("negative start clipped")
        << QList<model::MergedRange>{{-5, 1, -2, 0}} << QPoint(0, 0) << QRect(QPoint(0, 0), QPoint(0, 1));
    // The one-cell range at row 4, column 4 is dropped, so the two-row range over it is kept and
    // row 5 reaches back to row 4.
    QTest::newRow("single cell dropped") << QList<model::MergedRange>{{4, 4, 4, 4}, {4, 5, 4, 4}} << QPoint(4, 5)
                                         << QRect(QPoint(4, 4), QPoint(4, 5));
}

void SheetGridCoreTest::findsMergedBlocks()
{
    QFETCH(QList<model::MergedRange>, ranges);
    QFETCH(QPoint, cell);
    QFETCH(QRect, block);
    SheetBuilder builder(10, 5);
    // MergedRange holds rows first, while merge takes the first corner and then the last, so the
    // fields are reordered here.
    for (const model::MergedRange &range : ranges)
        builder.merge(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn);
    SheetGridCore grid;
    grid.setSheet(builder.build());
    // Set to -1 so that an output left unwritten would show in the rectangle.
    int top = -1, left = -1, bottom = -1, right = -1;
    // MergedBlockAt takes the row first, the reverse of QPoint's x and y.
    grid.MergedBlockAt(cell.y(), cell.x(), top, left, bottom, right);
    QCOMPARE(QRect(QPoint(left, top), QPoint(right, bottom)), block);
}

void SheetGridCoreTest::fitsColumnsToTheirWidestText()
{
    SheetBuilder builder(3, 4);
    model::CellFormat big = builder.defaultFormat();
    big.font.sizePoints = 20;
    const quint32 bigIndex = builder.addFormat(big);
    builder.text(0, 0, QStringLiteral("x"));
    builder.text(0, 1, QString(40, u'W'));
    builder.text(1, 2, QString(40, u'W'), bigIndex);
    builder.text(2, 3, QString(80, u'W'));
    builder.columnWidth(0, 900);
    SheetGridCore grid;
    grid.setSheet(builder.build());
    // Column 0 keeps its width and emits nothing, so three of the four fits signal.
    QSignalSpy changed(&grid, &SheetGridCore::columnWidthChanged);
    for (int c = 0; c < 4; ++c)
        grid.FitColumnWidth(c).value();

    QCOMPARE(grid.ColumnWidthTwips(0), 900); // a short text keeps the sheet's width
    QVERIFY(grid.ColumnWidthTwips(1) > 960);
    QVERIFY(grid.ColumnWidthTwips(2) > grid.ColumnWidthTwips(1)); // a larger font
    QVERIFY(grid.ColumnWidthTwips(3) > grid.ColumnWidthTwips(1)); // a longer text
    QCOMPARE(grid.ColumnWidthTwips(1) % 15, 0);                   // whole pixels
    QCOMPARE(changed.count(), 3);
    // The fitted width is written through to the sheet model as well.
    QCOMPARE(grid.sheet().columnWidthsTwips[1], grid.ColumnWidthTwips(1));
    // Column 4 is past the four-column sheet; the fit returns error 5 instead of throwing.
    const auto unfitted = grid.FitColumnWidth(4);
    QVERIFY(!unfitted);
    QCOMPARE(unfitted.error().number(), 5);
}

// Texts that spread over other cells (a merged block, a selection, empty
// neighbours wide enough to show them whole) leave their column as it is,
// as do hidden rows and hidden or zero-width columns.
void SheetGridCoreTest::fitIgnoresMergedCellsAndHiddenColumns()
{
    // Each row tries one way a wide text avoids fitting: merged over columns 0 to 2, a hidden
    // column, a hidden row, a centre-across run, a zero-width column, and a title with empty
    // neighbours.
    SheetBuilder builder(6, 6);
    model::CellFormat across = builder.defaultFormat();
    across.horizontal = model::HorizontalAlignment::CentreAcrossSelection;
    const quint32 acrossIndex = builder.addFormat(across);
    builder.text(0, 0, QString(60, u'W')).merge(0, 0, 0, 2);
    builder.text(1, 1, QString(60, u'W')).hideColumn(1);
    builder.text(2, 2, QString(60, u'W')).hideRow(2);
    // The two blanks share the across format, so the row 3 text spreads over columns 2 to 4.
    builder.text(3, 2, QString(60, u'W'), acrossIndex).blank(3, 3, acrossIndex).blank(3, 4, acrossIndex);
    builder.text(4, 3, QString(60, u'W')).columnWidth(3, 0);
    builder.text(5, 2, QStringLiteral("A title over the table")).columnWidth(3, 0);
    SheetGridCore grid;
    grid.setSheet(builder.build());
    // Pages are captured before the fits, and one page is expected for this small sheet.
    const auto pages = grid.capturePages({QSizeF(612, 792), QMarginsF(72, 72, 72, 72)});
    for (int c = 0; c < 6; ++c)
        grid.FitColumnWidth(c).value();
    QCOMPARE(grid.ColumnWidthTwips(0), 960);
    QCOMPARE(grid.ColumnWidthTwips(1), 960);
    QVERIFY(grid.ColumnIsHidden(1));
    QCOMPARE(grid.ColumnWidthTwips(2), 960);
    QCOMPARE(grid.ColumnWidthTwips(3), 0);
    QCOMPARE(pages.size(), size_t(1));

    // A title cut by a neighbour's value widens its column.
    SheetBuilder cut(1, 2);
    // With a number in the neighbouring cell the title cannot spill over, so fitting column 0
    // widens it past 960.
    cut.text(0, 0, QStringLiteral("A title over the table")).number(0, 1, 1);
    grid.setSheet(cut.build());
    grid.FitColumnWidth(0).value();
    QVERIFY(grid.ColumnWidthTwips(0) > 960);
}

void SheetGridCoreTest::completesDamagedLayouts()
{
    // Built by hand, without SheetBuilder, so that it lacks width and height lists and has extra
    // rows and out-of-order cells.
    model::Sheet sheet;
    sheet.rowCount = 3;
    sheet.columnCount = 2;
    sheet.rows.resize(5); // more rows than the extent; no layout vectors; no formats
    // Row 0 lists column 1 before column 0, yet each is found by its column; the first cell names
    // format 7, which does not exist.
    sheet.rows[0] = {model::Cell{1, ValueKind::Text, 0, QStringLiteral("b"), 7, {}},
                     model::Cell{0, ValueKind::Text, 0, QStringLiteral("a"), 0, {}}};
    sheet.rows[4] = {model::Cell{0, ValueKind::Text, 0, QStringLiteral("gone"), 0, {}}};
    // One negative width becomes 0, and the missing second width falls back to 960.
    sheet.columnWidthsTwips = {-5};
    SheetGridCore grid;
    grid.setSheet(sheet);
    QCOMPARE(grid.ColumnWidthTwips(0), 0);
    QCOMPARE(grid.ColumnWidthTwips(1), 960);
    QCOMPARE(grid.RowHeightTwips(2), 255);
    QVERIFY(!grid.RowIsHidden(2));
    QCOMPARE(grid.CellSetting(SheetGrid::DisplayText, 0, 0).toString(), QStringLiteral("a"));
    QCOMPARE(grid.CellSetting(SheetGrid::DisplayText, 0, 1).toString(), QStringLiteral("b"));
    QCOMPARE(grid.CellSetting(SheetGrid::Bold, 0, 1).toBool(), false); // format 7 does not exist
}

void SheetGridCoreTest::loadErrorsNameTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.xls"));
    const QString garbage = dir.filePath(QStringLiteral("garbage.xls"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();

    struct Case
    {
        QString path;
        int format;
        int number; // 0: any reader error
    };
    // Expects 53 for a missing file, 75 for a directory path, 5 for format code 3, and any number
    // from 1000 up for a file that exists but is not a workbook.
    const QList<Case> cases{{missing, SheetGrid::kExcelWorkbook, 53},
                            {dir.path(), SheetGrid::kExcelWorkbook, 75},
                            {garbage, SheetGrid::kExcelWorkbook, 0},
                            {garbage, 3, 5}};
    for (const Case &c : cases) {
        SheetGridCore grid;
        const auto loaded = grid.LoadSheetFile(c.path, c.format);
        QVERIFY2(!loaded, qPrintable(c.path + QStringLiteral(" loaded")));
        if (c.number)
            QCOMPARE(loaded.error().number(), c.number);
        else
            QVERIFY(loaded.error().number() >= 1000);
        QCOMPARE(loaded.error().path(), c.path);
        QCOMPARE(grid.RowCount(), 0); // a failed load changes nothing
    }
}

// WriteGridHtml hands the writer the grid's sheet as it shows it (fitted
// widths) in the grid's frame (font, colours, width on the window).
void SheetGridCoreTest::writesItsSheetAsHtml()
{
    // Answers grey for every index; the expected background and border below are white and silver,
    // not this grey.
    class Grey : public platform::SystemColours
    {
    public:
        qint32 SystemColour(int) const override { return 0x808080; }
    };
    SheetBuilder builder(1, 2);
    builder.text(0, 0, QStringLiteral("a")).text(0, 1, QString(40, u'W')).columnWidth(0, 1500).columnWidth(1, 1500);
    SheetGridCore grid;
    grid.setSheet(builder.build());
    // A grid width of 6000 twips, wider than the two columns before fitting.
    grid.setWidthTwips(6000);
    grid.FitColumnWidth(1).value();
    const int fitted = grid.ColumnWidthTwips(1);
    QVERIFY(fitted > 1500);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.htm"));
    const Grey colours;
    const platform::FixedDisplayMetrics display(15.0);
    QVERIFY(components::WriteGridHtml(grid, path, {colours, display}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    // The table is as wide as the grid's width or the sum of its column widths, whichever is
    // larger.
    const int tableTwips = std::max(6000, 1500 + fitted);
    QVERIFY(html.contains("<FONT FACE=\"Arial\" SIZE=1>\r\n"));
    // The width is tableTwips times 1.3 over the display's 15, truncated through float: a fit of
    // 5000 gives max(6000, 6500) = 6500, and 6500 * 1.3 / 15 = 563.33 is written as 563.
    QVERIFY(html.contains("BGCOLOR=\"#FFFFFF\" BORDERCOLOR=\"#C0C0C0\" WIDTH="
                          + QByteArray::number(int(float(tableTwips * 1.3 / 15))) + ">\r\n"));
    QVERIFY(html.contains(">a</TD>\r\n"));
    // An empty path makes the writer report failure.
    QVERIFY(!components::WriteGridHtml(grid, QString(), {colours, display}));
}

// Captured pages keep the view they show: neither a fit after the capture,
// nor a new sheet, nor the grid's end takes it from them.
void SheetGridCoreTest::pagesOutliveTheGridsNextSheet()
{
    // Held by unique_ptr so that the grid can be destroyed while the pages live on.
    auto grid = std::make_unique<SheetGridCore>();
    grid->setSheet(SheetBuilder(2, 2).text(0, 0, QString(60, u'W')).text(1, 1, QStringLiteral("x")).build());
    const auto pages = grid->capturePages({QSizeF(612, 792), QMarginsF(72, 72, 72, 72)});
    grid->FitColumnWidth(0).value();
    grid->setSheet(SheetBuilder(1, 1).build());
    // The grid is gone here; the pages must still paint from what they captured.
    grid.reset();
    QImage image(612, 792, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (const model::Page &page : pages)
        page.paint(painter);
}

void SheetGridCoreTest::answersOnDamagedModels_data()
{
    QTest::addColumn<model::Sheet>("sheet");
    for (auto &[name, sheet] : model::testing::damagedSheets())
        QTest::newRow(name) << sheet;
}

void SheetGridCoreTest::answersOnDamagedModels()
{
    QFETCH(model::Sheet, sheet);
    SheetGridCore grid;
    grid.setSheet(sheet);
    // Capped at 50 rows and columns to bound the number of queries on large damaged sheets.
    const int rows = std::min(grid.RowCount(), 50);
    const int columns = std::min(grid.ColumnCount(), 50);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Every valid code must answer on every cell without throwing; the values themselves
            // are not checked.
            for (int code : {SheetGrid::BackColour, SheetGrid::TextColour, SheetGrid::FontName, SheetGrid::Bold,
                             SheetGrid::Italic, SheetGrid::Underline, SheetGrid::DisplayText})
                grid.CellSetting(code, r, c);
            int top, left, bottom, right;
            grid.MergedBlockAt(r, c, top, left, bottom, right);
            QVERIFY(top <= r && r <= bottom && left <= c && c <= right);
        }
    }
    for (int c = 0; c < columns; ++c) {
        // value() throws if a fit fails, so each column of a damaged sheet must fit, and its
        // alignment must stay within the codes 0 to 9.
        grid.FitColumnWidth(c).value();
        QVERIFY(grid.ColumnAlignment(c) >= 0 && grid.ColumnAlignment(c) <= 9);
    }
}

// The moc include supplies the Q_OBJECT code for a class declared in this source file.
QUILLARY_TEST_MAIN(SheetGridCoreTest)
#include "sheet_grid_core_test.moc"

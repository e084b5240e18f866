/*
 * Checks the TD lines that CellMarkup writes, and its helpers scaledPixels, percentText and
 * leadingNumberIsNonZero, against exact expected strings. Each case builds a small TestSheet, sets
 * formats, merges, outline levels or hyperlinks on it, takes a view, and hands that view, the
 * frame, a colours-and-display environment and a table width from tableWidthFor to a fresh
 * CellMarkup. lineOf then looks up the merged block at a cell and passes the block's far corner to
 * appendLine. Each data-driven case pairs a _data function that adds columns and rows with a test
 * function that fetches them in the same order.
 */
#include "htmlexport/cell_markup.h"
#include "htmlexport/html_test_support.h"
#include "model/error.h"
#include "platform/display_metrics.h"
#include "support/test_support.h"

#include <QApplication>

using namespace quillary;
using namespace quillary::htmlexport;
using testing::TestSheet;

namespace {

// Bit flags for the font style of a case; a row combines them with |, and the test checks each bit
// to set bold, italic and underline.
enum Style { Plain = 0, Bold = 1, Italic = 2, Underline = 4 };

// W for a table of `twips` at 15 twips per pixel, as the writer computes it.
float tableWidthFor(float twips)
{
    // With 15 twips per pixel, 3000 twips gives 3000 * 1.3 / 15 = 260, and 4000 gives about
    // 346.67.
    return scaledPixels(twips, 15.0);
}

// Writes one cell's line as the writer would: a cell inside a merged block passes the block's last
// row and column as bottom and right, and any other cell is a block of itself.
QString lineOf(const model::SheetView &sheet, CellMarkup &cells, int row, int column)
{
    const model::MergedRange *block = sheet.blockAt(row, column);
    QString line;
    cells.appendLine(line, row, column, block ? block->lastRow : row, block ? block->lastColumn : column);
    return line;
}

} // namespace

// Every CellMarkup built here gets its environment from the two fixed members below, or from a
// local display in place of m_display.
class CellMarkupTest : public QObject
{
    Q_OBJECT

private slots:
    void writesCellLine_data();
    void writesCellLine();
    void writesSpansAndBlockWidth_data();
    void writesSpansAndBlockWidth();
    void writesPercent_data();
    void writesPercent();
    void readsLeadingNumber_data();
    void readsLeadingNumber();
    void indentsTreeColumnFromSubtotalRows();
    void refusesTreeLevelBeyondLimit();
    void readsTwipsPerPixelForEachCell();
    void wrapsLinkedTextInAnchor_data();
    void wrapsLinkedTextInAnchor();

private:
    testing::FixedSystemColours m_colours;
    // 15 twips per pixel, the same factor tableWidthFor uses, so a column's pixels and the table
    // width share one scale.
    platform::FixedDisplayMetrics m_display{15.0};
};

// One cell of a 2 x 2 sheet with one fixed row (columns of equal width, so
// each cell is half the table), header colours as in the worked example.
// The cell's own colours are the model's (0xRRGGBB); -1 is none.
void CellMarkupTest::writesCellLine_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<qint64>("backColour");
    QTest::addColumn<qint64>("textColour");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("expected");

    // The expected lines treat Arial as the default face: cases with it write no FACE attribute,
    // while any other name, even one differing only in case, is written.
    const QString arial = QStringLiteral("Arial");
    QTest::newRow("escaped text") << 1 << "Tom & Jerry" << 0 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                                  << "<TD WIDTH=\"50%\">Tom &amp; Jerry</TD>";
    // Alignment 9 acts as general here: a number goes right, while text gets no ALIGN, as the
    // escaped-text row shows.
    QTest::newRow("number to the right") << 1 << "1,234.5" << 0 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                                         << "<TD WIDTH=\"50%\" ALIGN=RIGHT>1,234.5</TD>";
    // An empty text is written as &nbsp; yet still counts as a number, so it is aligned right.
    QTest::newRow("empty counts as number") << 1 << "" << 0 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                                            << "<TD WIDTH=\"50%\" ALIGN=RIGHT>&nbsp;</TD>";
    QTest::newRow("tab is no number") << 1 << "1\t2" << 0 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                                      << "<TD WIDTH=\"50%\">1\t2</TD>";
    // Kind 7 with general alignment: the digits 12 get no ALIGN=RIGHT, unlike the same kind of
    // text under kind 0.
    QTest::newRow("date column, general")
        << 1 << "12" << 7 << 9 << qint64(-1) << qint64(0) << arial << int(Plain) << "<TD WIDTH=\"50%\">12</TD>";
    // Kind 11 shows Y when its text begins with a non-zero number (1 or -1) and &nbsp; otherwise,
    // centred in each case; the word True reads as no number, so it is blank.
    QTest::newRow("boolean 1") << 1 << "1" << 11 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                               << "<TD WIDTH=\"50%\" ALIGN=CENTER>Y</TD>";
    QTest::newRow("boolean -1") << 1 << "-1" << 11 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                                << "<TD WIDTH=\"50%\" ALIGN=CENTER>Y</TD>";
    QTest::newRow("boolean 0") << 1 << "0" << 11 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                               << "<TD WIDTH=\"50%\" ALIGN=CENTER>&nbsp;</TD>";
    QTest::newRow("boolean word") << 1 << "True" << 11 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
                                  << "<TD WIDTH=\"50%\" ALIGN=CENTER>&nbsp;</TD>";
    // In the fixed row the kind-11 text is written as it is, with the header fill: the frame's
    // 0xFFCC99 appears as #99CCFF, its bytes in reverse order, and a black border and black font
    // colour are added.
    QTest::newRow("boolean, fixed row keeps text")
        << 0 << "Paid" << 11 << 9 << qint64(-1) << qint64(0) << arial << int(Plain)
        << "<TD WIDTH=\"50%\" BGCOLOR=\"#99CCFF\" ALIGN=CENTER BORDERCOLOR=\"#000000\"><FONT "
           "COLOR=\"#000000\">Paid</FONT></TD>";
    QTest::newRow("boolean with fixed alignment") << 1 << "1" << 11 << 4 << qint64(-1) << qint64(0) << arial
                                                  << int(Plain) << "<TD WIDTH=\"50%\" ALIGN=CENTER>Y</TD>";

    // Codes 0 to 8 run through left, centre and right, each with top, middle (no VALIGN) and
    // bottom; the text 5 is a number, yet codes 0 to 2 write no ALIGN at all, so an explicit left
    // alignment overrides the number's right alignment.
    const char *alignments[] = {" VALIGN=TOP",
                                "",
                                " VALIGN=BOTTOM",
                                " ALIGN=CENTER VALIGN=TOP",
                                " ALIGN=CENTER",
                                " ALIGN=CENTER VALIGN=BOTTOM",
                                " ALIGN=RIGHT VALIGN=TOP",
                                " ALIGN=RIGHT",
                                " ALIGN=RIGHT VALIGN=BOTTOM"};
    for (int code = 0; code < 9; ++code) {
        QTest::addRow("alignment %d", code) << 1 << "5" << 0 << code << qint64(-1) << qint64(0) << arial << int(Plain)
                                            << QStringLiteral("<TD WIDTH=\"50%\"%1>5</TD>").arg(alignments[code]);
    }
    // Codes outside 0 to 8 fall back to general: -1 puts the number 5 right, and 10 leaves the
    // text x unaligned.
    QTest::newRow("alignment -1 is general") << 1 << "5" << 0 << -1 << qint64(-1) << qint64(0) << arial << int(Plain)
                                             << "<TD WIDTH=\"50%\" ALIGN=RIGHT>5</TD>";
    QTest::newRow("alignment 10 is general")
        << 1 << "x" << 0 << 10 << qint64(-1) << qint64(0) << arial << int(Plain) << "<TD WIDTH=\"50%\">x</TD>";

    // A fill of the cell's own is written as BGCOLOR with the model's 0xRRGGBB digits in that
    // order.
    QTest::newRow("own back colour") << 1 << "x" << 0 << 9 << qint64(0xFF0000) << qint64(0) << arial << int(Plain)
                                     << "<TD WIDTH=\"50%\" BGCOLOR=\"#FF0000\">x</TD>";
    // 0 is "no colour of its own": a black fill is the least step from black.
    QTest::newRow("black back colour") << 1 << "x" << 0 << 9 << qint64(0) << qint64(0) << arial << int(Plain)
                                       << "<TD WIDTH=\"50%\" BGCOLOR=\"#010000\">x</TD>";
    // A fixed cell with its own fill writes that fill in place of the header colour, and keeps the
    // border and font colour.
    QTest::newRow("own back colour in fixed cell")
        << 0 << "x" << 0 << 9 << qint64(0x00FF00) << qint64(0) << arial << int(Plain)
        << "<TD WIDTH=\"50%\" BGCOLOR=\"#00FF00\" BORDERCOLOR=\"#000000\"><FONT COLOR=\"#000000\">x</FONT></TD>";
    // A face other than Arial and a non-black text colour share one FONT tag, face first.
    QTest::newRow("other face and colour")
        << 1 << "x" << 0 << 9 << qint64(-1) << qint64(0xFF0000) << "Courier New" << int(Plain)
        << "<TD WIDTH=\"50%\"><FONT FACE=\"Courier New\" COLOR=\"#FF0000\">x</FONT></TD>";
    QTest::newRow("face compared exactly") << 1 << "x" << 0 << 9 << qint64(-1) << qint64(0) << "arial" << int(Plain)
                                           << "<TD WIDTH=\"50%\"><FONT FACE=\"arial\">x</FONT></TD>";
    // In a fixed cell the cell's own text colour replaces the black font colour, while the header
    // fill stays.
    QTest::newRow("own text colour in fixed cell")
        << 0 << "x" << 0 << 9 << qint64(-1) << qint64(0x00FF00) << arial << int(Plain)
        << "<TD WIDTH=\"50%\" BGCOLOR=\"#99CCFF\" BORDERCOLOR=\"#000000\"><FONT COLOR=\"#00FF00\">x</FONT></TD>";
    QTest::newRow("bold") << 1 << "x" << 0 << 9 << qint64(-1) << qint64(0) << arial << int(Bold)
                          << "<TD WIDTH=\"50%\"><B>x</B></TD>";
    // Style tags open as B, I, U and close in that same order, inside any FONT tag.
    QTest::newRow("bold italic close in opening order")
        << 1 << "x" << 0 << 9 << qint64(-1) << qint64(0) << arial << int(Bold | Italic)
        << "<TD WIDTH=\"50%\"><B><I>x</B></I></TD>";
    QTest::newRow("all three styles") << 1 << "x" << 0 << 9 << qint64(-1) << qint64(0) << arial
                                      << int(Bold | Italic | Underline)
                                      << "<TD WIDTH=\"50%\"><B><I><U>x</B></I></U></TD>";
    QTest::newRow("italic underline in font")
        << 1 << "x" << 0 << 9 << qint64(-1) << qint64(0xFFFFFF) << arial << int(Italic | Underline)
        << "<TD WIDTH=\"50%\"><FONT COLOR=\"#FFFFFF\"><I><U>x</I></U></FONT></TD>";
}

void CellMarkupTest::writesCellLine()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, alignment);
    QFETCH(qint64, backColour);
    QFETCH(qint64, textColour);
    QFETCH(QString, font);
    QFETCH(int, style);
    QFETCH(QString, expected);

    // Two rows and two columns with row 0 fixed; the case's text goes into column 0 of row 0 or
    // row 1.
    TestSheet sheet(2, 2);
    sheet.frame.headerRowCount = 1;
    sheet.frame.headerBackColour = 0xFFCC99;
    const quint32 formatIndex = sheet.format([&](model::CellFormat &format) {
        // A negative back colour leaves the format's fill untouched, so the cell has no fill of
        // its own.
        if (backColour >= 0)
            format.fill = static_cast<model::Rgb>(backColour);
        format.font.colour = static_cast<model::Rgb>(textColour);
        format.font.name = font;
        format.font.bold = (style & Bold) != 0;
        format.font.italic = (style & Italic) != 0;
        format.font.underline = (style & Underline) != 0 ? model::UnderlineStyle::Single : model::UnderlineStyle::None;
    });
    // Alignment and kind are set on column 0, not on the cell, and the text uses the format built
    // above.
    sheet.builder.text(row, 0, text, formatIndex).columnTraits(0, alignment, kind);

    const std::shared_ptr<model::SheetView> view = sheet.view();
    // W = 3000 * 1.3 / 15 = 260 pixels; each column takes 130 of them, hence WIDTH=50%.
    CellMarkup cells(*view, sheet.frame, {m_colours, m_display}, tableWidthFor(3000));
    QCOMPARE(lineOf(*view, cells, row, 0), expected);
}

// Blocks in a sheet of 4 x 4 columns of 1000 twips; the spans count hidden
// rows and columns, and so does the block's width.
void CellMarkupTest::writesSpansAndBlockWidth_data()
{
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2 x 2") << 1 << 1 << "<TD WIDTH=\"50%\" ALIGN=RIGHT COLSPAN=2 ROWSPAN=2>&nbsp;</TD>";
    QTest::newRow("1 x 3") << 0 << 2 << "<TD WIDTH=\"75%\" ALIGN=RIGHT COLSPAN=3>&nbsp;</TD>";
    QTest::newRow("3 x 1") << 2 << 0 << "<TD WIDTH=\"25%\" ALIGN=RIGHT ROWSPAN=3>&nbsp;</TD>";
}

void CellMarkupTest::writesSpansAndBlockWidth()
{
    QFETCH(int, bottom);
    QFETCH(int, right);
    QFETCH(QString, expected);
    // Four columns of 1000 twips are about 86.67 pixels each against W = 346.67, a quarter each.
    TestSheet sheet(4, 4);
    for (int column = 0; column < 4; ++column)
        sheet.builder.columnWidth(column, 1000);
    // Row 1 and column 1 are hidden before the merge from (0, 0); the 2 x 2 block still spans 2
    // and 2 and takes two quarters, 50%.
    sheet.builder.hideColumn(1).hideRow(1).merge(0, 0, bottom, right);
    const std::shared_ptr<model::SheetView> view = sheet.view();
    CellMarkup cells(*view, sheet.frame, {m_colours, m_display}, tableWidthFor(4000));
    QCOMPARE(lineOf(*view, cells, 0, 0), expected);
}

void CellMarkupTest::writesPercent_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half") << 0.5f << "50%";
    // 12.5 rounds up to 13; the 150% row shows a ratio above 1 is written as it is.
    QTest::newRow("half percent up") << 0.125f << "13%";
    QTest::newRow("whole") << 1.0f << "100%";
    // 0.4 rounds to 0, so only the percent sign is written.
    QTest::newRow("rounds to nothing") << 0.004f << "%";
    QTest::newRow("zero") << 0.0f << "%";
    QTest::newRow("a third") << (1.0f / 3.0f) << "33%";
    QTest::newRow("wider than the table") << 1.5f << "150%";
    // 0.005f is a little below 0.005; its percentage in float is 0.5.
    QTest::newRow("half a percent") << 0.005f << "1%";
}

void CellMarkupTest::writesPercent()
{
    QFETCH(float, ratio);
    QFETCH(QString, expected);
    QCOMPARE(percentText(ratio), expected);
}

void CellMarkupTest::readsLeadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nonZero");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("+3") << "+3" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("-0") << "-0" << false;
    QTest::newRow("word") << "True" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("point alone") << "." << false;
    QTest::newRow("fraction") << ".5" << true;
    QTest::newRow("zero fraction") << "0.000" << false;
    QTest::newRow("zero with exponent") << "0E5" << false;
    QTest::newRow("exponent D") << "1D2" << true;
    // A value that underflows to 0 counts as zero, whether it comes from an exponent or from 400
    // zeros after the point, and one that overflows counts as non-zero.
    QTest::newRow("underflow") << "1E-400" << false;
    QTest::newRow("tiny fraction underflows") << "0." + QString(400, u'0') + "1" << false;
    QTest::newRow("overflow") << "1E400" << true;
    QTest::newRow("number then words") << "5 apples" << true;
    // Blanks between digits are skipped, so "0 0 1" reads as 001, which is 1.
    QTest::newRow("blanks skipped anywhere") << " \t\n0 0 1" << true;
    // &H and &O take either letter case; reading stops at the first digit out of range, so &O08
    // reads as 0.
    QTest::newRow("hexadecimal") << "&H1F" << true;
    QTest::newRow("hexadecimal zero") << "&h00" << false;
    QTest::newRow("octal") << "&O7" << true;
    QTest::newRow("octal stops at 8") << "&O08" << false;
    // An unknown & prefix gives false, and 0x5 reads only its leading 0.
    QTest::newRow("bad prefix") << "&X1" << false;
    QTest::newRow("C prefix is not one") << "0x5" << false;
}

void CellMarkupTest::readsLeadingNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, nonZero);
    QCOMPARE(leadingNumberIsNonZero(text), nonZero);
}

void CellMarkupTest::indentsTreeColumnFromSubtotalRows()
{
    // Column 0 is the tree column; each outline pair marks one of the six rows as a subtotal row
    // or not, with its level.
    TestSheet sheet(6, 2);
    sheet.frame.treeColumn = 0;
    sheet.frame.treeStyle = 1;
    for (int row = 0; row < 6; ++row)
        sheet.builder.text(row, 0, QStringLiteral("a")).text(row, 1, QStringLiteral("b"));
    sheet.frame.outline = {{false, 0}, {true, 2}, {false, 0}, {true, 0}, {true, -1}, {true, 1}};
    const std::shared_ptr<model::SheetView> view = sheet.view();
    CellMarkup cells(*view, sheet.frame, {m_colours, m_display}, tableWidthFor(3000));
    // Level 2 gives eight "&nbsp" and level 1 gives four, four per level, written before the text.
    const QString eight = QStringLiteral("&nbsp").repeated(8);
    const QString four = QStringLiteral("&nbsp").repeated(4);
    auto text = [&](int row, int column) {
        const QString line = lineOf(*view, cells, row, column);
        // Keeps what lies between the first > and the closing </TD>, which is the cell text alone
        // since these lines carry no FONT or style tags.
        return line.mid(line.indexOf(u'>') + 1).chopped(5);
    };
    QCOMPARE(text(0, 0), "a");         // before any subtotal row
    QCOMPARE(text(1, 0), eight + "a"); // subtotal row of level 2
    QCOMPARE(text(1, 1), "b");         // not the tree column
    // Only subtotal rows change the indentation; a row that is not one keeps what the last
    // subtotal row set in this object, and levels 0 and -1 clear it.
    QCOMPARE(text(2, 0), eight + "a"); // detail row keeps the indentation
    QCOMPARE(text(3, 0), "a");         // level 0
    QCOMPARE(text(4, 0), "a");         // a negative level
    QCOMPARE(text(5, 0), four + "a");

    // Without a tree style nothing is indented; a new export starts empty.
    sheet.frame.treeStyle = 0;
    // A fresh object starts with no indentation, and with treeStyle 0 even subtotal row 5 is not
    // indented.
    CellMarkup again(*view, sheet.frame, {m_colours, m_display}, tableWidthFor(3000));
    QCOMPARE(lineOf(*view, again, 5, 0), "<TD WIDTH=\"50%\">a</TD>");
}

void CellMarkupTest::refusesTreeLevelBeyondLimit()
{
    TestSheet sheet(1, 1);
    sheet.frame.treeColumn = 0;
    sheet.frame.treeStyle = 1;
    // One level beyond kMaxTreeLevel must throw model::Error with code Overflow when the line is
    // written; building the object outside the try shows it does not throw then.
    sheet.frame.outline = {{true, kMaxTreeLevel + 1}};
    const std::shared_ptr<model::SheetView> view = sheet.view();
    CellMarkup cells(*view, sheet.frame, {m_colours, m_display}, tableWidthFor(1500));
    try {
        lineOf(*view, cells, 0, 0);
        QFAIL("no error");
    } catch (const model::Error &error) {
        QCOMPARE(error.code(), model::ErrorCode::Overflow);
    }
}

void CellMarkupTest::readsTwipsPerPixelForEachCell()
{
    // A display whose factor halves after the first cell: the second cell
    // is twice as wide in pixels.
    class ChangingDisplay : public platform::DisplayMetrics
    {
    public:
        // The first call returns 15 and every later call 7.5; m_calls is mutable because the
        // override is const.
        double TwipsPerPixelX() const override { return m_calls++ == 0 ? 15.0 : 7.5; }
        double TwipsPerPixelY() const override { return 15.0; }

    private:
        mutable int m_calls = 0;
    };
    const ChangingDisplay display;
    const TestSheet sheet(1, 2);
    const std::shared_ptr<model::SheetView> view = sheet.view();
    // W stays 260, since tableWidthFor uses its own factor of 15, not this display.
    CellMarkup cells(*view, sheet.frame, {m_colours, display}, tableWidthFor(3000));
    // The first column gives 130 of 260 pixels, 50%; at 7.5 twips per pixel the second column's
    // equal twips become 260 pixels, 100%, so the factor is read again for each cell.
    QCOMPARE(lineOf(*view, cells, 0, 0), "<TD WIDTH=\"50%\" ALIGN=RIGHT>&nbsp;</TD>");
    QCOMPARE(lineOf(*view, cells, 0, 1), "<TD WIDTH=\"100%\" ALIGN=RIGHT>&nbsp;</TD>");
}

void CellMarkupTest::wrapsLinkedTextInAnchor_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    using Kind = model::Hyperlink::Kind;
    // An & in the URL is escaped as &amp; inside the HREF, and the anchor sits inside the B tag
    // around the escaped text.
    QTest::newRow("web, escaped") << int(Kind::Web) << "https://example.org/q?a=1&b=2"
                                  << ""
                                  << "<TD WIDTH=\"50%\"><B><A "
                                     "HREF=\"https://example.org/q?a=1&amp;b=2\">Tom &amp; Jerry</A></B></TD>";
    // A non-empty location is added to the target after a #.
    QTest::newRow("web with a place") << int(Kind::Web) << "http://example.org/page"
                                      << "part"
                                      << "<TD WIDTH=\"50%\"><B><A HREF=\"http://example.org/page#part\">Tom &amp; "
                                         "Jerry</A></B></TD>";
    QTest::newRow("mail") << int(Kind::Mail) << "mailto:tom@example.org"
                          << ""
                          << "<TD WIDTH=\"50%\"><B><A HREF=\"mailto:tom@example.org\">Tom &amp; Jerry</A></B></TD>";
    const QString plain = QStringLiteral("<TD WIDTH=\"50%\"><B>Tom &amp; Jerry</B></TD>");
    // Schemes other than http, https and mailto, and links of other kinds, leave the text without
    // an anchor.
    QTest::newRow("script") << int(Kind::Web) << "javascript:alert(1)"
                            << "" << plain;
    QTest::newRow("ftp") << int(Kind::Web) << "ftp://example.org/f"
                         << "" << plain;
    QTest::newRow("file") << int(Kind::File) << "file:///tmp/a.xls"
                          << "" << plain;
    QTest::newRow("in the workbook") << int(Kind::InWorkbook) << ""
                                     << "Sheet2!A1" << plain;
}

// Only web and mail links become anchors, around the text inside the
// style tags; the cell beside keeps its markup.
void CellMarkupTest::wrapsLinkedTextInAnchor()
{
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(QString, location);
    QFETCH(QString, expected);
    TestSheet sheet(2, 2);
    const quint32 bold = sheet.format([](model::CellFormat &format) { format.font.bold = true; });
    sheet.builder.text(1, 0, QStringLiteral("Tom & Jerry"), bold).text(1, 1, QStringLiteral("x"));
    model::Hyperlink link;
    // The range covers cell (1, 0) only, as the plain line of cell (1, 1) shows.
    link.range = {1, 1, 0, 0};
    link.kind = static_cast<model::Hyperlink::Kind>(kind);
    link.target = target;
    link.location = location;
    sheet.builder.sheet().hyperlinks.push_back(link);
    const std::shared_ptr<model::SheetView> view = sheet.view();
    CellMarkup cells(*view, sheet.frame, {m_colours, m_display}, tableWidthFor(3000));
    QCOMPARE(lineOf(*view, cells, 1, 0), expected);
    QCOMPARE(lineOf(*view, cells, 1, 1), QStringLiteral("<TD WIDTH=\"50%\">x</TD>"));
}

QUILLARY_TEST_MAIN(CellMarkupTest)
#include "cell_markup_test.moc"

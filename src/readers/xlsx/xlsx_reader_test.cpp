/*
 * Tests the XLSX reader end to end on packages built in memory with PackageBuilder, or with
 * ZipWriter where the package must be shaped by hand, and read back through a QBuffer. Data-driven
 * tests cover cell values, the XML tokenizer, refused input and name references. The other tests
 * cover workbook structure, styles and their inheritance, rich text, hyperlinks, layout, page
 * setup, strict namespaces and the archive's limits. The helpers open and load run the public
 * entry points, while texts and tokens turn results into short strings to compare. kStyles is a
 * shared styles part whose cell XF indices the sheets refer to through their s attributes.
 */
#include "readers/xlsx/xlsx_reader.h"

#include "numfmt/number_format.h"
#include "readers/xlsx/cell_reference.h"
#include "readers/xlsx/testing/package_builder.h"
#include "readers/xlsx/worksheet_reader.h"
#include "readers/xlsx/xml_part.h"
#include "readers/xlsx/zip_archive.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <cmath>

using quillary::model::ErrorCode;
using quillary::model::ValueKind;
using namespace quillary::readers::xlsx;
using namespace quillary::readers::xlsx::testing;
namespace model = quillary::model;

Q_DECLARE_METATYPE(ErrorCode)

namespace {

// The buffer can be local: openArchive copies every byte into the archive before readWorkbook
// returns. The buffer must be opened, since openArchive refuses a device that is not open and
// readable.
model::Result<Workbook> open(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readWorkbook(buffer);
}

// Errors from opening the package and from reading the sheet both come back as one Result, so a
// test can check either kind.
model::Result<model::Sheet> load(const QByteArray &file, int index = 0)
{
    auto workbook = open(file);
    if (!workbook)
        return workbook.error();
    return workbook->readSheet(index);
}

// The error code as a number, then the detail: text for failure messages.
QString describe(const model::Error &error)
{
    return QStringLiteral("%1 %2").arg(int(error.code())).arg(error.detail());
}

// Cells' display texts, row by row: "A1=x B1=y|A2=z".
QString texts(const model::Sheet &sheet)
{
    // A row with no non-empty cells gives an empty segment, for example "A1=x||A3=y". Rows past
    // rowCount are not visited.
    QStringList rows;
    for (int r = 0; r < sheet.rowCount; ++r) {
        QStringList cells;
        for (const model::Cell &cell : sheet.rows[size_t(r)]) {
            // Empty cells are left out, so styled cells with no value, and a formula with no
            // cached value, add nothing.
            if (cell.kind == ValueKind::Empty)
                continue;
            QString name;
            // Column letters in bijective base 26 over column+1. For column 27: c=28 gives 'B',
            // then c=27/26=1 gives 'A', so the name is "AB".
            for (int c = cell.column + 1; c > 0; c = (c - 1) / 26)
                name.prepend(QChar(u'A' + (c - 1) % 26));
            cells.append(QStringLiteral("%1%2=%3").arg(name).arg(r + 1).arg(cell.text));
        }
        rows.append(cells.join(u' '));
    }
    return rows.join(u'|');
}

// Cell XF 0 is the default. XF 1 has custom format 164 ("0.000"), font 1, solid fill 2, border 1
// and an alignment. XF 2 has built-in format 14 (a date), font 2 and lightGray fill 3. XF 3 has
// gradient fill 4. The indexed palette has 11 entries (0 to 10), so index 10 is its last colour
// and index 12 falls past it.
const QString kStyles = QStringLiteral(
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
    "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
    "<font><b/><i val=\"0\"/><u val=\"double\"/><sz val=\"14\"/><color theme=\"4\" tint=\"-0.5\"/><name "
    "val=\"Arial\"/></font>"
    "<font><color indexed=\"10\"/><vertAlign val=\"superscript\"/></font></fonts>"
    "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF00FF00\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "<fill><patternFill patternType=\"lightGray\"><fgColor rgb=\"FF000000\"/><bgColor "
    "rgb=\"FFFFFFFF\"/></patternFill></fill>"
    "<fill><gradientFill degree=\"90\"><stop position=\"0\"><color rgb=\"FF123456\"/></stop>"
    "<stop position=\"1\"><color rgb=\"FFFFFFFF\"/></stop></gradientFill></fill></fills>"
    "<borders><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border diagonalUp=\"1\"><left style=\"thin\"><color rgb=\"FFFF0000\"/></left><right style=\"double\"/>"
    "<top style=\"mediumDashDotDot\"/><bottom style=\"hair\"/><diagonal style=\"dashed\"><color "
    "indexed=\"12\"/></diagonal>"
    "</border></borders>"
    "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\"><alignment horizontal=\"centerContinuous\" "
    "vertical=\"center\" wrapText=\"1\" indent=\"2\" textRotation=\"255\" shrinkToFit=\"1\"/></xf>"
    "<xf numFmtId=\"14\" fontId=\"2\" fillId=\"3\"><alignment horizontal=\"justify\"/></xf>"
    "<xf numFmtId=\"0\" fillId=\"4\"/></cellXfs>"
    "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FFFFFFFF\"/><rgbColor rgb=\"FFFF0000\"/>"
    "<rgbColor rgb=\"FF00FF00\"/><rgbColor rgb=\"FF0000FF\"/><rgbColor rgb=\"FFFFFF00\"/><rgbColor rgb=\"FFFF00FF\"/>"
    "<rgbColor rgb=\"FF00FFFF\"/><rgbColor rgb=\"FF000000\"/><rgbColor rgb=\"FFFFFFFF\"/><rgbColor rgb=\"FFABCDEF\"/>"
    "</indexedColors></colors>");

// A part's tokens: "+a(v=1)" for a start with attribute v, "-a" for an
// end, "+t='text'" for an element t read with text().
QString tokens(XmlPart &part)
{
    // Reads until next() returns false, which the expected tokens show happens after the root's
    // end.
    QStringList out;
    while (part.next()) {
        if (part.isEnd()) {
            // An end token carries only the local name.
            out.append(u'-' + part.local().toString());
            continue;
        }
        // local() drops any prefix, so "x:a" gives "+a".
        QString token = u'+' + part.local().toString();
        // Only the attribute v is shown. Other attributes, and the namespace declarations, leave
        // no mark.
        if (part.hasAttribute(u"v"))
            token += QStringLiteral("(v=%1)").arg(part.attribute(u"v"));
        // text() reads t up to and including its end tag, so no "-t" follows a "+t" in any
        // expected string.
        if (part.local() == u"t")
            token += QStringLiteral("='%1'").arg(part.text());
        out.append(token);
    }
    return out.join(u' ');
}

} // namespace

class XlsxReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the cells of sheet row 1, and the texts they should show. The shared strings
    // in readsCellValues are 0 "one", 1 "two" and 2 with an escaped carriage return.
    void readsCellValues_data()
    {
        QTest::addColumn<QString>("cells");
        QTest::addColumn<QString>("expected");
        // -2E3 is stored in exponent form but shown by General as -2000.
        QTest::newRow("number") << "<c r=\"A1\"><v>1.5</v></c><c r=\"C1\"><v>-2E3</v></c>"
                                << "A1=1.5 C1=-2000";
        QTest::newRow("shared string") << "<c r=\"B1\" t=\"s\"><v>1</v></c>"
                                       << "B1=two";
        // An inline string joins its plain t and its runs: "in" + "line".
        QTest::newRow("inline string") << "<c r=\"A1\" t=\"inlineStr\"><is><t>in</t><r><t>line</t></r></is></c>"
                                       << "A1=inline";
        QTest::newRow("boolean and error") << "<c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"e\"><v>#DIV/0!</v></c>"
                                           << "A1=TRUE B1=#DIV/0!";
        QTest::newRow("formula cached values")
            << "<c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
            << "A1=2 B1=ab";
        QTest::newRow("formula without a value") << "<c r=\"A1\"><f>NOW()</f></c>"
                                                 << "";
        // Cells without r take the next column: A1, then B1, which is empty and so not listed,
        // then C1.
        QTest::newRow("no references") << "<c><v>1</v></c><c/><c><v>3</v></c>"
                                       << "A1=1 C1=3";
        // XF 1's "0.000" turns 2 into 2.000.
        QTest::newRow("custom number format") << "<c r=\"A1\" s=\"1\"><v>2</v></c>"
                                              << "A1=2.000";
        // Serial 45000 under format 14 in the 1900 date system.
        QTest::newRow("date") << "<c r=\"A1\" s=\"2\"><v>45000</v></c>"
                              << "A1=3/15/2023";
        // A t="d" cell holds an ISO date-time, which is read as the same date.
        QTest::newRow("ISO date cell") << "<c r=\"A1\" s=\"2\" t=\"d\"><v>2023-03-15T00:00:00</v></c>"
                                       << "A1=3/15/2023";
        QTest::newRow("escaped character") << "<c r=\"A1\" t=\"s\"><v>2</v></c>"
                                           << "A1=a\rb";
        // An XF index past the list falls back to a General-like format, so 7 shows as 7.
        QTest::newRow("style index out of range") << "<c r=\"A1\" s=\"99\"><v>7</v></c>"
                                                  << "A1=7";
        // XFE is column 16384, one past the last; row 1048577 is one past the last row. Both cells
        // are dropped, leaving no text.
        QTest::newRow("cell past the grid") << "<c r=\"XFE1\"><v>1</v></c><c r=\"A1048577\"><v>1</v></c>"
                                            << "";
    }
    void readsCellValues()
    {
        QFETCH(QString, cells);
        QFETCH(QString, expected);
        // %1 puts each data row's cells inside row 1. Both the shared strings and kStyles are
        // present in every case.
        const QByteArray file =
            PackageBuilder()
                .sharedStrings(QStringLiteral("<si><t>one</t></si><si><t>two</t></si><si><t>a_x000D_b</t></si>"))
                .styles(kStyles)
                .sheet(QStringLiteral("S"), QStringLiteral("<sheetData><row r=\"1\">%1</row></sheetData>").arg(cells))
                .bytes();
        const auto sheet = load(file);
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        QCOMPARE(texts(*sheet), expected);
    }

    // One package checks the date system, the active tab, hidden state, print names and the sheet
    // count.
    void readsWorkbookStructure()
    {
        const QByteArray file =
            PackageBuilder()
                .workbookExtra(QStringLiteral("<workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"1\"/>"
                                              "</bookViews>"),
                               QStringLiteral("<definedNames>"
                                              "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">"
                                              "'Second one'!$B$2:$D$9,'Second one'!$F$1:$F$3</definedName>"
                                              "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">"
                                              "'Second one'!$A:$B,'Second one'!$1:$2</definedName>"
                                              "<definedName name=\"_xlnm.Print_Area\">First!$A$1:$A$5</definedName>"
                                              "</definedNames>"))
                .styles(kStyles)
                .sheet(QStringLiteral("First"), QStringLiteral("<sheetData><row r=\"1\"><c r=\"A1\" s=\"2\"><v>0</v>"
                                                               "</c></row></sheetData>"))
                .sheet(QStringLiteral("Second one"), QString(), QStringLiteral("hidden"))
                .bytes();
        const auto workbook = open(file);
        QVERIFY2(workbook, qPrintable(workbook ? QString() : describe(workbook.error())));
        // Hidden worksheets are still listed and counted.
        QCOMPARE(workbook->worksheetNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Second one")}));
        QCOMPARE(workbook->activeWorksheet(), 1);
        QVERIFY(!workbook->isHidden(0));
        QVERIFY(workbook->isHidden(1));
        const auto first = workbook->readSheet(0);
        QVERIFY(first);
        QCOMPARE(first->cellAt(0, 0)->text, QStringLiteral("1/1/1904")); // 1904 date system
        // The workbook-wide Print_Area applies to First because its area names First. CellRange
        // reads {firstRow, lastRow, firstColumn, lastColumn}, so A1:A5 is {0,4,0,0}.
        QCOMPARE(first->pageSetup.printArea, (std::vector<model::CellRange>{{0, 4, 0, 0}}));
        const auto second = workbook->readSheet(1);
        QVERIFY(second);
        // Both areas of the local name are kept in order: $B$2:$D$9 is {1,8,1,3} and $F$1:$F$3 is
        // {0,2,5,5}.
        QCOMPARE(second->pageSetup.printArea, (std::vector<model::CellRange>{{1, 8, 1, 3}, {0, 2, 5, 5}}));
        QCOMPARE(second->pageSetup.titleColumns, (model::LineSpan{0, 1}));
        QCOMPARE(second->pageSetup.titleRows, (model::LineSpan{0, 1}));
        // Two worksheets, so index 2 is one past the last.
        QCOMPARE(workbook->readSheet(2).error().code(), ErrorCode::NoSuchSheet);
    }

    // The cells carry only a style, yet cellAt finds them, so a styled cell with no value is still
    // stored.
    void resolvesStyles()
    {
        const QByteArray file =
            PackageBuilder()
                .styles(kStyles)
                .sheet(QStringLiteral("S"),
                       QStringLiteral("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"/><c r=\"B1\" s=\"2\"/>"
                                      "<c r=\"C1\" s=\"3\"/></row></sheetData>"))
                .bytes();
        const auto sheet = load(file);
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        // XF 1: font 1, solid fill 2, border 1, and its alignment.
        const model::CellFormat &a = sheet->formatOf(*sheet->cellAt(0, 0));
        QCOMPARE(a.font.name, QStringLiteral("Arial"));
        QCOMPARE(a.font.sizePoints, 14.0);
        QVERIFY(a.font.bold);
        // Font 1 has <i val="0"/>, so the element alone does not turn italic on.
        QVERIFY(!a.font.italic);
        QCOMPARE(a.font.underline, model::UnderlineStyle::Double);
        QCOMPARE(a.font.colour, model::Rgb(0x203864)); // theme accent 1 (4472C4) darkened by half
        QCOMPARE(a.fill, std::optional<model::Rgb>(0x00FF00));
        QCOMPARE(a.left.line, model::BorderLine::Thin);
        QCOMPARE(a.left.colour, model::Rgb(0xFF0000));
        QCOMPARE(a.right.line, model::BorderLine::Double);
        QCOMPARE(a.top.line, model::BorderLine::MediumDashDotDot);
        QCOMPARE(a.bottom.line, model::BorderLine::Hair);
        QCOMPARE(a.diagonalUp.line, model::BorderLine::Dashed);
        QCOMPARE(a.diagonalUp.colour, model::Rgb(0x0000FF)); // index 12: past the workbook's list, the default
        QCOMPARE(a.diagonalDown.line, model::BorderLine::None);
        // centerContinuous is read as CentreAcrossSelection.
        QCOMPARE(a.horizontal, model::HorizontalAlignment::CentreAcrossSelection);
        QCOMPARE(a.vertical, model::VerticalAlignment::Centre);
        QVERIFY(a.wrap);
        QVERIFY(a.shrinkToFit);
        QCOMPARE(a.indent, 2);
        // textRotation 255 is kept as the number it is.
        QCOMPARE(a.rotation, 255);
        QCOMPARE(a.numberFormat, QStringLiteral("0.000"));

        // XF 2: font 2 with indexed colour 10 and superscript, the lightGray fill, and format 14.
        const model::CellFormat &b = sheet->formatOf(*sheet->cellAt(0, 1));
        QCOMPARE(b.font.colour, model::Rgb(0xABCDEF)); // the workbook's own palette
        QCOMPARE(b.font.script, model::Script::Superscript);
        QCOMPARE(b.fill, std::optional<model::Rgb>(0xBFBFBF)); // a quarter black on white
        QCOMPARE(b.horizontal, model::HorizontalAlignment::Justify);
        // Format 14 counts as a date format.
        QVERIFY(b.isDateFormat);

        // XF 3 has only the gradient fill.
        const model::CellFormat &c = sheet->formatOf(*sheet->cellAt(0, 2));
        QCOMPARE(c.fill, std::optional<model::Rgb>(0x123456)); // a gradient's first stop
    }

    void inheritsFromCellStyles()
    {
        // Style 1 has font 1, fill 2 and centred text. A cell XF takes what
        // it leaves out or does not apply from its style, keeps what it
        // gives itself.
        QString styles = kStyles;
        // The cellXfs element of kStyles is cut out and replaced; +10 is the length of
        // "</cellXfs>".
        const qsizetype from = styles.indexOf(QStringLiteral("<cellXfs>"));
        const qsizetype to = styles.indexOf(QStringLiteral("</cellXfs>")) + 10;
        // Cell XF 1 names style 1, turns its fill off with applyFill="0", and gives border 1
        // itself. Cell XF 2 gives format 0, font 0 and fill 0 itself, and applies its own right
        // alignment.
        styles.replace(
            from, to - from,
            QStringLiteral("<cellStyleXfs><xf/><xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"0\">"
                           "<alignment horizontal=\"center\"/></xf></cellStyleXfs>"
                           "<cellXfs><xf/><xf xfId=\"1\" fillId=\"0\" applyFill=\"0\" borderId=\"1\"/>"
                           "<xf xfId=\"1\" numFmtId=\"0\" fontId=\"0\" fillId=\"0\" applyAlignment=\"1\">"
                           "<alignment horizontal=\"right\"/></xf></cellXfs>"));
        const auto sheet =
            load(PackageBuilder()
                     .styles(styles)
                     .sheet(QStringLiteral("S"), QStringLiteral("<sheetData><row r=\"1\"><c r=\"A1\" "
                                                                "s=\"1\"><v>2</v></c><c r=\"B1\" "
                                                                "s=\"2\"><v>2</v></c></row></sheetData>"))
                     .bytes());
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        const model::CellFormat &based = sheet->formatOf(*sheet->cellAt(0, 0));
        // XF 1 gives no format or font, so style 1's "0.000" and font 1 apply: 2 shows as 2.000.
        QCOMPARE(sheet->cellAt(0, 0)->text, QStringLiteral("2.000"));
        QCOMPARE(based.font.name, QStringLiteral("Arial"));
        // applyFill="0" means the XF's own fill 0 is not applied, so style 1's solid green fill
        // stays.
        QCOMPARE(based.fill, std::optional<model::Rgb>(0x00FF00));
        QCOMPARE(based.left.line, model::BorderLine::Thin);
        QCOMPARE(based.horizontal, model::HorizontalAlignment::Centre);
        const model::CellFormat &own = sheet->formatOf(*sheet->cellAt(0, 1));
        // XF 2 gives format 0 itself, so 2 stays 2.
        QCOMPARE(sheet->cellAt(0, 1)->text, QStringLiteral("2"));
        QCOMPARE(own.font.name, QStringLiteral("Calibri"));
        // Fill 0 given and applied by the XF itself means no fill, even though the style has one.
        QCOMPARE(own.fill, std::nullopt);
        QCOMPARE(own.left.line, model::BorderLine::None);
        QCOMPARE(own.horizontal, model::HorizontalAlignment::Right);
    }

    void keepsStoredTextsGeneralShowsAlike()
    {
        // Where a stored number is taken as General's text, General must
        // give that text: numbers of every magnitude and count of decimals.
        for (const char *text : {"0.5", "1.50", "12345678901", "1e5", " 1", "+1", "01", "1.", "-0", "1.2.3", "-"})
            QVERIFY2(!isGeneralText(text), text);
        const auto general = quillary::numfmt::NumberFormat::parse(QStringLiteral("General"));
        QVERIFY(general.isGeneral());
        // A colour section makes a format other than plain General.
        QVERIFY(!quillary::numfmt::NumberFormat::parse(QStringLiteral("[Red]General")).isGeneral());
        // A fixed seed keeps the 20000 draws the same on every run.
        QRandomGenerator random(7);
        int taken = 0;
        for (int i = 0; i < 20000; ++i) {
            // Values lean positive, from -0.3 to 0.7 times a power of ten between 10^-3 and 10^11,
            // since bounded's upper end is not included.
            const double value = (random.generateDouble() - 0.3) * std::pow(10.0, random.bounded(-3, 12));
            // 0 to 11 decimals, so trailing zeros and long fractions are both drawn.
            const QByteArray text = QByteArray::number(value, 'f', random.bounded(0, 12));
            if (!isGeneralText(text))
                continue;
            ++taken;
            // Each accepted text must come back unchanged from formatGeneral, and from a parsed
            // General format in the 1900 system.
            QCOMPARE(quillary::numfmt::formatGeneral(text.toDouble()), QString::fromLatin1(text));
            QCOMPARE(general.format(text.toDouble(), false).text, QString::fromLatin1(text));
        }
        // Guards against a filter that accepts almost nothing and so proves nothing.
        QVERIFY(taken > 1000);
    }

    void readsHyperlinks()
    {
        // Three links take their targets from the sheet's relationships part. One has only a
        // location. Two have neither a usable target nor a usable range.
        const auto sheet = load(
            PackageBuilder()
                .sheet(QStringLiteral("S"),
                       QStringLiteral("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><hyperlinks>"
                                      "<hyperlink ref=\"A1\" r:id=\"rId1\" tooltip=\"Home\"/>"
                                      "<hyperlink ref=\"B2:C3\" r:id=\"rId2\"/><hyperlink ref=\"D4\" r:id=\"rId3\" "
                                      "location=\"Part\"/><hyperlink ref=\"E5\" location=\"'Other one'!B3\"/>"
                                      "<hyperlink ref=\"F6\"/><hyperlink ref=\"nowhere\" location=\"A1\"/>"
                                      "</hyperlinks>"))
                .part(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://x/relationships/hyperlink\" "
                      "Target=\"https://example.com/a?b=1&amp;c=2\" TargetMode=\"External\"/>"
                      "<Relationship Id=\"rId2\" Type=\"http://x/relationships/hyperlink\" "
                      "Target=\"mailto:someone@example.com\" TargetMode=\"External\"/>"
                      "<Relationship Id=\"rId3\" Type=\"http://x/relationships/hyperlink\" "
                      "Target=\"../Other%20book.xlsx\" TargetMode=\"External\"/></Relationships>")
                .bytes());
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        using Kind = model::Hyperlink::Kind;
        // Kinds follow the target: a web address is Web, mailto is Mail, and a relative path is
        // File. A location alone is InWorkbook. The ampersand entity in the target is decoded. F6
        // with no target, and "nowhere" with a ref that is not a range, give no link, so four are
        // expected.
        const std::vector<model::Hyperlink> expected = {
            {{0, 0, 0, 0}, Kind::Web, QStringLiteral("https://example.com/a?b=1&c=2"), {}, QStringLiteral("Home")},
            {{1, 2, 1, 2}, Kind::Mail, QStringLiteral("mailto:someone@example.com"), {}, {}},
            {{3, 3, 3, 3}, Kind::File, QStringLiteral("../Other%20book.xlsx"), QStringLiteral("Part"), {}},
            {{4, 4, 4, 4}, Kind::InWorkbook, {}, QStringLiteral("'Other one'!B3"), {}},
        };
        QCOMPARE(sheet->hyperlinks, expected);
    }

    void readsRichText()
    {
        // One shared string of two runs, plus a phonetic rPh run.
        const QByteArray file =
            PackageBuilder()
                .styles(kStyles)
                .sharedStrings(QStringLiteral("<si><r><t>plain </t></r><r><rPr><b/><sz val=\"20\"/>"
                                              "<rFont val=\"Arial\"/></rPr><t>bold</t></r>"
                                              "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>"))
                .sheet(QStringLiteral("S"), QStringLiteral("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                                           "<c r=\"A2\" t=\"s\"><v>0</v></c></row></sheetData>"))
                .bytes();
        const auto sheet = load(file);
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        const model::Cell &cell = *sheet->cellAt(0, 0);
        // The phonetic run's text is not part of the cell text.
        QCOMPARE(cell.text, QStringLiteral("plain bold"));
        const auto runs = sheet->runsOf(cell);
        // Runs count from character offsets: "plain " has 6 characters, so the bold run starts at
        // 6.
        QCOMPARE(runs.size(), size_t(2));
        QCOMPARE(runs[0].start, 0);
        // A run without rPr takes the cell's font, here font 0 of kStyles.
        QCOMPARE(runs[0].font.name, QStringLiteral("Calibri"));
        QCOMPARE(runs[1].start, 6);
        QVERIFY(runs[1].font.bold);
        QCOMPARE(runs[1].font.sizePoints, 20.0);
        QCOMPARE(runs[1].font.name, QStringLiteral("Arial"));
    }

    void readsLayout()
    {
        // The dimension names the whole grid, yet the expected extent is 5 by 5. So the extent
        // comes from the content: column E, and the merge reaching row 5.
        const QByteArray file =
            PackageBuilder()
                .styles(kStyles)
                .sheet(QStringLiteral("S"),
                       QStringLiteral(
                           "<dimension ref=\"A1:XFD1048576\"/>"
                           "<sheetViews><sheetView showGridLines=\"0\" workbookViewId=\"0\"><pane xSplit=\"2\" "
                           "ySplit=\"3\" topLeftCell=\"C4\" state=\"frozen\"/></sheetView></sheetViews>"
                           "<sheetFormatPr defaultRowHeight=\"15\"/>"
                           "<cols><col min=\"1\" max=\"1\" width=\"9.140625\"/><col min=\"2\" max=\"3\" width=\"20\" "
                           "customWidth=\"1\" style=\"1\"/><col min=\"4\" max=\"4\" width=\"5\" hidden=\"1\"/></cols>"
                           "<sheetData><row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"E2\"><v>1</v></c></row>"
                           "<row r=\"3\" hidden=\"1\" s=\"2\" customFormat=\"1\"/></sheetData>"
                           "<mergeCells count=\"1\"><mergeCell ref=\"A4:B5\"/></mergeCells>"))
                .bytes();
        const auto sheet = load(file);
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        QCOMPARE(sheet->rowCount, 5);
        QCOMPARE(sheet->columnCount, 5);
        QVERIFY(!sheet->showGridLines);
        QCOMPARE(sheet->frozenRows, 3);
        QCOMPARE(sheet->frozenColumns, 2);
        // Calibri 11 has 7-pixel digits: 9.140625 characters (padding included) are 64 pixels, 20 are 140.
        QCOMPARE(sheet->columnWidthsTwips, (std::vector<int>{64 * 15, 140 * 15, 140 * 15, 35 * 15, 64 * 15}));
        QCOMPARE(sheet->columnHidden, (std::vector<bool>{false, false, false, true, false}));
        // Heights in twips are points × 20: the default 15 pt gives 300 and row 2's 30 pt gives
        // 600. Hidden row 3 keeps the default height.
        QCOMPARE(sheet->rowHeightsTwips, (std::vector<int>{300, 600, 300, 300, 300}));
        QCOMPARE(sheet->rowHidden, (std::vector<bool>{false, false, true, false, false}));
        // Only columns B and C carry style 1, so column A has no format.
        QVERIFY(sheet->columnFormats.size() == 5 && sheet->columnFormats[1] && !sheet->columnFormats[0]);
        // Row 3 has customFormat="1" with s="2", so it carries a row format.
        QVERIFY(sheet->rowFormats.size() == 5 && sheet->rowFormats[2]);
        QCOMPARE(sheet->merged.size(), size_t(1));
        QCOMPARE(sheet->merged[0].lastColumn, 1);
    }

    void readsPageSetup()
    {
        // Sets one value for each page-setup field the test checks, in the elements a sheet stores
        // them in.
        const QByteArray file =
            PackageBuilder()
                .sheet(QStringLiteral("S"),
                       QStringLiteral(
                           "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><sheetData/>"
                           "<printOptions horizontalCentered=\"1\" headings=\"1\" gridLines=\"1\"/>"
                           "<pageMargins left=\"0.25\" right=\"0.5\" top=\"1\" bottom=\"1.25\" header=\"0.3\" "
                           "footer=\"0.2\"/>"
                           "<pageSetup paperSize=\"9\" scale=\"80\" fitToWidth=\"2\" fitToHeight=\"0\" "
                           "orientation=\"landscape\" pageOrder=\"overThenDown\" useFirstPageNumber=\"1\" "
                           "firstPageNumber=\"5\"/>"
                           "<headerFooter differentFirst=\"1\"><oddHeader>&amp;C&amp;P of &amp;N</oddHeader>"
                           "<oddFooter>&amp;L&amp;F</oddFooter><firstHeader>first</firstHeader></headerFooter>"
                           "<rowBreaks count=\"2\"><brk id=\"20\" max=\"16383\" man=\"1\"/><brk id=\"10\" "
                           "max=\"16383\" man=\"1\"/></rowBreaks><colBreaks><brk id=\"3\" man=\"1\"/></colBreaks>"))
                .bytes();
        const auto sheet = load(file);
        QVERIFY2(sheet, qPrintable(sheet ? QString() : describe(sheet.error())));
        const model::PageSetup &setup = sheet->pageSetup;
        QCOMPARE(setup.paperCode, std::optional<int>(9));
        QCOMPARE(setup.orientation, std::optional(model::PageOrientation::Landscape));
        QCOMPARE(setup.scalePercent, std::optional<int>(80));
        // fitToHeight="0" is kept as 0, not dropped.
        QCOMPARE(setup.fitTo, std::optional(model::FitToPages{2, 0}));
        QCOMPARE(setup.firstPageNumber, std::optional<int>(5));
        // overThenDown maps to AcrossThenDown.
        QCOMPARE(setup.order, model::PageOrder::AcrossThenDown);
        QCOMPARE(setup.leftMargin, std::optional<double>(0.25));
        QCOMPARE(setup.footerMargin, std::optional<double>(0.2));
        QVERIFY(setup.centreHorizontally);
        // verticalCentered is absent, which reads as false.
        QVERIFY(!setup.centreVertically);
        QVERIFY(setup.printHeadings);
        QCOMPARE(setup.printGridLines, std::optional<bool>(true));
        // The header and footer keep their ampersand codes once entities are decoded.
        QCOMPARE(setup.header, QStringLiteral("&C&P of &N"));
        QCOMPARE(setup.footer, QStringLiteral("&L&F"));
        // Breaks are stored as 20 then 10, and come back sorted.
        QCOMPARE(setup.rowBreaks, (std::vector<int>{10, 20}));
        QCOMPARE(setup.columnBreaks, (std::vector<int>{3}));
    }

    void readsStrictNamespaces()
    {
        // Strict packages name relationships and elements in other
        // namespaces, and may prefix every element.
        const QByteArray rels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
            "Target=\"/xl/workbook.xml\"/></Relationships>";
        const QByteArray workbookRels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/></Relationships>";
        const QByteArray workbook = "<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
                                    "xmlns:r=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"><x:sheets>"
                                    "<x:sheet name=\"Strict\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>";
        const QByteArray sheet = "<x:worksheet xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:sheetData>"
                                 "<x:row r=\"1\"><x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>s</x:t></x:is></x:c></x:row>"
                                 "</x:sheetData></x:worksheet>";
        // ZipWriter builds the package by hand, since these parts differ from what PackageBuilder
        // writes.
        const QByteArray file = ZipWriter()
                                    .add(QStringLiteral("_rels/.rels"), rels)
                                    .add(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels)
                                    .add(QStringLiteral("xl/workbook.xml"), workbook)
                                    .add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet, true)
                                    .bytes();
        const auto read = load(file);
        QVERIFY2(read, qPrintable(read ? QString() : describe(read.error())));
        // The sheet name from the strict workbook part reaches the model.
        QCOMPARE(read->name, QStringLiteral("Strict"));
        QCOMPARE(texts(*read), QStringLiteral("B1=s"));
    }

    // Each row is a whole part. Expected is either its tokens, or "!" and text the error detail
    // must contain.
    void tokenizesXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected"); // the tokens, or "!" and a part of the error
        // Named, hex and decimal references in attributes and text. &#x1F600; lies past the basic
        // plane and becomes a surrogate pair.
        QTest::newRow("references") << QByteArray(
            "<a v=\"x&amp;y&#x41;&#66;&lt;\"><t>&quot;1&apos;&gt;&#x1F600;</t></a>")
                                    << QStringLiteral("+a(v=x&yAB<) +t='\"1'>\U0001F600' -a");
        QTest::newRow("empty elements and quotes")
            << QByteArray("<a><b/><c v='1' /><d v=\"\"></d></a>") << QStringLiteral("+a +b -b +c(v=1) -c +d(v=) -d -a");
        // The declaration, comments, processing instructions and a trailing newline give no
        // tokens. CDATA text is kept as it stands, without decoding &amp;.
        QTest::newRow("CDATA, comments, instructions")
            << QByteArray("<?xml version=\"1.0\"?><!-- x --><a><?pi <b>?><t>a<![CDATA[<x>&amp;]]><!--c-->b</t></a>\n")
            << QStringLiteral("+a +t='a<x>&amp;b' -a");
        // In attributes, a tab and a CR LF each become one space. In text, both CR LF and a lone
        // CR become LF.
        QTest::newRow("line ends") << QByteArray("<a v=\"1\t2\r\n3\"><t>1\r\n2\r3</t></a>")
                                   << QStringLiteral("+a(v=1 2 3) +t='1\n2\n3' -a");
        // The expected tokens show what is picked: b, with both r:v and v, shows q; c, with only
        // r:v, shows p.
        QTest::newRow("prefixes and namespace declarations")
            << QByteArray("<x:a xmlns:x=\"u\" xmlns:v=\"n\"><b r:v=\"p\" v=\"q\"/><x:c r:v=\"p\"/></x:a>")
            << QStringLiteral("+a +b(v=q) -b +c(v=p) -c -a");
        // text() skips a nested element and its text, keeping only t's own text.
        QTest::newRow("text skipped inside an element")
            << QByteArray("<a><t>x<b>y</b>z</t></a>") << QStringLiteral("+a +t='xz' -a");
        QTest::newRow("UTF-16 with a byte order mark")
            << QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"<a v=\"\u00E9\"/>"), 20)
            << QStringLiteral("+a(v=\u00E9) -a");
        QTest::newRow("8-bit encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>")
                                        << QStringLiteral("+a(v=\u00E9) -a");
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF<a/>") << QStringLiteral("+a -a");
        // DOCTYPE is refused outright, so its entities are never expanded.
        QTest::newRow("DOCTYPE") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>")
                                 << QStringLiteral("!DOCTYPE");
        QTest::newRow("entity") << QByteArray("<a>&e;</a>") << QStringLiteral("!entity reference, which is refused");
        QTest::newRow("entity in an attribute") << QByteArray("<a v=\"&e;\"/>") << QStringLiteral("!entity reference");
        QTest::newRow("bare ampersand") << QByteArray("<a>x & y</a>") << QStringLiteral("!starts no reference");
        QTest::newRow("character zero") << QByteArray("<a>&#0;</a>") << QStringLiteral("!names no character");
        QTest::newRow("surrogate") << QByteArray("<a>&#xD800;</a>") << QStringLiteral("!names no character");
        // The line number in the message counts the two newlines before the bad end tag.
        QTest::newRow("mismatched end") << QByteArray("<a>\n\n<b></a></b>")
                                        << QStringLiteral("!line 3: the end tag </a> where </b>");
        QTest::newRow("attribute twice") << QByteArray("<a v=\"1\" v=\"2\"/>") << QStringLiteral("!given twice");
        QTest::newRow("unquoted value") << QByteArray("<a v=1/>") << QStringLiteral("!without quotes");
        QTest::newRow("'<' in a value") << QByteArray("<a v=\"<\"/>") << QStringLiteral("!'<' inside");
        QTest::newRow("attributes run together") << QByteArray("<a v=\"1\"w=\"2\"/>") << QStringLiteral("!white space");
        QTest::newRow("bad name") << QByteArray("<1a/>") << QStringLiteral("!a name that starts with '1'");
        QTest::newRow("text after the element") << QByteArray("<a/>x") << QStringLiteral("!outside");
        QTest::newRow("two elements") << QByteArray("<a/><b/>") << QStringLiteral("!second element");
        QTest::newRow("cut short") << QByteArray("<a><b>x") << QStringLiteral("!ends in the middle");
        QTest::newRow("cut in a tag") << QByteArray("<a><b v=\"1") << QStringLiteral("!ends in the middle");
        // An empty part fails in the same way as a part cut short.
        QTest::newRow("empty") << QByteArray() << QStringLiteral("!ends in the middle");
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><a/>") << QStringLiteral("!encoding x-none");
    }
    // A row either compares its tokens or must throw. A throw is accepted only if the row expected
    // an error, and the detail names the part and a line.
    void tokenizesXml()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        XmlPart part(xml, QStringLiteral("p.xml"));
        try {
            QCOMPARE(tokens(part), expected);
        } catch (const model::Error &error) {
            QVERIFY2(expected.startsWith(u'!') && error.detail().contains(expected.mid(1)), qPrintable(error.detail()));
            QVERIFY(error.detail().startsWith(QStringLiteral("p.xml, line ")));
        }
    }

    void readsTextAcrossChunks()
    {
        // References, CR LF pairs and tags fall on every offset of the
        // tokenizer's 64 KiB chunks.
        QByteArray xml("<a>");
        QStringList expected;
        // The part grows past 3 << 16 bytes, so at least three chunk boundaries fall inside it.
        while (xml.size() < (3 << 16)) {
            xml += "<t v=\"&#x41;&amp;\">";
            QString text;
            // Pieces of 5, 2 and 1 bytes in turn, with 997 pieces per element, so the boundaries
            // land at shifting offsets inside references, inside CR LF pairs and inside tags.
            for (int i = 0; i < 997; ++i) {
                xml += i % 3 == 0 ? QByteArray("&amp;") : i % 3 == 1 ? QByteArray("\r\n") : QByteArray("x");
                text += i % 3 == 0 ? u'&' : i % 3 == 1 ? u'\n' : u'x';
            }
            xml += "</t>";
            expected.append(QStringLiteral("+t(v=A&)='%1'").arg(text));
        }
        XmlPart part(xml + "</a>", QStringLiteral("p.xml"));
        QCOMPARE(tokens(part), QStringLiteral("+a %1 -a").arg(expected.join(u' ')));
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QString>("detail");
        // A package that reads correctly; the first row cuts it in half.
        const QByteArray good = PackageBuilder().sheet(QStringLiteral("S"), QStringLiteral("<sheetData/>")).bytes();
        QTest::newRow("truncated") << good.first(good.size() / 2) << ErrorCode::DamagedWorkbook
                                   << "no end of central directory";
        // A 22-byte end-of-central-directory record and nothing else, which is a valid ZIP with no
        // members.
        QTest::newRow("empty archive") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << ErrorCode::NotAWorkbook
                                       << "empty ZIP archive";
        QTest::newRow("not a package") << QByteArray("hello") << ErrorCode::NotAWorkbook << "not a ZIP package";
        // Names that differ only in case count as the same member.
        QTest::newRow("part named twice")
            << ZipWriter().add(QStringLiteral("a.xml"), "x").add(QStringLiteral("A.xml"), "y").bytes()
            << ErrorCode::DamagedWorkbook << "two members named A.xml";
        QTest::newRow("no workbook part") << ZipWriter().add(QStringLiteral("a.xml"), "<a/>").bytes()
                                          << ErrorCode::DamagedWorkbook << "no workbook part";
        // A package of another document type is called NotAWorkbook, not damaged.
        QTest::newRow("a document") << ZipWriter().add(QStringLiteral("word/document.xml"), "<a/>").bytes()
                                    << ErrorCode::NotAWorkbook << "Word";
        // An entity that expands others must be refused at the DOCTYPE, before any expansion.
        QTest::newRow("DOCTYPE with entities")
            << PackageBuilder()
                   .sheet(QStringLiteral("S"), QStringLiteral("<sheetData/>"))
                   .part(QStringLiteral("xl/workbook.xml"),
                         "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                         "<workbook><sheets><sheet name=\"&b;\" r:id=\"rId1\"/></sheets></workbook>")
                   .bytes()
            << ErrorCode::DamagedWorkbook << "DOCTYPE";
        QTest::newRow("XML cut short") << PackageBuilder()
                                              .sheet(QStringLiteral("S"), QStringLiteral("<sheetData/>"))
                                              .part(QStringLiteral("xl/workbook.xml"),
                                                    "<workbook><sheets><sheet name=\"x\"")
                                              .bytes()
                                       << ErrorCode::DamagedWorkbook << "xl/workbook.xml, line 1";
        // No shared strings part means a table of 0 entries. The row has no r, yet the cell's own
        // r="C3" appears in the detail.
        QTest::newRow("shared string out of range")
            << PackageBuilder()
                   .sheet(QStringLiteral("S"), QStringLiteral("<sheetData><row><c r=\"C3\" t=\"s\"><v>5</v></c></row>"
                                                              "</sheetData>"))
                   .bytes()
            << ErrorCode::DamagedWorkbook << "cell C3: shared string 5 of 0";
        // An empty workbook relationships part leaves the sheet with no part, so the error comes
        // from readSheet.
        QTest::newRow("worksheet part missing")
            << PackageBuilder()
                   .sheet(QStringLiteral("S"), QStringLiteral("<sheetData/>"))
                   .part(QStringLiteral("xl/_rels/workbook.xml.rels"), "<Relationships/>")
                   .bytes()
            << ErrorCode::DamagedWorkbook << "has no part";
    }
    // load returns errors from both the open and the sheet read, so one check covers both stages.
    void refusesBadInput()
    {
        QFETCH(QByteArray, file);
        QFETCH(ErrorCode, code);
        QFETCH(QString, detail);
        const auto sheet = load(file);
        QVERIFY(!sheet);
        QVERIFY2(sheet.error().code() == code && sheet.error().detail().contains(detail),
                 qPrintable(describe(sheet.error())));
    }

    void boundsWhatPartsUnpackTo_data()
    {
        QTest::addColumn<qint64>("partBytes");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<qint64>("ratio");
        QTest::addColumn<QString>("detail");
        // The columns give, in order, the first, second and fourth ZipLimits values. The third
        // stays at 1 << 20 in every row.
        QTest::newRow("one part too large")
            << qint64(1 << 20) << qint64(1 << 30) << qint64(1000000) << "more than 1 MiB";
        QTest::newRow("all parts too large")
            << qint64(1 << 30) << qint64(3 << 20) << qint64(1000000) << "parts read so far";
        // About 2 MiB from about 2 KiB is a ratio near 1000, past the limit of 100.
        QTest::newRow("ratio") << qint64(1 << 30) << qint64(1 << 30) << qint64(100) << "100 times its stored size";
    }
    void boundsWhatPartsUnpackTo()
    {
        QFETCH(qint64, partBytes);
        QFETCH(qint64, totalBytes);
        QFETCH(qint64, ratio);
        QFETCH(QString, detail);
        // Two parts of 2 MiB of zeros each: they pack to about 2 KiB.
        const QByteArray zeros(2 << 20, '0');
        const ZipArchive archive(ZipWriter().add(QStringLiteral("a"), zeros).add(QStringLiteral("b"), zeros).bytes(),
                                 ZipLimits{partBytes, totalBytes, 1 << 20, ratio});
        try {
            // In the first row this line already throws, so the catch is reached before the second
            // read.
            QCOMPARE(archive.read(QStringLiteral("a"))->size(), zeros.size());
            archive.read(QStringLiteral("b"));
            // Reached only if both reads pass, which no row allows.
            QFAIL("read past the limits");
        } catch (const model::Error &error) {
            QCOMPARE(error.code(), ErrorCode::WorkbookTooLarge);
            QVERIFY2(error.detail().contains(detail), qPrintable(error.detail()));
        }
    }

    void detectsDamagedData()
    {
        QByteArray text;
        // Varied letters, so the deflated data is not a trivial run and a flipped byte lands in
        // real coded data.
        for (int i = 0; i < 5000; ++i)
            text.append(char('a' + (i * 7919) % 26));
        QByteArray file = ZipWriter().add(QStringLiteral("a"), text).bytes();
        file[35] = char(file[35] ^ 0x55); // inside the deflated data
        const ZipArchive archive(file);
        try {
            // The read must throw DamagedWorkbook rather than return altered bytes.
            archive.read(QStringLiteral("a"));
            QFAIL("damaged data read");
        } catch (const model::Error &error) {
            QCOMPARE(error.code(), ErrorCode::DamagedWorkbook);
        }
    }

    // Each expected area reads sheet:firstRow-lastRow,firstColumn-lastColumn, with areas separated
    // by spaces.
    void parsesReferences_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cells") << "Sheet1!$A$1:$C$3"
                               << "Sheet1:0-2,0-2";
        // Quotes around a sheet name hold a comma and a space, and a doubled apostrophe stands for
        // one.
        QTest::newRow("quoted") << "'It''s, here'!B2"
                                << "It's, here:1-1,1-1";
        // A rows-only area spans every column, and a columns-only area spans every row.
        QTest::newRow("rows and columns") << "S!$1:$2,S!$A:$B"
                                          << "S:0-1,0-16383 S:0-1048575,0-1";
        // An area past the grid, or a #REF!, gives no areas at all.
        QTest::newRow("past the grid") << "S!A1:XFE2"
                                       << "";
        QTest::newRow("reference error") << "S!#REF!"
                                         << "";
    }
    void parsesReferences()
    {
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        QStringList areas;
        // Areas are listed in the order the formula gives them.
        for (const NameArea &area : parseNameAreas(formula))
            areas.append(QStringLiteral("%1:%2-%3,%4-%5")
                             .arg(area.sheet)
                             .arg(area.range.firstRow)
                             .arg(area.range.lastRow)
                             .arg(area.range.firstColumn)
                             .arg(area.range.lastColumn));
        QCOMPARE(areas.join(u' '), expected);
    }
};

QUILLARY_TEST_MAIN(XlsxReaderTest)
#include "xlsx_reader_test.moc"

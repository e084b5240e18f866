// A sheet's PDF read back with poppler's tools: its pages follow
// the sheet's page setup, its text layer holds each cell's text as written
// (once, though a page's edge cuts it), and its information names the
// workbook and the sheet.
#include "components/pdf_exporter/pdf_exporter.h"
#include "components/sheet_painter/sheet_document.h"
#include "model/testing/sheet_builder.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace quillary;
using model::testing::SheetBuilder;

namespace {

// The tool's standard output, or a skip when poppler-utils are missing.
std::optional<QString> run(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The sheet as "Save Excel File to PDF" writes it, from a workbook named
// book.xls.
void writeSheetPdf(model::Sheet sheet, const QString &pdf)
{
    const model::Document document =
        components::layOutSheetDocument(model::SheetView::build(std::move(sheet)), model::defaultPageLayout(QLocale()),
                                        QFileInfo(pdf).dir().filePath(QStringLiteral("book.xls")))
            .value();
    components::writeDocumentPdf(document, pdf).value();
}

QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Rows of 20 points, columns of 100 points, each cell "r<row>c<column>".
SheetBuilder numbered(int rows, int columns)
{
    SheetBuilder builder(rows, columns);
    for (int r = 0; r < rows; ++r) {
        builder.rowHeight(r, 400);
        for (int c = 0; c < columns; ++c)
            builder.text(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    for (int c = 0; c < columns; ++c)
        builder.columnWidth(c, 2000);
    return builder;
}

// Texts with the page (from 1) each must be on.
using PageTexts = QList<std::pair<int, QString>>;

} // namespace

Q_DECLARE_METATYPE(quillary::model::Sheet)

class SheetPdfTextTest : public QObject
{
    Q_OBJECT

private slots:
    void followsThePageSetup_data();
    void followsThePageSetup();
    // With ligatures, a face that has them ("Calibri" falls back to one)
    // drew "ti" and "ffi" as one glyph each, and the text read "wri ng".
    void textLayerHasNoLigatures()
    {
        const QStringList families = {QStringLiteral("Calibri"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif")};
        const QString words = QStringLiteral("office fluffy writing affine");
        SheetBuilder builder(int(families.size()), 1);
        builder.sheet().columnWidthsTwips[0] = 6000;
        builder.sheet().name = QStringLiteral("Data");
        for (int i = 0; i < families.size(); ++i) {
            model::CellFormat format = builder.defaultFormat();
            format.font.name = families[i];
            builder.text(i, 0, words, builder.addFormat(format));
        }
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        writeSheetPdf(builder.build(), pdf);

        const auto text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        if (!text)
            QSKIP("pdftotext (poppler-utils) is not installed");
        QCOMPARE(text->count(words), families.size());
        const auto info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info && info->contains(QStringLiteral("book.xls - Data")));
    }

    // A cell of several fonts is drawn as one text, each character once; a
    // shrunk text is whole; a number too wide for its column reads as the
    // "#" signs that stand for it, a General one in fewer digits, as on
    // screen.
    void textLayerHasRunsShrunkTextsAndHashes()
    {
        const QString rich = QStringLiteral("Revenue 2024 (net) in EUR");
        const QString shrunk = QStringLiteral("A heading shrunk into a narrow column");
        SheetBuilder builder(4, 1);
        builder.sheet().name = QStringLiteral("Data");
        model::CellFormat format = builder.defaultFormat();
        model::Font bold = format.font;
        bold.bold = true;
        bold.colour = 0xC00000;
        model::Font superscript = format.font;
        superscript.script = model::Script::Superscript;
        model::Font underlined = format.font;
        underlined.underline = model::UnderlineStyle::DoubleAccounting;
        underlined.strikeOut = true;
        builder.sheet().richTexts.push_back({{8, bold}, {12, superscript}, {13, format.font}, {19, underlined}});
        builder.text(0, 0, rich);
        builder.sheet().rows[0].back().runs = 1;
        format.shrinkToFit = true;
        builder.text(1, 0, shrunk, builder.addFormat(format));
        model::CellFormat whole = builder.defaultFormat();
        whole.numberFormat = QStringLiteral("0");
        builder.cell(2, 0, model::ValueKind::Number, QStringLiteral("123456789012345"), builder.addFormat(whole),
                     123456789012345.0);
        builder.cell(3, 0, model::ValueKind::Number, QStringLiteral("0.333333333333333"), 0, 1.0 / 3);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        writeSheetPdf(builder.build(), pdf);

        const auto text = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        if (!text)
            QSKIP("pdftotext (poppler-utils) is not installed");
        QCOMPARE(text->count(rich), 1);
        QCOMPARE(text->count(shrunk), 1);
        QVERIFY2(!text->contains(QStringLiteral("2345678")), qPrintable(*text));
        QVERIFY2(text->contains(QStringLiteral("#####")), qPrintable(*text));
        // A General number in as many digits as its column shows.
        QVERIFY2(text->contains(QStringLiteral("0.3333")) && !text->contains(QStringLiteral("0.333333333")),
                 qPrintable(*text));
    }
};

void SheetPdfTextTest::followsThePageSetup_data()
{
    QTest::addColumn<model::Sheet>("sheet");
    QTest::addColumn<QSizeF>("pageSize"); // points, every page
    QTest::addColumn<int>("pageCount");
    // Texts found once in the whole document, whitespace aside (a text a
    // page's edge cuts may show as two pieces), each on the page given.
    QTest::addColumn<PageTexts>("onPage");
    QTest::addColumn<QStringList>("onEveryPage");

    const QSizeF a4Landscape(842, 595);
    const QSizeF letter(612, 792); // 468 x 648 points within 1-inch margins

    SheetBuilder landscape = numbered(3, 3);
    landscape.sheet().pageSetup.paperCode = 9;
    landscape.sheet().pageSetup.orientation = model::PageOrientation::Landscape;
    QTest::newRow("landscape A4") << landscape.build() << a4Landscape << 1 << PageTexts{{1, QStringLiteral("r2c2")}}
                                  << QStringList{};

    // 30 columns of 100 points: 7 pages wide at 100 %, one page at 15 %.
    SheetBuilder fit = numbered(40, 30);
    fit.sheet().pageSetup.paperCode = 1;
    fit.sheet().pageSetup.fitTo = model::FitToPages{1, 0};
    QTest::newRow("fit to one page wide")
        << fit.build() << letter << 1 << PageTexts{{1, QStringLiteral("r0c0")}, {1, QStringLiteral("r39c29")}}
        << QStringList{};

    // 100 rows of 20 points: 32 on the first page, then 31 under the title.
    SheetBuilder titles = numbered(100, 2);
    titles.sheet().rows[0][0].text = QStringLiteral("Heading");
    titles.sheet().rows[0][1].text = QStringLiteral("Amount");
    titles.sheet().pageSetup.paperCode = 1;
    titles.sheet().pageSetup.titleRows = model::LineSpan{0, 0};
    QTest::newRow("print titles") << titles.build() << letter << 4
                                  << PageTexts{{1, QStringLiteral("r31c0")},
                                               {2, QStringLiteral("r32c0")},
                                               {4, QStringLiteral("r99c1")}}
                                  << QStringList{QStringLiteral("Heading"), QStringLiteral("Amount")};

    SheetBuilder breaks = numbered(10, 2);
    breaks.sheet().pageSetup.paperCode = 1;
    breaks.sheet().pageSetup.rowBreaks = {4};
    QTest::newRow("a page break") << breaks.build() << letter << 2
                                  << PageTexts{{1, QStringLiteral("r3c1")}, {2, QStringLiteral("r4c0")}}
                                  << QStringList{};

    SheetBuilder header = numbered(10, 2);
    header.sheet().name = QStringLiteral("Sales");
    header.sheet().pageSetup.paperCode = 1;
    header.sheet().pageSetup.rowBreaks = {5};
    header.sheet().pageSetup.header = QStringLiteral("&L&F&CPage &P of &N&R&\"Liberation Serif,Bold\"&14&A");
    header.sheet().pageSetup.footer = QStringLiteral("&CSmith &&&& Sons");
    QTest::newRow("a header with page numbers")
        << header.build() << letter << 2
        << PageTexts{{1, QStringLiteral("Page 1 of 2")}, {2, QStringLiteral("Page 2 of 2")}}
        << QStringList{QStringLiteral("book.xls"), QStringLiteral("Sales"), QStringLiteral("Smith && Sons")};

    // A 1000-point column: bands of 468, 468 and 64 points. Its centred
    // text (about 300 points) falls on the first two.
    const QString centred = QStringLiteral("A title centred in a column far wider than the paper it is on");
    SheetBuilder wide(2, 2);
    model::CellFormat centre = wide.defaultFormat();
    centre.horizontal = model::HorizontalAlignment::Centre;
    wide.columnWidth(0, 20000).text(0, 0, centred, wide.addFormat(centre)).text(1, 1, QStringLiteral("after"));
    wide.sheet().pageSetup.paperCode = 1;
    QTest::newRow("a column wider than the page")
        << wide.build() << letter << 3 << PageTexts{{1, centred}, {3, QStringLiteral("after")}} << QStringList{};

    // 48-point columns, 9 to a page: the text runs from column 0 well into
    // the second page.
    const QString running =
        QStringLiteral("This remark runs on over its empty neighbours and past the right edge of the first page "
                       "until it ends somewhere on the second one");
    SheetBuilder overflow(1, 20);
    overflow.text(0, 0, running);
    overflow.sheet().pageSetup.paperCode = 1;
    QTest::newRow("a long overflowing text")
        << overflow.build() << letter << 2 << PageTexts{{1, running}} << QStringList{};

    // A block of 20 columns (960 points) over three pages across; its
    // centred title, about 480 points from the left, on the second.
    const QString merged = QStringLiteral("Northern region");
    SheetBuilder merge(2, 20);
    merge.text(0, 0, merged, merge.addFormat(centre)).merge(0, 0, 0, 19);
    merge.text(1, 0, QStringLiteral("first")).text(1, 19, QStringLiteral("last"));
    merge.sheet().pageSetup.paperCode = 1;
    // Inch margins: 468 points across, so the 960 points take three pages.
    merge.sheet().pageSetup.leftMargin = merge.sheet().pageSetup.rightMargin = 1.0;
    QTest::newRow("a wide centred merge")
        << merge.build() << letter << 3
        << PageTexts{{1, QStringLiteral("first")}, {2, merged}, {3, QStringLiteral("last")}} << QStringList{};

    // Texts whose hidden parts lie off the paper, where a PDF's text
    // ends: they are kept on the paper, unseen, once and in order.
    const QString sentence = QStringLiteral("Every word of this sentence is kept in the text of the page ");
    // Two columns of 48 points: the text runs past the sheet's last
    // column and the paper's right edge, some 1,500 points on. The sheet
    // prints the columns it runs over, nine to a page; a print area of
    // the two columns cuts it.
    const QString pastLast = sentence.repeated(6) + QStringLiteral("up to its very end");
    SheetBuilder last(1, 2);
    last.text(0, 0, pastLast);
    last.sheet().pageSetup.paperCode = 1;
    QTest::newRow("a text past the last column and the paper")
        << last.build() << letter << 4 << PageTexts{{1, pastLast}, {4, QStringLiteral("very end")}} << QStringList{};
    last.sheet().pageSetup.printArea = {{.firstRow = 0, .lastRow = 0, .firstColumn = 0, .lastColumn = 1}};
    QTest::newRow("a text past the print area and the paper")
        << last.build() << letter << 1 << PageTexts{{1, pastLast}} << QStringList{};

    // Centred in the first column: its start lies left of the paper.
    const QString title = QStringLiteral("A centred title ") + sentence.repeated(4) + QStringLiteral("to its end");
    SheetBuilder centredTitle(2, 1);
    centredTitle.text(0, 0, title, centredTitle.addFormat(centre)).text(1, 0, QStringLiteral("below"));
    centredTitle.sheet().pageSetup.paperCode = 1;
    QTest::newRow("a centred title wider than the paper")
        << centredTitle.build() << letter << 1 << PageTexts{{1, title}, {1, QStringLiteral("below")}} << QStringList{};

    // Wrapped in a 100-point cell of one row: some 90 lines, most of them
    // hidden below the cell and the paper.
    const QString note = sentence.repeated(24) + QStringLiteral("and the last line");
    SheetBuilder tall(1, 1);
    model::CellFormat wrap = tall.defaultFormat();
    wrap.wrap = true;
    tall.columnWidth(0, 2000).text(0, 0, note, tall.addFormat(wrap));
    tall.sheet().pageSetup.paperCode = 1;
    QTest::newRow("wrapped lines below their cell and the paper")
        << tall.build() << letter << 1 << PageTexts{{1, note}} << QStringList{};

    // 32,000 characters of numbered words, some 160,000 points, run over
    // the 39 columns of the print area, four pages across; the rest hidden.
    QString words;
    for (int i = 1; words.size() < 32000; ++i)
        words += QStringLiteral("w%1 ").arg(i, 5, 10, QLatin1Char('0'));
    SheetBuilder longest(1, 39);
    longest.text(0, 0, words);
    longest.sheet().pageSetup.paperCode = 1;
    longest.sheet().pageSetup.printArea = {{.firstRow = 0, .lastRow = 0, .firstColumn = 0, .lastColumn = 38}};
    QTest::newRow("a 32,000-character text")
        << longest.build() << letter << 4 << PageTexts{{1, words}, {4, QStringLiteral("w04572")}} << QStringList{};
}

void SheetPdfTextTest::followsThePageSetup()
{
    QFETCH(model::Sheet, sheet);
    QFETCH(QSizeF, pageSize);
    QFETCH(int, pageCount);
    QFETCH(PageTexts, onPage);
    QFETCH(QStringList, onEveryPage);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    writeSheetPdf(std::move(sheet), pdf);
    const auto info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                      QStringLiteral("9999"), pdf});
    if (!info)
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QVERIFY2(info->contains(QStringLiteral("Pages:           %1\n").arg(pageCount)), qPrintable(*info));
    const QRegularExpression size(QStringLiteral("size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    int sized = 0;
    for (const QRegularExpressionMatch &match : size.globalMatch(*info)) {
        ++sized;
        QVERIFY2(qAbs(match.captured(1).toDouble() - pageSize.width()) < 1
                     && qAbs(match.captured(2).toDouble() - pageSize.height()) < 1,
                 qPrintable(match.captured(0)));
    }
    QVERIFY2(sized == pageCount, qPrintable(*info));

    // Each page's text in the order it is drawn: hidden text shrunk onto
    // the paper is in its place there, though a reader that orders text by
    // size and position would put a tiny stretch after its line.
    QStringList pages;
    for (int page = 1; page <= pageCount; ++page) {
        const QString number = QString::number(page);
        pages.append(*run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                                        QStringLiteral("-raw"), pdf, QStringLiteral("-")}));
    }
    const QString all = withoutSpaces(pages.join(QString()));
    for (const auto &[page, text] : onPage) {
        QVERIFY2(all.count(withoutSpaces(text)) == 1, qPrintable(text + QStringLiteral(" in:\n") + pages.join(u'\f')));
        QVERIFY2(withoutSpaces(pages[page - 1]).contains(withoutSpaces(text).left(8)),
                 qPrintable(text + QStringLiteral(" on page ") + QString::number(page)));
    }
    for (const QString &text : onEveryPage) {
        for (const QString &page : pages)
            QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral(" in:\n") + page));
    }
}

QUILLARY_TEST_MAIN(SheetPdfTextTest)
#include "sheet_pdf_text_test.moc"

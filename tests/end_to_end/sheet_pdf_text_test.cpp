// A captured sheet's PDF read back with poppler's tools: its text layer
// holds each cell's text as written, and its information names the
// workbook and the sheet.
#include "components/document_renderer/document_renderer.h"
#include "components/grid/sheet_grid_core.h"
#include "components/pdf_exporter/pdf_exporter.h"
#include "model/testing/sheet_builder.h"
#include "support/test_support.h"

#include <QProcess>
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

} // namespace

class SheetPdfTextTest : public QObject
{
    Q_OBJECT

private slots:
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
        components::SheetGridCore grid;
        QTemporaryDir dir;
        grid.setSheet(builder.build(), dir.filePath(QStringLiteral("book.xls")));
        components::DocumentRenderer renderer([&grid](quint32) -> const components::Capturable * { return &grid; });
        renderer.BeginNewDocument();
        renderer.CaptureWindow(grid.WindowHandle());
        renderer.FinishDocument();
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        components::PdfExporter().WriteDocumentPdf(renderer, pdf);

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
        components::SheetGridCore grid;
        QTemporaryDir dir;
        grid.setSheet(builder.build(), dir.filePath(QStringLiteral("book.xls")));
        components::DocumentRenderer renderer([&grid](quint32) -> const components::Capturable * { return &grid; });
        renderer.BeginNewDocument();
        renderer.CaptureWindow(grid.WindowHandle());
        renderer.FinishDocument();
        const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
        components::PdfExporter().WriteDocumentPdf(renderer, pdf);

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

QUILLARY_TEST_MAIN(SheetPdfTextTest)
#include "sheet_pdf_text_test.moc"

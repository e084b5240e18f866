// Every real workbook's first sheet, captured as "Save Excel File to PDF"
// captures it after "Open Excel File": each text that the sheet shows and
// prints is in the PDF's text as pdftotext reads it, whitespace aside.
#include "components/pdf_exporter/pdf_exporter.h"
#include "components/sheet_painter/column_fit.h"
#include "components/sheet_painter/sheet_document.h"
#include "model/error.h"
#include "numfmt/number_format.h"
#include "readers/xls/xls_reader.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

using namespace quillary;

namespace {

// Whitespace and control characters aside: pdftotext puts its own spaces
// and line ends between and inside texts, and no font draws a control.
QString comparable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text) {
        if (!ch.isSpace() && ch.category() != QChar::Other_Control && ch.category() != QChar::Other_Format)
            result.append(ch);
    }
    return result;
}

// Whether `text` is in `all` whole, or in at most `pieces` pieces, one
// after the other in the text but each found somewhere: a text that a
// page's edge cuts is read as one piece per page, a wrapped one as one
// piece per line and page.
bool foundInPieces(const QString &all, QStringView text, int pieces)
{
    if (all.contains(text))
        return true;
    if (pieces <= 1)
        return false;
    // The longest head found (every shorter one is found too).
    qsizetype low = 0;
    qsizetype high = text.size();
    while (high - low > 1) {
        const qsizetype middle = (low + high) / 2;
        (all.contains(text.left(middle)) ? low : high) = middle;
    }
    return low > 0 && foundInPieces(all, text.mid(low), pieces - 1);
}

// Pieces allowed: two for a short text, one more for every 30
// characters of a longer one (a line of a wrapped text cut by a page edge).
int piecesOf(const QString &text)
{
    return 2 + int(text.size() / 30);
}

bool inPrintArea(const model::PageSetup &setup, int row, int column)
{
    if (setup.printArea.empty())
        return true;
    return std::any_of(setup.printArea.begin(), setup.printArea.end(), [&](const model::CellRange &area) {
        return row >= area.firstRow && row <= area.lastRow && column >= area.firstColumn && column <= area.lastColumn;
    });
}

// A text the sheet prints, and what a number too wide for its cell shows
// instead: fewer digits of General, or "#" signs.
struct Printed
{
    QString text;
    QStringList narrower;
};

// The texts the sheet shows and prints: cells with a value in shown rows
// and columns of the print area, a merged block's by its top-left cell.
QList<Printed> printedTexts(const model::SheetView &view)
{
    QList<Printed> texts;
    const model::Sheet &sheet = view.sheet();
    for (int r = 0; r < view.rowCount() && static_cast<size_t>(r) < sheet.rows.size(); ++r) {
        if (!view.rowShows(r))
            continue;
        for (const model::Cell &cell : sheet.rows[static_cast<size_t>(r)]) {
            if (cell.kind == model::ValueKind::Empty || cell.column < 0 || cell.column >= view.columnCount()
                || !view.columnShows(cell.column) || !inPrintArea(sheet.pageSetup, r, cell.column))
                continue;
            const model::MergedRange *block = view.blockAt(r, cell.column);
            if (block && (block->firstRow != r || block->firstColumn != cell.column))
                continue;
            Printed printed{comparable(cell.text), {}};
            if (cell.kind == model::ValueKind::Number) {
                printed.narrower << QStringLiteral("#");
                if (sheet.formatOf(cell).numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                    for (int width = 1; width < numfmt::kGeneralWidth; ++width)
                        printed.narrower << numfmt::formatGeneral(cell.number, width);
            }
            if (!printed.text.isEmpty())
                texts.append(printed);
        }
    }
    return texts;
}

} // namespace

class SheetPdfCorpusTest : public QObject
{
    Q_OBJECT

private slots:
    void everyPrintedTextIsInThePdfText();
};

void SheetPdfCorpusTest::everyPrintedTextIsInThePdfText()
{
    QUILLARY_REQUIRE_CORPUS("xls", dir);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // Files whose texts cannot all be found, with the cause.
    const QString sharedGlyph = QStringLiteral(
        "Qt's PDF writer records one character per glyph: CJK ideographs drawn with the glyph of a CJK Radicals "
        "Supplement character (no compatibility form), and fullwidth forms sharing a glyph, read as that other "
        "character");
    const QString hyphen = QStringLiteral("pdftotext joins a word broken after a hyphen at a line's end and drops "
                                          "the hyphen (\"Кате-\" / \"гория\" reads \"Категория\")");
    const QString cutTitle = QStringLiteral("a title of two lines past the page's right edge: each line is cut, "
                                            "so the title is in four pieces (pages 1 and 3), one more than the "
                                            "test allows");
    const QHash<QString, QString> known{
        {QStringLiteral("parseexcel__TestEncoding.xls"), sharedGlyph},
        {QStringLiteral("parseexcel__oem.xls"), sharedGlyph},
        {QStringLiteral("poi__12561-1.xls"), sharedGlyph},
        {QStringLiteral("poi__12561-2.xls"), sharedGlyph},
        {QStringLiteral("poi__12843-1.xls"), sharedGlyph},
        {QStringLiteral("poi__19599-2.xls"), sharedGlyph},
        {QStringLiteral("poi__44235.xls"), sharedGlyph},
        {QStringLiteral("poi__50779_2.xls"), sharedGlyph},
        {QStringLiteral("poi__61287.xls"), sharedGlyph},
        {QStringLiteral("poi__bug69021.xls"), sharedGlyph},
        {QStringLiteral("phpspreadsheet__27template.xls"),
         QStringLiteral("Qt's PDF writer leaves characters outside the BMP (an emoji) out of the text")},
        {QStringLiteral("poi__45538_form_Footer.xls"), cutTitle},
        {QStringLiteral("poi__45538_form_Header.xls"), cutTitle},
        {QStringLiteral("sheetjs__xlsx-stream-d-date-cell.xls"),
         QStringLiteral("a text cut by its neighbour's value at the author's width: its hidden words are kept, "
                        "unseen, and pdftotext reads them between the neighbour's words (\"Time Built-in 12:00 "
                        "format PM #18\"): three pieces where the test allows two")},
        {QStringLiteral("poi__49423.xls"), hyphen},
        {QStringLiteral("tika__jxl.xls"), hyphen},
        {QStringLiteral("poi__29982.xls"),
         hyphen
             + QStringLiteral("; and a private-use character (U+F0F0, an arrow of a symbol font) that no installed "
                              "font draws is not in the PDF's text")},
    };
    // Qt's PDF writer records one character for each glyph: where a CJK
    // font draws an ideograph with the glyph of a Kangxi radical (U+2F00 on;
    // 面 as ⾯), the text holds the radical. The compatibility form (NFKC)
    // of both sides compares them; the count of texts found only so is
    // reported.
    int radicals = 0;

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("sheet.pdf"));
    int compared = 0;
    int texts = 0;
    QStringList problems;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString path = QDir(dir).filePath(name);
        auto sheet = readers::xls::readSheet(path, 0);
        if (!sheet)
            continue; // corpus_export_test checks these
        const std::shared_ptr<model::SheetView> view = model::SheetView::build(std::move(*sheet));
        QStringList missing;
        try {
            components::fitColumnsToTexts(*view);
            components::writeDocumentPdf(
                components::layOutSheetDocument(view, model::defaultPageLayout(QLocale()), path).value(), pdf)
                .value();
        } catch (const std::exception &error) {
            problems.append(name + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
            continue;
        }
        QProcess process;
        process.start(pdftotext, {pdf, QStringLiteral("-")});
        process.waitForFinished(120000);
        const QString text = comparable(QString::fromUtf8(process.readAllStandardOutput()));
        QString compatible;
        const QList<Printed> wanted = printedTexts(*view);
        for (const Printed &printed : wanted) {
            const QString &one = printed.text;
            if (foundInPieces(text, one, piecesOf(one)))
                continue;
            if (std::any_of(printed.narrower.begin(), printed.narrower.end(),
                            [&text](const QString &shown) { return text.contains(shown); }))
                continue;
            if (compatible.isEmpty())
                compatible = text.normalized(QString::NormalizationForm_KC);
            if (foundInPieces(compatible, one.normalized(QString::NormalizationForm_KC), piecesOf(one)))
                ++radicals;
            else
                missing.append(one);
        }
        ++compared;
        texts += int(wanted.size());
        const QString outcome = missing.isEmpty() ? QString()
                                                  : QStringLiteral("%1 of %2 texts missing, such as \"%3\"")
                                                        .arg(missing.size())
                                                        .arg(wanted.size())
                                                        .arg(missing.mid(0, 3).join(QStringLiteral("\", \"")));
        if (known.contains(name))
            qInfo("%s: %s (known: %s)", qPrintable(name), missing.isEmpty() ? "all found" : qPrintable(outcome),
                  qPrintable(known.value(name)));
        else if (!missing.isEmpty())
            problems.append(name + QStringLiteral(": ") + outcome);
    }
    qInfo("%d first sheets compared, %d texts, %d found only in compatibility form", compared, texts, radicals);
    if (!problems.isEmpty())
        QFAIL(qPrintable(problems.join(u'\n')));
}

QUILLARY_TEST_MAIN(SheetPdfCorpusTest)
#include "sheet_pdf_corpus_test.moc"

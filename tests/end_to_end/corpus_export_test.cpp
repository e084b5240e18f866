/*
 * Checks that every workbook of one kind in the shared corpus either fails to read with an error
 * naming its file, or reads and then exports. A read sheet becomes a view, gets its columns
 * fitted, and is written as HTML and then laid out and written as a PDF. Problems from all files
 * are gathered in one list, so one bad workbook does not hide faults in later ones.
 */
#include "components/pdf_exporter/pdf_exporter.h"
#include "components/sheet_painter/column_fit.h"
#include "components/sheet_painter/sheet_document.h"
#include "htmlexport/grid_html.h"
#include "model/error.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/workbook/workbook_reader.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace quillary;

// Every real workbook either fails to load with a clean error, or loads and
// then exports: to HTML always, and to PDF.
class CorpusExportTest : public QObject
{
    Q_OBJECT

private slots:
    void everyWorkbookThatLoadsAlsoExports_data();
    void everyWorkbookThatLoadsAlsoExports();
};

void CorpusExportTest::everyWorkbookThatLoadsAlsoExports_data()
{
    // Each row runs the whole corpus test for one file extension.
    QTest::addColumn<QString>("kind");
    QTest::newRow("xls") << QStringLiteral("xls");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
}

void CorpusExportTest::everyWorkbookThatLoadsAlsoExports()
{
    QFETCH(QString, kind);
    const QString dir = quillary::test::corpusDir(kind);
    // An empty directory path means the corpus is absent, so the test skips rather than fails.
    if (dir.isEmpty())
        QSKIP("The shared corpus (../shared/corpus) is not here; skipping the real-file test.");
    QTemporaryDir out;
    platform::PaletteSystemColours colours;
    platform::FixedDisplayMetrics display(15.0);
    int loaded = 0;
    int failed = 0;
    QStringList problems;
    // Only plain files with the extension, sorted by name, so the order of runs and reports is
    // stable.
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.") + kind}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString path = QDir(dir).filePath(name);
        auto sheet = readers::workbook::readSheet(path, 0);
        if (!sheet) {
            ++failed;
            // A failed read counts as clean only if its error carries this file's path.
            if (sheet.error().path() != path)
                problems.append(name + QStringLiteral(": the error does not name the file"));
            continue;
        }
        ++loaded;
        try {
            const std::shared_ptr<model::SheetView> view = model::SheetView::build(std::move(*sheet));
            components::fitColumnsToTexts(*view);
            // Every workbook writes to the same sheet.html and sheet.pdf, each overwriting the
            // last.
            if (!htmlexport::writeHtml(*view, htmlexport::loadedSheetFrame(*view),
                                       out.filePath(QStringLiteral("sheet.html")), {colours, display}))
                problems.append(name + QStringLiteral(": HTML export returned false"));
            const model::Document document =
                components::layOutSheetDocument(view, model::defaultPageLayout(QLocale()), path).value();
            components::writeDocumentPdf(document, out.filePath(QStringLiteral("sheet.pdf"))).value();
        } catch (const std::exception &error) {
            // Any std::exception thrown while exporting is recorded against the file, and the loop
            // moves on.
            problems.append(name + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
        }
    }
    qInfo("%d workbooks loaded and exported, %d failed cleanly", loaded, failed);
    if (!problems.isEmpty())
        QFAIL(qPrintable(problems.join(QLatin1Char('\n'))));
}

QUILLARY_TEST_MAIN(CorpusExportTest)
#include "corpus_export_test.moc"

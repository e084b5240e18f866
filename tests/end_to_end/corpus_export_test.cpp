#include "components/document_renderer/document_renderer.h"
#include "components/grid/grid_html_adapter.h"
#include "components/grid/sheet_grid_core.h"
#include "components/pdf_exporter/pdf_exporter.h"
#include "model/error.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace quillary;

// Every real workbook either fails to load with a clean error, or loads and
// then exports: to HTML always, and to PDF through the renderer.
class CorpusExportTest : public QObject
{
    Q_OBJECT

private slots:
    void everyWorkbookThatLoadsAlsoExports();
};

void CorpusExportTest::everyWorkbookThatLoadsAlsoExports()
{
    QUILLARY_REQUIRE_CORPUS("xls", dir);
    QTemporaryDir out;
    platform::PaletteSystemColours colours;
    platform::FixedDisplayMetrics display(15.0);
    int loaded = 0;
    int failed = 0;
    QStringList problems;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString path = QDir(dir).filePath(name);
        components::SheetGridCore grid;
        if (const auto loaded = grid.LoadSheetFile(path, components::SheetGrid::kExcelWorkbook); !loaded) {
            ++failed;
            if (loaded.error().path() != path)
                problems.append(name + QStringLiteral(": the error does not name the file"));
            continue;
        }
        ++loaded;
        try {
            for (int column = 1; column < grid.ColumnCount(); ++column)
                grid.FitColumnWidth(column).value();
            if (!components::WriteGridHtml(grid, out.filePath(QStringLiteral("sheet.html")), {colours, display}))
                problems.append(name + QStringLiteral(": HTML export returned false"));
            components::DocumentRenderer renderer([&grid](quint32 handle) -> const components::Capturable * {
                return handle == grid.WindowHandle() ? &grid : nullptr;
            });
            renderer.BeginNewDocument();
            renderer.CaptureWindow(grid.WindowHandle()).value();
            renderer.FinishDocument().value();
            components::PdfExporter().WriteDocumentPdf(renderer, out.filePath(QStringLiteral("sheet.pdf"))).value();
        } catch (const std::exception &error) {
            problems.append(name + QStringLiteral(": ") + QString::fromLocal8Bit(error.what()));
        }
    }
    qInfo("%d workbooks loaded and exported, %d failed cleanly", loaded, failed);
    if (!problems.isEmpty())
        QFAIL(qPrintable(problems.join(QLatin1Char('\n'))));
}

QUILLARY_TEST_MAIN(CorpusExportTest)
#include "corpus_export_test.moc"

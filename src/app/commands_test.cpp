#include "app/commands.h"
#include "app/event_guard.h"
#include "model/error.h"
#include "model/testing/sheet_builder.h"
#include "platform/display_metrics.h"
#include "readers/metafile/testing/metafile_builder.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

using namespace quillary;
using components::FileFilter;

namespace {

// A grid that "loads" from a table of workbooks (path -> number of sheets)
// and records what the commands asked of it.
class RecordingGrid : public components::SheetGrid, public components::Capturable
{
public:
    QMap<QString, int> workbooks;
    int columns = 4;
    QStringList loads; // "path#index"
    QString loaded;    // the workbook of the sheet shown
    int loadedIndex = 0;
    QList<int> fitted;
    bool visible = false;

    model::Result<void> LoadSheetFile(const QString &path, int format, std::optional<int> sheetIndex) override
    {
        const int index = sheetIndex.value_or(0);
        loads.append(QStringLiteral("%1#%2").arg(path).arg(index));
        if (format != kExcelWorkbook || !workbooks.contains(path))
            return model::Error(model::ErrorCode::NotAWorkbook, path);
        if (index >= workbooks.value(path))
            return model::Error(model::ErrorCode::NoSuchSheet, path);
        loaded = path;
        loadedIndex = index;
        return {};
    }
    model::Result<void> FitColumnWidth(int column) override
    {
        fitted.append(column);
        return {};
    }
    int ColumnCount() const override { return columns; }
    int RowCount() const override { return 1; }
    int HeaderRowCount() const override { return 0; }
    int HeaderColumnCount() const override { return 0; }
    int ColumnWidthTwips(int) const override { return 1000; }
    bool ColumnIsHidden(int) const override { return false; }
    int RowHeightTwips(int) const override { return 255; }
    bool RowIsHidden(int) const override { return false; }
    void MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const override
    {
        top = bottom = row;
        left = right = column;
    }
    QVariant CellSetting(int code, int, int) const override
    {
        return code == DisplayText || code == FontName ? QVariant(QStringLiteral("x")) : QVariant(0);
    }
    int ColumnValueKind(int) const override { return 0; }
    int ColumnAlignment(int) const override { return 9; }
    int TreeColumn() const override { return -1; }
    int TreeStyle() const override { return 0; }
    bool RowIsTotal(int) const override { return false; }
    int RowTreeLevel(int) const override { return 0; }
    QString GridFontName() const override { return QStringLiteral("x"); }
    qint32 GridBackColour() const override { return 0xFFFFFF; }
    qint32 LineColour() const override { return 0; }
    qint32 HeaderBackColour() const override { return 0; }
    qint32 HeaderTextColour() const override { return 0; }
    qint32 HeaderLineColour() const override { return 0; }
    void SetStartSettingA(qint32) override {}
    void SetStartSettingB(qint32) override {}
    quint32 WindowHandle() const override { return 77; }
    bool Visible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    int Width() const override { return 7455; }

    // One row of "x" in the font "x", as the members report it.
    const model::SheetView &sheetView() const override
    {
        model::testing::SheetBuilder builder(1, columns);
        builder.sheet().formats.front().font.name = QStringLiteral("x");
        for (int column = 0; column < columns; ++column)
            builder.text(0, column, QStringLiteral("x")).columnWidth(column, 1000);
        m_view = builder.buildView();
        return *m_view;
    }

    std::vector<model::Page> capturePages(const model::PageLayout &layout) const override
    {
        return {model::Page{layout, {}, {}, {}}};
    }
    QString captureSource() const override { return loaded; }
    QString captureTitle() const override
    {
        return loaded.isEmpty() ? QString()
                                : QStringLiteral("%1 - Sheet%2").arg(QFileInfo(loaded).fileName()).arg(loadedIndex + 1);
    }

private:
    mutable std::shared_ptr<model::SheetView> m_view;
};

class FakeWindow : public app::WindowControls
{
public:
    bool preview = false;
    bool nextEnabled = true;
    QList<bool> pointer;
    bool PreviewVisible() const override { return preview; }
    void SetPreviewVisible(bool v) override { preview = v; }
    bool NextSheetEnabled() const override { return nextEnabled; }
    void SetNextSheetEnabled(bool e) override { nextEnabled = e; }
    void SetWaitPointer(bool wait) override { pointer.append(wait); }
};

class FixedColours : public platform::SystemColours
{
public:
    qint32 SystemColour(int) const override { return 0x808080; }
};

// One set of everything the commands work on.
struct Bench
{
    test::ScriptedFileDialogs dialogs;
    components::FileChooser chooser{dialogs};
    RecordingGrid grid;
    components::DocumentRenderer renderer{
        [this](quint32 h) -> const components::Capturable * { return h == grid.WindowHandle() ? &grid : nullptr; }};
    components::PdfExporter exporter;
    test::RecordingUserMessages messages;
    FakeWindow window;
    FixedColours colours;
    platform::FixedDisplayMetrics display;
    htmlexport::HtmlEnvironment html{colours, display};
    app::Commands commands{app::CommandTargets{chooser, grid, renderer, exporter, messages, window, html}};
};

QByteArray head(const QString &path, int bytes = 5)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// A stand-in for a workbook the user has: "original" is what must survive.
bool writeOriginal(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("original") == 8;
}

} // namespace

class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void opensFirstSheetAndFitsColumnsFromOne();
    void cancelledOpenShowsGridAndLoadsNothing();
    void pagesThroughSheetsUntilNoMore();
    void pagingFollowsTheWorkbookOpenedLast();
    void openingAWorkbookRestartsPaging();
    void pagingWithoutWorkbookDisablesButton();
    void singleColumnSheetIsNotFitted();
    void failedLoadIsReportedAndTheProgramGoesOn();
    void sheetToPdf();
    void sheetToPdfRefusesTheSourceWorkbook();
    void capturedSheetKeepsItsWorkbookAsSource();
    void cancelledRtfOpenLaysOutNothing();
    void savingWithoutDocumentIsAnError();
    void pictureCommandCancelledOpenDoesNothing();
    void pictureToPdf();
    void metafileToPdf();
    void pictureSaveCancelledKeepsDocumentForLater();
    void htmlCancelledWritesNothing();
    void htmlWritesTheGrid();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void CommandsTest::opensFirstSheetAndFitsColumnsFromOne()
{
    Bench b;
    b.grid.workbooks[QStringLiteral("/w/a.xls")] = 3;
    b.window.preview = true;
    b.chooser.SetFileName(QStringLiteral("/earlier.pdf"));
    b.dialogs.answer(QStringLiteral("/w/a.xls"));
    b.commands.OpenExcelFile();

    QCOMPARE(b.dialogs.shown.size(), 1);
    QVERIFY(!b.dialogs.shown[0].save);
    QCOMPARE(b.dialogs.shown[0].initialName, QStringLiteral("/earlier.pdf"));
    QCOMPARE(b.dialogs.shown[0].filters, (QList<FileFilter>{{QStringLiteral("Excel Files(*.xls *.xlsx *.xlsm)"),
                                                             QStringLiteral("*.xls *.xlsx *.xlsm")}}));
    QCOMPARE(b.grid.loads, QStringList{QStringLiteral("/w/a.xls#0")});
    QCOMPARE(b.grid.fitted, (QList<int>{1, 2, 3}));
    QVERIFY(b.grid.visible);
    QVERIFY(!b.window.preview);
    QCOMPARE(b.chooser.FileName(), QStringLiteral("/w/a.xls"));
}

void CommandsTest::cancelledOpenShowsGridAndLoadsNothing()
{
    Bench b;
    b.grid.workbooks[QStringLiteral("/w/a.xls")] = 1;
    b.chooser.SetFileName(QStringLiteral("/w/a.xls"));
    b.window.preview = true;
    b.dialogs.cancel();
    b.commands.OpenExcelFile();
    QVERIFY(b.grid.visible);
    QVERIFY(!b.window.preview);
    QVERIFY(b.grid.loads.isEmpty());
    QCOMPARE(b.chooser.FileName(), QStringLiteral("/w/a.xls"));
}

void CommandsTest::pagesThroughSheetsUntilNoMore()
{
    Bench b;
    b.grid.workbooks[QStringLiteral("/w/a.xls")] = 3;
    b.dialogs.answer(QStringLiteral("/w/a.xls"));
    b.commands.OpenExcelFile();
    b.grid.fitted.clear();

    b.commands.LoadNextExcelSheet();
    b.commands.LoadNextExcelSheet();
    QCOMPARE(b.commands.SheetIndex(), 2);
    QVERIFY(b.grid.fitted.isEmpty()); // a successful page keeps the load's widths
    QVERIFY(b.messages.shown.isEmpty());

    b.commands.LoadNextExcelSheet();
    QCOMPARE(b.messages.shown, QStringList{QStringLiteral("No More Sheets")});
    QCOMPARE(b.commands.SheetIndex(), 0);
    QVERIFY(!b.window.nextEnabled);
    QCOMPARE(b.grid.fitted, (QList<int>{1, 2, 3}));
    QCOMPARE(b.grid.loads.mid(1),
             (QStringList{QStringLiteral("/w/a.xls#1"), QStringLiteral("/w/a.xls#2"), QStringLiteral("/w/a.xls#3")}));
    QCOMPARE(b.window.pointer, (QList<bool>{true, false, true, false, true, false}));
}

void CommandsTest::pagingFollowsTheWorkbookOpenedLast()
{
    Bench b;
    b.grid.workbooks[QStringLiteral("/w/a.xls")] = 3;
    b.dialogs.answer(QStringLiteral("/w/a.xls"));
    b.commands.OpenExcelFile();
    b.dialogs.cancel(); // the HTML save dialog, cancelled: FileName is now empty
    b.commands.SaveExcelFileToHtml();
    QCOMPARE(b.chooser.FileName(), QString());

    b.commands.LoadNextExcelSheet();
    QCOMPARE(b.grid.loads.last(), QStringLiteral("/w/a.xls#1"));
    QVERIFY(b.messages.shown.isEmpty());
    QVERIFY(b.window.nextEnabled);
}

void CommandsTest::openingAWorkbookRestartsPaging()
{
    Bench b;
    b.grid.workbooks[QStringLiteral("/w/a.xls")] = 1;
    b.grid.workbooks[QStringLiteral("/w/b.xls")] = 2;
    b.dialogs.answer(QStringLiteral("/w/a.xls"));
    b.commands.OpenExcelFile();
    b.commands.LoadNextExcelSheet(); // runs out: button disabled
    QVERIFY(!b.window.nextEnabled);

    b.dialogs.answer(QStringLiteral("/w/b.xls"));
    b.commands.OpenExcelFile();
    QVERIFY(b.window.nextEnabled);
    b.commands.LoadNextExcelSheet();
    QCOMPARE(b.grid.loads.last(), QStringLiteral("/w/b.xls#1"));
}

void CommandsTest::pagingWithoutWorkbookDisablesButton()
{
    Bench b;
    b.commands.LoadNextExcelSheet();
    QCOMPARE(b.grid.loads, QStringList{QStringLiteral("#1")});
    QCOMPARE(b.messages.shown, QStringList{QStringLiteral("No More Sheets")});
    QVERIFY(!b.window.nextEnabled);
}

void CommandsTest::singleColumnSheetIsNotFitted()
{
    Bench b;
    b.grid.columns = 1;
    b.grid.workbooks[QStringLiteral("/w/a.xls")] = 1;
    b.dialogs.answer(QStringLiteral("/w/a.xls"));
    b.commands.OpenExcelFile();
    QVERIFY(b.grid.fitted.isEmpty());
}

void CommandsTest::failedLoadIsReportedAndTheProgramGoesOn()
{
    Bench b;
    b.dialogs.answer(QStringLiteral("/w/not-a-workbook.pdf"));
    const bool ok = app::runHandler(b.messages, [&] { b.commands.OpenExcelFile(); });
    QVERIFY(!ok);
    QCOMPARE(b.messages.shown.size(), 1);
    QVERIFY(b.messages.shown[0].startsWith(QStringLiteral("Error 1001: ")));
    QVERIFY(b.messages.shown[0].contains(QStringLiteral("/w/not-a-workbook.pdf")));
    QVERIFY(b.grid.visible); // the steps before the load stay done
    QVERIFY(b.grid.fitted.isEmpty());
}

void CommandsTest::sheetToPdf()
{
    Bench b;
    b.grid.visible = true;
    b.chooser.SetFileName(QStringLiteral("/w/a.xls"));
    b.dialogs.cancel();
    b.commands.SaveExcelFileToPdf();
    QVERIFY(b.window.preview);
    QVERIFY(!b.grid.visible);
    QCOMPARE(b.chooser.FileName(), QString());
    QCOMPARE(b.dialogs.shown[0].initialName, QString());
    QVERIFY(b.renderer.currentDocument());

    b.dialogs.answer(path(QStringLiteral("sheet.pdf")));
    b.commands.SaveExcelFileToPdf();
    QCOMPARE(b.dialogs.shown[1].filters,
             (QList<FileFilter>{{QStringLiteral("PDF Files(*.pdf)"), QStringLiteral("*.pdf")}}));
    QCOMPARE(head(path(QStringLiteral("sheet.pdf"))), QByteArray("%PDF-"));
}

void CommandsTest::sheetToPdfRefusesTheSourceWorkbook()
{
    Bench b;
    const QString book = path(QStringLiteral("book.xls"));
    QVERIFY(writeOriginal(book));
    b.grid.workbooks[book] = 1;
    b.dialogs.answer(book);
    b.commands.OpenExcelFile();
    b.dialogs.answer(book);
    try {
        b.commands.SaveExcelFileToPdf();
        QFAIL("saving over the source must fail");
    } catch (const model::Error &error) {
        QCOMPARE(error.code(), model::ErrorCode::TargetIsSource);
    }
    QCOMPARE(head(book, 100), QByteArray("original"));
}

// "Save RTF File as PDF" saves whatever document is current: after a
// capture, that is the sheet, whose workbook must not be replaced by it.
void CommandsTest::capturedSheetKeepsItsWorkbookAsSource()
{
    Bench b;
    const QString book = path(QStringLiteral("captured.xls"));
    QVERIFY(writeOriginal(book));
    b.grid.workbooks[book] = 2;
    b.dialogs.answer(book);
    b.commands.OpenExcelFile();
    b.commands.LoadNextExcelSheet();
    b.dialogs.answer(path(QStringLiteral("captured.pdf")));
    b.commands.SaveExcelFileToPdf();
    QCOMPARE(b.renderer.sourcePath(), book);
    QCOMPARE(b.renderer.currentDocument()->title, QStringLiteral("captured.xls - Sheet2"));
    QCOMPARE(head(path(QStringLiteral("captured.pdf"))), QByteArray("%PDF-"));

    b.dialogs.answer(book);
    try {
        b.commands.SaveRtfFileAsPdf();
        QFAIL("saving over the captured sheet's workbook must fail");
    } catch (const model::Error &error) {
        QCOMPARE(error.code(), model::ErrorCode::TargetIsSource);
    }
    QCOMPARE(head(book, 100), QByteArray("original"));

    // A new capture of a grid that shows no file has no source.
    b.grid.loaded.clear();
    b.dialogs.cancel();
    b.commands.SaveExcelFileToPdf();
    QCOMPARE(b.renderer.sourcePath(), QString());
    QCOMPARE(b.renderer.currentDocument()->title, QString());
}

void CommandsTest::cancelledRtfOpenLaysOutNothing()
{
    Bench b;
    b.grid.visible = true;
    b.chooser.SetFileName(path(QStringLiteral("earlier.pdf")));
    b.dialogs.cancel();
    b.commands.OpenRtfFile();
    QVERIFY(b.window.preview);
    QVERIFY(!b.grid.visible);
    QVERIFY(!b.renderer.currentDocument());
    QCOMPARE(b.dialogs.shown[0].filters,
             (QList<FileFilter>{{QStringLiteral("RTF Files(*.rtf)"), QStringLiteral("*.rtf")}}));
}

void CommandsTest::savingWithoutDocumentIsAnError()
{
    Bench b;
    b.dialogs.answer(path(QStringLiteral("nothing.pdf")));
    try {
        b.commands.SaveRtfFileAsPdf();
        QFAIL("expected an error");
    } catch (const model::Error &error) {
        QCOMPARE(error.code(), model::ErrorCode::NoDocument);
    }
    QVERIFY(!QFile::exists(path(QStringLiteral("nothing.pdf"))));
}

void CommandsTest::pictureCommandCancelledOpenDoesNothing()
{
    Bench b;
    b.chooser.SetFileName(path(QStringLiteral("stale.rtf")));
    b.dialogs.cancel();
    b.commands.LoadAndSavePictureToPdf();
    QCOMPARE(b.dialogs.shown.size(), 1); // no save dialog follows
    QVERIFY(!b.window.preview);
    QVERIFY(!b.renderer.currentDocument());
    QCOMPARE(b.dialogs.shown[0].filters,
             (QList<FileFilter>{{QStringLiteral("Picture Files(*.JPG)"), QStringLiteral("*.jpg")},
                                {QStringLiteral("(*.bmp)"), QStringLiteral("*.bmp")}}));
}

void CommandsTest::pictureToPdf()
{
    Bench b;
    const QString picture = path(QStringLiteral("dot.bmp"));
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    b.dialogs.answer(picture);
    b.dialogs.answer(path(QStringLiteral("dot.pdf")));
    b.commands.LoadAndSavePictureToPdf();
    QCOMPARE(b.dialogs.shown[1].filters, (QList<FileFilter>{{QStringLiteral("PDF(*.pdf)"), QStringLiteral("*.pdf")}}));
    QCOMPARE(b.dialogs.shown[1].initialName, QString());
    QCOMPARE(head(path(QStringLiteral("dot.pdf"))), QByteArray("%PDF-"));
    QVERIFY(!b.window.preview);
}

// The dialog offers JPEG and BMP; a metafile reaches the command by "Open
// with" and is drawn as vectors.
void CommandsTest::metafileToPdf()
{
    using namespace readers::metafile::testing;
    Bench b;
    const QString picture = path(QStringLiteral("box.wmf"));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WmfBuilder().solidBrushNoPen(255, 0, 0).record(0x041B, words({900, 900, 100, 100})).build(true));
    file.close();
    b.dialogs.answer(picture);
    b.dialogs.answer(path(QStringLiteral("box.pdf")));
    b.commands.LoadAndSavePictureToPdf();
    QCOMPARE(head(path(QStringLiteral("box.pdf"))), QByteArray("%PDF-"));
}

void CommandsTest::pictureSaveCancelledKeepsDocumentForLater()
{
    Bench b;
    const QString picture = path(QStringLiteral("dot2.bmp"));
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(picture));
    b.dialogs.answer(picture);
    b.dialogs.cancel();
    b.commands.LoadAndSavePictureToPdf();
    QVERIFY(!b.window.preview);
    QVERIFY(b.renderer.currentDocument());

    b.dialogs.answer(picture); // saving over the picture itself is refused
    QVERIFY_THROWS_EXCEPTION(model::Error, b.commands.SaveRtfFileAsPdf());
    b.dialogs.answer(path(QStringLiteral("later.pdf")));
    b.commands.SaveRtfFileAsPdf();
    QCOMPARE(head(path(QStringLiteral("later.pdf"))), QByteArray("%PDF-"));
}

void CommandsTest::htmlCancelledWritesNothing()
{
    Bench b;
    b.chooser.SetFileName(QStringLiteral("/w/a.xls"));
    b.dialogs.cancel();
    b.commands.SaveExcelFileToHtml();
    QCOMPARE(b.chooser.FileName(), QString());
    QCOMPARE(b.dialogs.shown[0].initialName, QString());
    QCOMPARE(b.dialogs.shown[0].filters,
             (QList<FileFilter>{{QStringLiteral("HTML Files(*.html)"), QStringLiteral("*.html")}}));
}

void CommandsTest::htmlWritesTheGrid()
{
    Bench b;
    b.grid.visible = false; // a hidden grid is written the same way
    b.dialogs.answer(path(QStringLiteral("sheet.html")));
    b.commands.SaveExcelFileToHtml();
    QCOMPARE(head(path(QStringLiteral("sheet.html")), 8), QByteArray("<HTML>\r\n"));
    QVERIFY(!b.window.preview);
}

QUILLARY_TEST_MAIN(CommandsTest)
#include "commands_test.moc"

/*
 * Runs the command-line converter in-process through convert::run, with stdout and stderr sent to
 * temporary files, and checks exit codes, messages and the files written. Sources are built on the
 * fly: BIFF workbooks from WorkbookBuilder, BMP pictures from QImage, WMF drawings from
 * WmfBuilder, and RTF text written inline. One test also drives app::Commands with scripted
 * dialogs and a window that does nothing, so the HTML from the command line can be compared byte
 * for byte with what the window saves. Across the rows, exit code 0 is a success, 1 a failed
 * conversion and 2 a usage error.
 */
#include "app/commands.h"
#include "components/grid/sheet_grid_core.h"
#include "convert/batch_converter.h"
#include "model/source_kind.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/metafile/testing/metafile_builder.h"
#include "readers/xls/testing/biff_builder.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "version/version.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace quillary;

namespace {

// What one call of convert::run returned and printed. Both streams are decoded with the local
// 8-bit codec.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Rewinds first because the writer leaves the position at the end of what it wrote. Then reads in
// 4 KiB chunks until fread returns 0; for example, 10,000 bytes come back as 4096 + 4096 + 1808.
// The stream is closed afterwards, so each FILE can be passed here only once.
QString readAll(FILE *stream)
{
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, static_cast<qsizetype>(n));
    std::fclose(stream);
    return QString::fromLocal8Bit(bytes);
}

// Both streams are anonymous temporary files that go away when readAll closes them. convert::run
// writes to them as it would to the real stdout and stderr.
Run run(const QStringList &arguments)
{
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    Run result;
    result.code = convert::run(arguments, out, err);
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

// Returns an empty array for a file that cannot be opened, so a missing output compares equal to
// an empty one. Tests that need the file to exist check isEmpty or QFile::exists as well.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two worksheets, each with a text far wider than its column.
QByteArray wideTextWorkbook()
{
    // Row 0 of each sheet holds a short label, the wide text and a number. The two sheets differ
    // only in the label and the number, so the output shows which sheet was written.
    readers::xls::testing::WorkbookBuilder book;
    const QString wide = QStringLiteral("a text much wider than the column it starts in");
    book.addSheet(QStringLiteral("First")).label(0, 0, QStringLiteral("one")).label(0, 1, wide).number(0, 2, 1);
    book.addSheet(QStringLiteral("Second")).label(0, 0, QStringLiteral("two")).label(0, 1, wide).number(0, 2, 2);
    return book.file();
}

// Window controls for app::Commands. The preview always reads as hidden, the next-sheet control
// always reads as enabled, and every setter is ignored.
class Window : public app::WindowControls
{
public:
    bool PreviewVisible() const override { return false; }
    void SetPreviewVisible(bool) override {}
    bool NextSheetEnabled() const override { return true; }
    void SetNextSheetEnabled(bool) override {}
    void SetWaitPointer(bool) override {}
};

// A placeable WMF, 2 x 1 inches, that writes `text` in the font `face`
// (the default font if empty) of charset `charset`; with `glyphNumbers`, a
// text of glyph numbers follows.
QByteArray wmfWithText(const QByteArray &text, const QByteArray &face = {}, int charset = 0, bool glyphNumbers = false)
{
    using namespace readers::metafile::testing;
    WmfBuilder wmf;
    // Only a non-empty face gets a font record. In that record the charset byte follows three zero
    // bytes, and leftJustified pads the face with NULs to 32 bytes but never cuts a longer face
    // short.
    if (!face.isEmpty()) {
        // CREATEFONTINDIRECT (height -200, weight 400), then SELECTOBJECT 0.
        wmf.record(0x02FB, words({-200, 0, 0, 0, 400}) + QByteArray(3, '\0') + char(charset) + QByteArray(4, '\0')
                               + face.leftJustified(32, '\0'));
        wmf.select(0);
    }
    // An odd-length text gets one NUL of padding, while the count word keeps the unpadded length.
    // For example, "Shown" is counted as 5 and written as 6 bytes, and the words 500 and 100
    // follow it.
    wmf.record(0x0521,
               words({int(text.size())}) + (text.size() % 2 ? text + '\0' : text) + words({500, 100})); // TEXTOUT
    if (glyphNumbers) // EXTTEXTOUT, ETO_GLYPH_INDEX: glyph 36
        wmf.record(0x0A32, words({700, 100, 2, 0x10, 36}));
    return wmf.build(true, 2000, 1000, 1);
}

} // namespace

// Every slot writes into m_dir, one temporary folder shared by all test functions and data rows of
// the run. It is removed when the test object is destroyed.
class BatchConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void versionIsTheProjects();
    void usageAndReadmeNameEveryType();
    void failedConversionNamesTheFile();
    void refusesToWriteOverTheSource();
    void pictureToPdf();
    void errorsSpeakCommandLine_data();
    void errorsSpeakCommandLine();
    void sheetIsWrittenAsTheWindowWritesIt_data();
    void sheetIsWrittenAsTheWindowWritesIt();
    void metafileToPdf_data();
    void metafileToPdf();
    void namesCharactersNoFontCanDraw();

private:
    QTemporaryDir m_dir;
};

// Only --help exits 0. Every other row exits 2: no paths, one path, three paths, a --sheet that is
// not a number or is negative, or an unknown option.
void BatchConverterTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("one file") << QStringList{"a.xls"} << 2;
    QTest::newRow("three files") << QStringList{"a.xls", "b.csv", "c.csv"} << 2;
    QTest::newRow("bad sheet") << QStringList{"--sheet", "x", "a.xls", "b.csv"} << 2;
    QTest::newRow("negative sheet") << QStringList{"--sheet", "-1", "a.xls", "b.csv"} << 2;
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "a.xls", "b.csv"} << 2;
}

void BatchConverterTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    const Run result = run(arguments);
    QCOMPARE(result.code, code);
    // Usage text goes to stdout only on success; on a usage error it must appear on stderr
    // instead.
    QVERIFY((code == 0 ? result.out : result.err).contains(QStringLiteral("Usage: quillary-convert")));
}

void BatchConverterTest::versionIsTheProjects()
{
    // --version prints exactly one line, the program name and kVersion. needsGui must report that
    // this option needs no GUI.
    const Run result = run({"--version"});
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out, QStringLiteral("quillary-convert ") + QLatin1StringView(kVersion) + QLatin1Char('\n'));
    QVERIFY(!convert::needsGui({"--version"}));
}

// The usage, the error sentences and the README name the types of the one
// table of source types.
void BatchConverterTest::usageAndReadmeNameEveryType()
{
    const QString help = run({"--help"}).out;
    // The README at the root of the sources (this folder has no testdata folder of its own).
    QFile readmeFile(QDir::cleanPath(QStringLiteral(QUILLARY_TESTDATA_DIR "/../../../README.md")));
    QVERIFY(readmeFile.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(readmeFile.readAll());
    // Each source type must appear in the help as ".suffix " followed by a space, so ".xls" cannot
    // match inside ".xlsx". It must also appear in the UnknownSourceType message and back-quoted
    // in the README, and a picture type's format must also be named in the NotAPicture message.
    for (const model::SourceType &type : model::sourceTypes()) {
        const QString suffix = QLatin1Char('.') + QLatin1String(type.suffix);
        QVERIFY2(help.contains(suffix + QLatin1Char(' ')), qPrintable(suffix));
        QVERIFY2(model::describe(model::ErrorCode::UnknownSourceType).contains(suffix), qPrintable(suffix));
        QVERIFY2(readme.contains(QLatin1Char('`') + suffix + QLatin1Char('`')), qPrintable(suffix));
        if (type.kind == model::SourceKind::Picture)
            QVERIFY(model::describe(model::ErrorCode::NotAPicture).contains(QLatin1String(type.format)));
    }
}

void BatchConverterTest::failedConversionNamesTheFile()
{
    // A source that does not exist gives exit 1, Error 53 with the source's path on stderr, and no
    // target file.
    const QString missing = m_dir.filePath(QStringLiteral("missing.xls"));
    const Run result = run({missing, m_dir.filePath(QStringLiteral("out.csv"))});
    QCOMPARE(result.code, 1);
    QVERIFY(result.err.contains(QStringLiteral("Error 53")));
    QVERIFY(result.err.contains(missing));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("out.csv"))));
}

void BatchConverterTest::refusesToWriteOverTheSource()
{
    // Source and target are the same path. The run must refuse with Error 1303, and reloading the
    // picture shows it is still 4 x 4.
    const QString picture = m_dir.filePath(QStringLiteral("same.bmp"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(picture));
    const Run result = run({picture, picture});
    QCOMPARE(result.code, 1);
    QVERIFY(result.err.contains(QStringLiteral("Error 1303")));
    QImage again(picture);
    QCOMPARE(again.size(), QSize(4, 4));
}

void BatchConverterTest::pictureToPdf()
{
    // Converts a 16 x 8 BMP to PDF. Only the "%PDF-" header is checked, not what is drawn.
    const QString picture = m_dir.filePath(QStringLiteral("pic.bmp"));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString pdf = m_dir.filePath(QStringLiteral("pic.pdf"));
    const Run result = run({picture, pdf});
    QCOMPARE(result.code, 0);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(5), QByteArray("%PDF-"));
}

void BatchConverterTest::errorsSpeakCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("says");
    // A target suffix outside the three writable types gets an error that names both the allowed
    // list and the suffix that was given.
    QTest::newRow("unknown target type") << QStringList{"book.xls", "book.docx"}
                                         << QStringList{"Error 1305", ".csv, .html or .pdf", "\".docx\""};
    // The RTF source does not exist, yet the run is refused with 1306 rather than 53. The pairing
    // of types is therefore checked before the file is read.
    QTest::newRow("RTF to CSV") << QStringList{"missing.rtf", "out.csv"}
                                << QStringList{"Error 1306", "An RTF document converts to .pdf."};
    // One row per target type, each named after it, writing into a folder that does not exist.
    // Each must give Error 1302 with the path and the system's reason.
    for (const char *type : {"csv", "html", "pdf"})
        QTest::newRow(type) << QStringList{"book.xls", QStringLiteral("no/such/folder/out.") + QLatin1String(type)}
                            << QStringList{"Error 1302", "no/such/folder/out", "No such file or directory"};
    // book.xls has two sheets, so the error names the range "--sheet 0 to 1" and the 5 that was
    // asked for.
    QTest::newRow("sheet number") << QStringList{"--sheet", "5", "book.xls", "out.csv"}
                                  << QStringList{"Error 1005", "--sheet 0 to 1", "--sheet 5 was asked for"};
}

// What goes wrong is said in the terms of the command line.
void BatchConverterTest::errorsSpeakCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, says);
    {
        // book.xls is rewritten for every row. The working folder is then set to m_dir so the
        // rows' relative paths resolve there.
        QFile book(m_dir.filePath(QStringLiteral("book.xls")));
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write(wideTextWorkbook());
    }
    QDir::setCurrent(m_dir.path());
    const Run result = run(arguments);
    QCOMPARE(result.code, 1);
    for (const QString &text : says)
        QVERIFY2(result.err.contains(text), qPrintable(result.err));
}

void BatchConverterTest::sheetIsWrittenAsTheWindowWritesIt_data()
{
    QTest::addColumn<int>("sheet");
    QTest::newRow("first: columns fitted, as after Open Excel File") << 0;
    QTest::newRow("second: the workbook's widths, as after Load Next Excel Sheet") << 1;
}

// --fit-columns --sheet N gives the HTML that "Save Excel File to HTML"
// writes after "Open Excel File" and N presses of "Load Next Excel Sheet";
// without --fit-columns every worksheet keeps the workbook's widths.
void BatchConverterTest::sheetIsWrittenAsTheWindowWritesIt()
{
    QFETCH(int, sheet);
    const QString book = m_dir.filePath(QStringLiteral("wide.xls"));
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wideTextWorkbook());
    }
    const QString fromCommand = m_dir.filePath(QStringLiteral("command.html"));
    // Command-line side: fit the columns and write sheet N to command.html.
    QCOMPARE(run({"--fit-columns", "--sheet", QString::number(sheet), book, fromCommand}).code, 0);

    // Window side: the components the commands need, with display metrics fixed at 15.0 and file
    // dialogs that return the queued answers.
    test::ScriptedFileDialogs dialogs;
    components::FileChooser chooser(dialogs);
    components::SheetGridCore grid;
    components::DocumentRenderer renderer;
    components::PdfExporter exporter;
    test::RecordingUserMessages messages;
    Window window;
    platform::PaletteSystemColours colours;
    platform::FixedDisplayMetrics display(15.0);
    htmlexport::HtmlEnvironment html{colours, display};
    app::Commands commands({chooser, grid, renderer, exporter, messages, window, html});
    const QString fromWindow = m_dir.filePath(QStringLiteral("window.html"));
    // Each answer is queued before the command that asks for it: OpenExcelFile gets the workbook,
    // and later SaveExcelFileToHtml gets window.html.
    dialogs.answer(book);
    commands.OpenExcelFile();
    for (int i = 0; i < sheet; ++i)
        commands.LoadNextExcelSheet();
    dialogs.answer(fromWindow);
    commands.SaveExcelFileToHtml();

    // The window's file must be non-empty, because contents() returns empty for two missing files
    // and they would compare equal.
    QVERIFY(!contents(fromWindow).isEmpty());
    QCOMPARE(contents(fromCommand), contents(fromWindow));
    // Without --fit-columns: the workbook's widths, the window's for a
    // worksheet it does not fit, narrower than the window's for worksheet 0.
    const QString authored = m_dir.filePath(QStringLiteral("authored.html"));
    QCOMPARE(run({"--sheet", QString::number(sheet), book, authored}).code, 0);
    // In row "first", fitting must have changed sheet 0. In row "second", both forms must keep the
    // authored widths for a sheet reached by LoadNextExcelSheet.
    if (sheet == 0)
        QVERIFY(contents(authored) != contents(fromCommand));
    else
        QCOMPARE(contents(authored), contents(fromCommand));
}

void BatchConverterTest::metafileToPdf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected"); // in the PDF's text, or in the error
    QTest::addColumn<QString>("note");     // on stderr after a conversion
    QTest::newRow("WMF") << "text.wmf" << wmfWithText("Vector text") << 0 << "Vector text" << QString();
    // Text written as glyph numbers adds the note on stderr, but the TEXTOUT text must still be
    // extracted from the PDF.
    QTest::newRow("WMF, text as glyph numbers") << "glyphs.wmf" << wmfWithText("Shown", {}, 0, true) << 0 << "Shown"
                                                << "1 text(s) of a drawing are stored as glyph numbers";
    // Windows-1251 by the font's charset (RUSSIAN_CHARSET).
    QTest::newRow("WMF, Cyrillic font") << "cyrillic.wmf" << wmfWithText("\xCC\xE8\xF0", "Arial", 204) << 0
                                        << QStringLiteral("\u041C\u0438\u0440") << QString();
    // A symbol font's glyph numbers are characters: 'p' in Symbol is pi.
    QTest::newRow("WMF, Symbol font") << "symbol.wmf" << wmfWithText("a=p", "Symbol", 2) << 0
                                      << QStringLiteral("\u03B1=\u03C0") << QString();
    // GIF bytes under an .emf name are refused with 1101, and no PDF is written.
    QTest::newRow("not a metafile") << "fake.emf" << QByteArray("GIF89a......") << 1 << "Error 1101" << QString();
}

void BatchConverterTest::metafileToPdf()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(QString, expected);
    QFETCH(QString, note);
    const QString source = m_dir.filePath(name);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
    const Run result = run({source, pdf});
    QCOMPARE(result.code, code);
    // On failure the error must name the source path, and no PDF may be left behind.
    if (code != 0) {
        QVERIFY2(result.err.contains(expected) && result.err.contains(source), qPrintable(result.err));
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    // A clean conversion prints nothing on stderr. When a note is expected, it must name the
    // source.
    if (note.isEmpty())
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    else
        QVERIFY2(result.err.contains(note) && result.err.contains(source), qPrintable(result.err));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    // The skip comes only after the exit code and stderr checks have already passed.
    if (pdftotext.isEmpty() || pdfimages.isEmpty())
        QSKIP("pdftotext and pdfimages (poppler-utils) are not installed");
    QProcess text;
    text.start(pdftotext, {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(expected));
    // Drawn as vector graphics: no picture inside.
    QProcess images;
    images.start(pdfimages, {QStringLiteral("-list"), pdf});
    QVERIFY(images.waitForFinished(30000));
    // pdfimages -list prints two header lines plus one line per image. After trimming, exactly one
    // newline therefore means no embedded picture.
    QCOMPARE(QString::fromUtf8(images.readAllStandardOutput()).trimmed().count(QLatin1Char('\n')), 1);
}

void BatchConverterTest::namesCharactersNoFontCanDraw()
{
    // Private-use characters of a symbol font that is not installed, and a
    // picture's text of glyph numbers: the conversion succeeds and says
    // which characters are not drawn and that the picture's text is not shown.
    const QString source = m_dir.filePath(QStringLiteral("pua.rtf"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1\\ansi Arrow \\u-3860? here\\par{\\pict\\wmetafile8\\picw2000\\pich1000 "
               + wmfWithText("Shown", {}, 0, true).toHex() + "}\\par}");
    file.close();
    const QString pdf = m_dir.filePath(QStringLiteral("pua.pdf"));
    const Run result = run({source, pdf});
    QCOMPARE(result.code, 0);
    QVERIFY(QFile::exists(pdf));
    QVERIFY2(result.err.contains(source) && result.err.contains(QStringLiteral("U+F0EC")), qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("1 text(s) of a drawing are stored as glyph numbers")),
             qPrintable(result.err));

    // What the reader repaired follows, one warning a line.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\\rtf1 {\\b cut short");
    file.close();
    const Run cut = run({source, pdf});
    QCOMPARE(cut.code, 0);
    // The warning is written as "<source>: warning: <text>" ending in a newline, and the
    // conversion still exits 0.
    QVERIFY2(cut.err.contains(source + QStringLiteral(": warning: The file ends inside 1 unclosed groups.\n")),
             qPrintable(cut.err));
}

QUILLARY_TEST_MAIN(BatchConverterTest)
#include "batch_converter_test.moc"

#include "htmlexport/grid_html.h"
#include "htmlexport/html_test_support.h"
#include "model/error.h"
#include "platform/display_metrics.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace quillary;
using namespace quillary::htmlexport;
using testing::TestSheet;

namespace {

const QByteArray kHead = "<HTML>\r\n"
                         "<HEAD>\r\n"
                         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html;charset=windows-1252\">\r\n"
                         "<META NAME=\"Generator\" CONTENT=\"Quillary\">\r\n"
                         "<TITLE></TITLE>\r\n"
                         "</HEAD>\r\n"
                         "<BODY>\r\n"
                         "\r\n"
                         "\r\n";
const QByteArray kClosing = "</TABLE>\r\n\r\n</BODY>\r\n</HTML>\r\n\r\n\r\n";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The lines between the table line's empty line and the closing lines.
QList<QByteArray> rowLines(const QByteArray &document)
{
    QList<QByteArray> lines = document.split('\n');
    const qsizetype first = 12; // 9 head lines, font, table, empty
    const qsizetype count = lines.size() - first - 7;
    QList<QByteArray> rows;
    for (qsizetype i = first; i < first + count; ++i)
        rows.append(lines[i].chopped(1));
    return rows;
}

} // namespace

class GridHtmlTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writesWorkedExample();
    void writesTableWithoutRows();
    void controlWidthWins();
    void skipsHiddenAndZeroRowsAndColumns();
    void writesMergedBlockOnceFromItsTopLeftCell();
    void skipsBlockWhoseTopLeftIsHidden_data();
    void skipsBlockWhoseTopLeftIsHidden();
    void encodesWindows1252();
    void writesLongCell();
    void looksUpSystemColoursAtEachExport();
    void returnsFalseWithoutWriting_data();
    void returnsFalseWithoutWriting();
    void failureAfterOpenKeepsEarlierFile_data();
    void failureAfterOpenKeepsEarlierFile();
    void failedWriteIsDeviceIoError();

private:
    QString write(const TestSheet &sheet);

    std::unique_ptr<QTemporaryDir> m_dir;
    testing::FixedSystemColours m_colours;
    platform::FixedDisplayMetrics m_display{15.0};
};

void GridHtmlTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString GridHtmlTest::write(const TestSheet &sheet)
{
    const QString path = m_dir->filePath(QStringLiteral("out.htm"));
    if (!writeHtml(*sheet.view(), sheet.frame, path, {m_colours, m_display}))
        return QString();
    return path;
}

void GridHtmlTest::writesWorkedExample()
{
    const QString path = write(testing::workedExample());
    QVERIFY(!path.isEmpty());
    const QByteArray expected =
        kHead + "<FONT FACE=\"Arial\" SIZE=1>\r\n"
        + "<TABLE BORDER CELLSPACING=0 CELLPADDING=2 VALIGN=CENTER BGCOLOR=\"#FFFFFF\" BORDERCOLOR=\"#C0C0C0\" "
          "WIDTH=260>\r\n"
        + "\r\n" + "<TR>\r\n"
        + "<TD WIDTH=\"50%\" BGCOLOR=\"#99CCFF\" BORDERCOLOR=\"#000000\"><FONT COLOR=\"#000000\"><B>Name</B></FONT>"
          "</TD>\r\n"
        + "<TD WIDTH=\"50%\" BGCOLOR=\"#99CCFF\" BORDERCOLOR=\"#000000\"><FONT COLOR=\"#000000\"><B>Qty</B></FONT>"
          "</TD>\r\n"
        + "</TR>\r\n" + "<TR>\r\n" + "<TD WIDTH=\"50%\">Tom &amp; Jerry</TD>\r\n"
        + "<TD WIDTH=\"50%\" ALIGN=RIGHT>12</TD>\r\n" + "</TR>\r\n" + kClosing;
    const QByteArray actual = readAll(path);
    QCOMPARE(actual.count("\r\n"), 26);
    QCOMPARE(actual, expected);
    // Nothing but the document is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.htm")});
}

void GridHtmlTest::writesTableWithoutRows()
{
    TestSheet sheet(0, 2);
    sheet.frame.fontName = QStringLiteral("Tahoma");
    const QByteArray expected = kHead + "<FONT FACE=\"Tahoma\" SIZE=1>\r\n"
                                + "<TABLE BORDER CELLSPACING=0 CELLPADDING=2 VALIGN=CENTER BGCOLOR=\"#FFFFFF\" "
                                  "BORDERCOLOR=\"#C0C0C0\" WIDTH=260>\r\n\r\n"
                                + kClosing;
    QCOMPARE(readAll(write(sheet)), expected);
}

void GridHtmlTest::controlWidthWins()
{
    TestSheet sheet(1, 2);
    sheet.builder.columnWidth(0, 1000).columnWidth(1, 1000);
    sheet.frame.widthTwips = 3000;
    const QByteArray document = readAll(write(sheet));
    QVERIFY(document.contains(" WIDTH=260>\r\n"));
    // Each column is a third of the table.
    QCOMPARE(rowLines(document), (QList<QByteArray>{"<TR>", "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>",
                                                    "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>", "</TR>"}));

    // A table narrower than a pixel writes 0.
    TestSheet narrow(0, 1);
    narrow.builder.columnWidth(0, 1);
    QVERIFY(readAll(write(narrow)).contains(" WIDTH=0>\r\n"));
}

void GridHtmlTest::skipsHiddenAndZeroRowsAndColumns()
{
    TestSheet sheet(5, 4);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 4; ++column)
            sheet.builder.text(row, column, QStringLiteral("r%1c%2").arg(row).arg(column));
    }
    sheet.builder.hideRow(1).rowHeight(2, 0).hideColumn(1).columnWidth(2, 0);

    const QByteArray document = readAll(write(sheet));
    // The hidden column still counts in the table width (4500 twips, 390
    // pixels), so the two written columns are a third each.
    QVERIFY(document.contains(" WIDTH=390>\r\n"));
    QCOMPARE(rowLines(document), (QList<QByteArray>{
                                     "<TR>",
                                     "<TD WIDTH=\"33%\">r0c0</TD>",
                                     "<TD WIDTH=\"33%\">r0c3</TD>",
                                     "</TR>",
                                     "<TR>",
                                     "<TD WIDTH=\"33%\">r3c0</TD>",
                                     "<TD WIDTH=\"33%\">r3c3</TD>",
                                     "</TR>",
                                     "<TR>",
                                     "<TD WIDTH=\"33%\">r4c0</TD>",
                                     "<TD WIDTH=\"33%\">r4c3</TD>",
                                     "</TR>",
                                 }));

    // A visible row whose columns are all skipped writes only its row lines.
    TestSheet empty(2, 2);
    empty.builder.hideColumn(0).columnWidth(1, 0);
    empty.frame.widthTwips = 3000;
    QCOMPARE(rowLines(readAll(write(empty))), (QList<QByteArray>{"<TR>", "</TR>", "<TR>", "</TR>"}));
}

void GridHtmlTest::writesMergedBlockOnceFromItsTopLeftCell()
{
    TestSheet sheet(3, 3);
    sheet.builder.merge(1, 1, 2, 2).text(1, 1, QStringLiteral("block"));
    const QByteArray document = readAll(write(sheet));
    QCOMPARE(rowLines(document), (QList<QByteArray>{
                                     "<TR>",
                                     "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>",
                                     "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>",
                                     "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>",
                                     "</TR>",
                                     "<TR>",
                                     "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>",
                                     "<TD WIDTH=\"67%\" COLSPAN=2 ROWSPAN=2>block</TD>",
                                     "</TR>",
                                     "<TR>",
                                     "<TD WIDTH=\"33%\" ALIGN=RIGHT>&nbsp;</TD>",
                                     "</TR>",
                                 }));
}

void GridHtmlTest::skipsBlockWhoseTopLeftIsHidden_data()
{
    QTest::addColumn<bool>("hideRow");
    QTest::newRow("top row hidden") << true;
    QTest::newRow("left column hidden") << false;
}

void GridHtmlTest::skipsBlockWhoseTopLeftIsHidden()
{
    QFETCH(bool, hideRow);
    TestSheet sheet(2, 2);
    sheet.builder.merge(0, 0, 1, 1).text(0, 0, QStringLiteral("block"));
    if (hideRow)
        sheet.builder.hideRow(0);
    else
        sheet.builder.hideColumn(0);
    const QByteArray document = readAll(write(sheet));
    QVERIFY(!document.contains("<TD"));
    const QList<QByteArray> expected =
        hideRow ? QList<QByteArray>{"<TR>", "</TR>"} : QList<QByteArray>{"<TR>", "</TR>", "<TR>", "</TR>"};
    QCOMPARE(rowLines(document), expected);
}

void GridHtmlTest::encodesWindows1252()
{
    TestSheet sheet(1, 1);
    sheet.frame.fontName = QString::fromUtf8("Sérif");
    sheet.builder.sheet().formats.front().font.name = sheet.frame.fontName;
    sheet.builder.text(0, 0, QString::fromUtf8("€ 5 – café 价格"));
    const QByteArray document = readAll(write(sheet));
    QVERIFY(document.contains("<FONT FACE=\"S\xE9rif\" SIZE=1>\r\n"));
    QVERIFY(document.contains(">\x80 5 \x96 caf\xE9 &#20215;&#26684;</TD>\r\n"));
    QVERIFY(!document.startsWith("\xEF\xBB\xBF"));
}

void GridHtmlTest::writesLongCell()
{
    // Cells hold up to 32,767 characters.
    TestSheet sheet(1, 1);
    sheet.builder.text(0, 0, QString(32767, u'9'));
    const QByteArray document = readAll(write(sheet));
    QVERIFY(document.contains("<TD WIDTH=\"100%\" ALIGN=RIGHT>" + QByteArray(32767, '9') + "</TD>\r\n"));
}

void GridHtmlTest::looksUpSystemColoursAtEachExport()
{
    TestSheet sheet(0, 1);
    sheet.frame.gridBackColour = qint32(0x80000005);
    sheet.frame.lineColour = qint32(0x80000008);
    QVERIFY(readAll(write(sheet)).contains("BGCOLOR=\"#D0E0F0\" BORDERCOLOR=\"#302010\""));
    m_colours.set(5, 0x0000FF);
    QVERIFY(readAll(write(sheet)).contains("BGCOLOR=\"#FF0000\" BORDERCOLOR=\"#302010\""));
}

void GridHtmlTest::returnsFalseWithoutWriting_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty path") << "";
    QTest::newRow("missing folder") << "missing/out.htm";
    QTest::newRow("read-only file") << "readonly.htm";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("name too long") << QString(300, u'n') + ".htm";
}

void GridHtmlTest::returnsFalseWithoutWriting()
{
    QFETCH(QString, name);
    const QString readOnly = m_dir->filePath(QStringLiteral("readonly.htm"));
    writeFile(readOnly, "old");
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const TestSheet sheet = testing::workedExample();
    const QString path = name.isEmpty() ? QString() : m_dir->filePath(name);
    QVERIFY(!writeHtml(*sheet.view(), sheet.frame, path, {m_colours, m_display}));

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(readAll(readOnly), QByteArray("old"));
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).isEmpty());
}

// A colour fails after the target was opened, in the table line or in a
// cell's: the error passes on, an earlier file keeps its content, and no
// temporary file stays.
void GridHtmlTest::failureAfterOpenKeepsEarlierFile_data()
{
    QTest::addColumn<bool>("inCell");
    QTest::newRow("table colour of neither form") << false;
    QTest::newRow("header colour of neither form") << true;
}

void GridHtmlTest::failureAfterOpenKeepsEarlierFile()
{
    QFETCH(bool, inCell);
    const QString path = m_dir->filePath(QStringLiteral("out.htm"));
    writeFile(path, "earlier export");

    TestSheet sheet = testing::workedExample();
    (inCell ? sheet.frame.headerBackColour : sheet.frame.lineColour) = qint32(0x1000000);
    try {
        writeHtml(*sheet.view(), sheet.frame, path, {m_colours, m_display});
        QFAIL("no error");
    } catch (const model::Error &error) {
        QCOMPARE(error.code(), model::ErrorCode::InvalidArgument);
    }
    QCOMPARE(readAll(path), QByteArray("earlier export"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.htm")});
}

void GridHtmlTest::failedWriteIsDeviceIoError()
{
    // A file size limit makes the writes fail as a full disk would.
    const QString path = m_dir->filePath(QStringLiteral("out.htm"));
    writeFile(path, "earlier export");
    const TestSheet sheet(2000, 10);
    const std::shared_ptr<model::SheetView> view = sheet.view();

    rlimit original{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    limited.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    model::ErrorCode code = model::ErrorCode::Internal;
    QString errorPath;
    try {
        writeHtml(*view, sheet.frame, path, {m_colours, m_display});
    } catch (const model::Error &error) {
        failed = true;
        code = error.code();
        errorPath = error.path();
    }
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(failed);
    QCOMPARE(code, model::ErrorCode::DeviceIoError);
    QCOMPARE(errorPath, path);
    QCOMPARE(readAll(path), QByteArray("earlier export"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.htm")});
}

QUILLARY_TEST_MAIN(GridHtmlTest)
#include "grid_html_test.moc"

/*
 * Exercises the batch form of convert::run, chosen by --to. It converts each source in a child
 * process, either a fork of the test process or a program passed as run's fourth argument, and can
 * write one JSON line per source to a --report file. The tests check usage errors (code 2),
 * failure codes and messages per source, the order and fields of the report, target naming and
 * collisions, --force, --sheet all, --out-dir and -r. They also check that children which hang,
 * crash or exhaust memory fail only their own task. init gives each test a fresh folder holding
 * book.xls, two sheets that read "first,1" and "second,2" as CSV, and the last test runs the real
 * executable without a desktop session.
 */
#include "convert/batch_converter.h"
#include "convert/child_pool.h"
#include "readers/xls/testing/biff_builder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace quillary;
using readers::xls::testing::WorkbookBuilder;

namespace {

// Only the exit code and stderr are kept; stdout is read and discarded.
struct Run
{
    int code = -1;
    QString err;
};

// Returns the raw bytes. It rewinds first because the writer left the position at the end, and it
// closes the stream, so each FILE is read only once.
QByteArray readAll(FILE *stream)
{
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, static_cast<qsizetype>(n));
    std::fclose(stream);
    return bytes;
}

// The batch form in this process: each source's child a fork of it, or
// `program` where given.
Run batch(const QStringList &arguments, const QString &program = {})
{
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    Run result;
    result.code = convert::run(arguments, out, err, program);
    // stdout is read only so that its temporary file gets closed.
    readAll(out);
    result.err = QString::fromLocal8Bit(readAll(err));
    return result;
}

// Returns one object per report line, and an empty list when there is no report. A line that is
// not valid JSON becomes an empty object, so field checks on it fail.
QList<QJsonObject> readReport(const QString &path)
{
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd())
        lines.append(QJsonDocument::fromJson(file.readLine()).object());
    return lines;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first, so names such as "in/sub/c.xls" work. Returns true only if
// every byte was written.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A workbook of two worksheets whose first cells say which one they are.
QByteArray twoSheetWorkbook()
{
    WorkbookBuilder book;
    book.addSheet(QStringLiteral("First")).label(0, 0, QStringLiteral("first")).number(0, 1, 1);
    book.addSheet(QStringLiteral("Second")).label(0, 0, QStringLiteral("second")).number(0, 1, 2);
    return book.file();
}

// An 8 x 4 blue BMP built in memory, used wherever a picture source is needed.
QByteArray bmp()
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

// m_dir is a unique_ptr so that init can replace it with a fresh folder before each test function
// and each data row. The previous folder is deleted when it is replaced.
class BatchFormTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void usage_data();
    void usage();
    void reportsEverySourceInOrder();
    void reportsTheReadersWarnings();
    void childThatHangsOrCrashesFailsAlone();
    void forkedChildThatHangsOrCrashesFailsAlone();
    void programChildConvertsAsAFork();
    void existingTargetsNeedForce();
    void collidingTargets_data();
    void collidingTargets();
    void everyWorksheet();
    void fitColumnsAsTheSingleForm();
    void foldersRecursively();
    void saysNothingButFailuresAndTheSummary();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void BatchFormTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(write(path(QStringLiteral("book.xls")), twoSheetWorkbook()));
}

// Each row must exit 2, leave no book.csv behind, and name on stderr the rule it broke. The rules
// are: an unknown --to type, no sources, zero jobs, a timeout that is not a number, or a --sheet
// other than a number or "all". Also covered: --sheet all or --force without --to, --list-sheets
// together with --to, and a folder given without -r.
void BatchFormTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown type") << QStringList{"--to", "docx", "book.xls"} << "csv, html or pdf";
    QTest::newRow("no sources") << QStringList{"--to", "csv"} << "at least one SOURCE";
    QTest::newRow("no jobs") << QStringList{"--to", "csv", "--jobs", "0", "book.xls"} << "--jobs";
    QTest::newRow("bad timeout") << QStringList{"--to", "csv", "--timeout", "soon", "book.xls"} << "--timeout";
    QTest::newRow("bad sheet") << QStringList{"--to", "csv", "--sheet", "every", "book.xls"} << "or all";
    QTest::newRow("all without --to") << QStringList{"--sheet", "all", "book.xls", "book.csv"} << "from 0";
    QTest::newRow("--force without --to") << QStringList{"--force", "book.xls", "book.csv"} << "needs --to";
    QTest::newRow("with --list-sheets") << QStringList{"--to", "csv", "--list-sheets", "book.xls"} << "--list-sheets";
    QTest::newRow("folder without -r") << QStringList{"--to", "csv", "."} << "give -r";
}

void BatchFormTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    // Relative source paths in the rows resolve against m_dir.
    QDir::setCurrent(m_dir->path());
    const Run result = batch(arguments);
    QCOMPARE(result.code, 2);
    QVERIFY2(result.err.contains(says), qPrintable(result.err));
    QVERIFY(!QFile::exists(path(QStringLiteral("book.csv"))));
}

// Good and bad sources side by side: the bad ones fail with their error, the
// others convert, and the report lists them all in the order given.
void BatchFormTest::reportsEverySourceInOrder()
{
    // Three sources are meant to fail, each differently: bytes that are no workbook (1001), the
    // .txt type (1401), and a missing file (53). Two sources convert.
    QVERIFY(write(path(QStringLiteral("broken.xls")), QByteArray("this is no workbook")));
    QVERIFY(write(path(QStringLiteral("picture.bmp")), bmp()));
    QVERIFY(write(path(QStringLiteral("notes.txt")), QByteArray("text")));
    const QStringList sources{path(QStringLiteral("book.xls")), path(QStringLiteral("broken.xls")),
                              path(QStringLiteral("notes.txt")), path(QStringLiteral("picture.bmp")),
                              path(QStringLiteral("missing.rtf"))};
    const QString report = path(QStringLiteral("report.jsonl"));
    // With --jobs 2, sources run two at a time, yet report lines must follow the order in which
    // the sources were given.
    const Run result = batch(QStringList{"--to", "pdf", "--jobs", "2", "--report", report} + sources);
    QCOMPARE(result.code, 1);

    const QList<QJsonObject> lines = readReport(report);
    QCOMPARE(lines.size(), sources.size());
    // The expected error for sources[i], where 0 means success.
    const QList<int> errors{0, 1001, 1401, 0, 53};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject &line = lines[i];
        QCOMPARE(line.value("source").toString(), sources[i]);
        // Every source, failed or not, is reported with the target it would write: its folder, its
        // complete base name and ".pdf". For example, notes.txt maps to notes.pdf.
        QCOMPARE(line.value("target").toString(),
                 QFileInfo(sources[i]).path() + QLatin1Char('/') + QFileInfo(sources[i]).completeBaseName() + ".pdf");
        QCOMPARE(line.value("ok").toBool(), errors[i] == 0);
        QVERIFY(line.value("seconds").isDouble());
        if (errors[i] != 0) {
            QCOMPARE(line.value("error").toInt(), errors[i]);
            QVERIFY(!line.value("message").toString().isEmpty());
            QVERIFY2(result.err.contains(sources[i] + QStringLiteral(": Error %1").arg(errors[i])),
                     qPrintable(result.err));
        }
        // A target holds a PDF exactly when its source converted; failed sources leave none.
        QCOMPARE(contents(line.value("target").toString()).startsWith("%PDF-"), errors[i] == 0);
    }
    // The summary counts sources: 2 converted, 3 failed.
    QVERIFY2(result.err.contains("2 converted, 3 failed"), qPrintable(result.err));
}

// What a reader skipped or repaired reaches the report, which adds
// "warnings" only where there are some.
void BatchFormTest::reportsTheReadersWarnings()
{
    QVERIFY(write(path(QStringLiteral("cut.rtf")), QByteArray("{\\rtf1 {\\b cut short")));
    QVERIFY(write(path(QStringLiteral("whole.rtf")), QByteArray("{\\rtf1 whole}")));
    const QString report = path(QStringLiteral("report.jsonl"));
    const Run result =
        batch({"--to", "pdf", "--report", report, path(QStringLiteral("cut.rtf")), path(QStringLiteral("whole.rtf"))});
    QCOMPARE(result.code, 0);
    const QList<QJsonObject> lines = readReport(report);
    QCOMPARE(lines.size(), 2);
    const QJsonArray warnings = lines[0].value("warnings").toArray();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].toString().contains("unclosed groups"), qPrintable(warnings[0].toString()));
    QVERIFY(!lines[1].contains("warnings"));
}

void BatchFormTest::childThatHangsOrCrashesFailsAlone()
{
    // All four sources have the same BMP bytes and differ only by name. The different failures
    // expected below must therefore come from how the child program that run is given treats each
    // name.
    for (const char *name : {"hang.bmp", "crash.bmp", "hog.bmp", "fine.bmp"})
        QVERIFY(write(path(QString::fromLatin1(name)), bmp()));
    const QString report = path(QStringLiteral("report.jsonl"));
    // With no default memory limit, which is the AddressSanitizer case the message below names,
    // the hog is not passed. The report then has 3 lines instead of 4.
    const bool limited = convert::defaultMemoryLimitBytes() > 0;
    // The timeout is 3 s and the memory limit 1024 MB. The expected messages quote these values
    // back as "3 s" and "1024 MB".
    QStringList arguments{"--to", "pdf", "--jobs", "4", "--timeout", "3", "--memory-limit", "1024", "--report", report};
    for (const char *name : {"hang.bmp", "crash.bmp", "hog.bmp", "fine.bmp"}) {
        if (limited || qstrcmp(name, "hog.bmp") != 0)
            arguments << path(QString::fromLatin1(name));
    }
    const Run result = batch(arguments, QStringLiteral(QUILLARY_STAND_IN_CHILD));
    QCOMPARE(result.code, 1);
    const QList<QJsonObject> lines = readReport(report);
    QCOMPARE(lines.size(), limited ? 4 : 3);
    // Report lines follow source order: hang gives 1402, crash gives 1403 with signal 6, then hog
    // when limited, and fine last.
    QCOMPARE(lines[0].value("error").toInt(), 1402);
    QVERIFY(lines[0].value("message").toString().contains("3 s"));
    QCOMPARE(lines[1].value("error").toInt(), 1403);
    QVERIFY(lines[1].value("message").toString().contains("signal 6"));
    if (limited) {
        // Refused memory ends the child (here by an uncaught std::bad_alloc).
        QCOMPARE(lines[2].value("error").toInt(), 1403);
        QVERIFY(lines[2].value("message").toString().contains("1024 MB"));
    } else {
        qInfo("AddressSanitizer build: children run without a memory limit, the hog is left out");
    }
    QVERIFY(lines.last().value("ok").toBool());
    QVERIFY(contents(path(QStringLiteral("fine.pdf"))).startsWith("%PDF-"));
    // The child that hung leaves no hang.pdf behind.
    QVERIFY(!QFile::exists(path(QStringLiteral("hang.pdf"))));
}

// The same misbehaviour in forked children: each is its own task's failure.
void BatchFormTest::forkedChildThatHangsOrCrashesFailsAlone()
{
    const bool limited = convert::defaultMemoryLimitBytes() > 0;
    // The ChildPool is driven directly. The function below runs in each forked child, receives the
    // task's arguments and a stream for its result line, and returns the child's exit code.
    convert::ChildLimits limits;
    limits.jobs = 4;
    // With a 2 s timeout, the hanging task must end between 2 and 10 seconds after it starts.
    limits.timeoutMs = 2000;
    limits.memoryLimitBytes = limited ? qint64(1024) << 20 : 0;
    convert::ChildPool pool(
        [](const QStringList &arguments, FILE *out) {
            const QString name = arguments.value(0);
            // pause() in an endless loop never returns, so only the pool can end this child.
            if (name == QLatin1String("hang"))
                for (;;)
                    pause();
            if (name == QLatin1String("crash")) // not abort(): a sanitizer's report of it takes seconds
                std::raise(SIGKILL);
            // Asks for 256 blocks of 64 MiB, 16 GiB in all, far above the 1024 MiB limit. The
            // allocation is expected to fail and end the child before it reaches return 3.
            if (name == QLatin1String("hog")) {
                std::vector<std::unique_ptr<char[]>> blocks;
                for (int i = 0; i < 256; ++i)
                    blocks.emplace_back(new char[64 << 20]);
                return 3;
            }
            // Exits 0 without writing a result line, which the pool reports as 1403 "without a
            // result".
            if (name == QLatin1String("silent"))
                return 0;
            // Much output on both streams before the result line.
            for (int i = 0; i < 2000; ++i)
                std::fputs("0123456789012345678901234567890123456789\n", stderr);
            // The parent parses this line back into a ChildOutcome, and the targets must survive
            // intact. For example, "also fine" must come back as "also fine.pdf", space included.
            convert::ChildOutcome fine;
            fine.ok = true;
            fine.targets = {name + QStringLiteral(".pdf")};
            std::fputs(convert::childResultLine(fine).constData(), out);
            return 0;
        },
        limits);
    // Task indices are 0 hang, 1 crash, 2 silent, 3 fine, 4 also fine, and 5 hog when limited.
    QStringList tasks{"hang", "crash", "silent", "fine", "also fine"};
    if (limited)
        tasks << "hog";
    std::map<size_t, convert::ChildOutcome> outcomes;
    std::vector<size_t> startOrder;
    // run takes the task count, a function that gives each task its arguments, a callback when a
    // task starts, and a callback with its outcome. Outcomes are kept in a map by index so their
    // order of arrival does not matter.
    pool.run(
        size_t(tasks.size()), [&](size_t task) { return QStringList{tasks[qsizetype(task)]}; },
        [&](size_t task) { startOrder.push_back(task); },
        [&](size_t task, const convert::ChildOutcome &outcome) { outcomes[task] = outcome; });
    // Every task must both start and finish, including those that hang, crash or run out of
    // memory.
    QCOMPARE(outcomes.size(), size_t(tasks.size()));
    QCOMPARE(startOrder.size(), size_t(tasks.size()));
    QCOMPARE(outcomes[0].error, 1402);
    QVERIFY(outcomes[0].seconds >= 2 && outcomes[0].seconds < 10);
    QCOMPARE(outcomes[1].error, 1403);
    QVERIFY2(outcomes[1].message.contains("signal 9"), qPrintable(outcomes[1].message));
    QCOMPARE(outcomes[2].error, 1403);
    QVERIFY2(outcomes[2].message.contains("without a result"), qPrintable(outcomes[2].message));
    for (size_t task : {size_t(3), size_t(4)}) {
        QVERIFY(outcomes[task].ok);
        QCOMPARE(outcomes[task].targets, QStringList{tasks[qsizetype(task)] + QStringLiteral(".pdf")});
    }
    if (limited) {
        QCOMPARE(outcomes[5].error, 1403);
        QVERIFY2(outcomes[5].message.contains("1024 MB"), qPrintable(outcomes[5].message));
    }
}

// A batch that runs a program for each source writes what a forking batch
// writes.
void BatchFormTest::programChildConvertsAsAFork()
{
    QVERIFY(write(path(QStringLiteral("picture.bmp")), bmp()));
    QVERIFY(write(path(QStringLiteral("book.xls")), twoSheetWorkbook()));
    // For each type, both output folders are emptied. The same sources are then converted once by
    // forks and once by running QUILLARY_CONVERT_PROGRAM for each source, and the exit codes and
    // file names must match. Only the CSV files are compared byte for byte.
    for (const char *type : {"csv", "pdf"}) {
        QDir(path(QStringLiteral("forked"))).removeRecursively();
        QDir(path(QStringLiteral("run"))).removeRecursively();
        const QStringList sources{path(QStringLiteral("book.xls")), path(QStringLiteral("picture.bmp"))};
        const Run forked = batch(QStringList{"--to", type, "--out-dir", path(QStringLiteral("forked"))} + sources);
        const Run run = batch(QStringList{"--to", type, "--out-dir", path(QStringLiteral("run"))} + sources,
                              QStringLiteral(QUILLARY_CONVERT_PROGRAM));
        QCOMPARE(forked.code, run.code);
        const QStringList names = QDir(path(QStringLiteral("run"))).entryList(QDir::Files, QDir::Name);
        QCOMPARE(QDir(path(QStringLiteral("forked"))).entryList(QDir::Files, QDir::Name), names);
        QVERIFY(!names.isEmpty());
        if (qstrcmp(type, "csv") == 0)
            for (const QString &name : names)
                QCOMPARE(contents(path(QStringLiteral("forked/") + name)),
                         contents(path(QStringLiteral("run/") + name)));
    }
}

void BatchFormTest::existingTargetsNeedForce()
{
    const QString book = path(QStringLiteral("book.xls"));
    const QString csv = path(QStringLiteral("book.csv"));
    const QString secondSheet = path(QStringLiteral("book.1.csv"));
    // Both the single-sheet target and the second sheet's numbered target already exist, holding
    // "old".
    QVERIFY(write(csv, "old"));
    QVERIFY(write(secondSheet, "old"));

    // Without --force, an existing target fails its source with Error 1307 and is left untouched.
    Run result = batch({"--to", "csv", book});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("Error 1307"), qPrintable(result.err));
    QCOMPARE(contents(csv), QByteArray("old"));

    // With every worksheet, one existing file keeps them all from being written.
    result = batch({"--to", "csv", "--sheet", "all", book});
    // With --sheet all, the targets are book.0.csv and book.1.csv. Because book.1.csv exists,
    // book.0.csv must not be created either.
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("Error 1307"), qPrintable(result.err));
    QVERIFY(!QFile::exists(path(QStringLiteral("book.0.csv"))));
    QCOMPARE(contents(secondSheet), QByteArray("old"));

    result = batch({"--to", "csv", "--force", book});
    QCOMPARE(result.code, 0);
    // CSV rows end in CR LF, so cells A1 and B1 of the first sheet give "first,1\r\n".
    QCOMPARE(contents(csv), QByteArray("first,1\r\n"));
    result = batch({"--to", "csv", "--sheet", "all", "--force", book});
    QCOMPARE(result.code, 0);
    QCOMPARE(contents(secondSheet), QByteArray("second,2\r\n"));
}

void BatchFormTest::collidingTargets_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("colliding");
    // Two sources with base name x and one --out-dir both fail with 1308, while y.xls converts.
    QTest::newRow("same name, one output folder")
        << QStringList{"a/x.xls", "b/x.xls", "c/y.xls"} << QStringList{"--to", "csv", "--out-dir", "out"}
        << QStringList{"a/x.xls", "b/x.xls"};
    // x.xls, x.rtf and x.bmp all map to x.pdf, so all three collide.
    QTest::newRow("same name, different kinds") << QStringList{"x.xls", "x.rtf", "x.bmp"} << QStringList{"--to", "pdf"}
                                                << QStringList{"x.xls", "x.rtf", "x.bmp"};
    // With --sheet all, x.xls writes x.0.pdf and x.1.pdf, and x.1.bmp also makes x.1.pdf, so those
    // two collide. x.y.bmp makes x.y.pdf and converts.
    QTest::newRow("a worksheet's file") << QStringList{"x.xls", "x.1.bmp", "x.y.bmp"}
                                        << QStringList{"--to", "pdf", "--sheet", "all"}
                                        << QStringList{"x.xls", "x.1.bmp"};
    // Without --sheet all, x.xls writes only x.pdf, so x.1.pdf from x.1.bmp collides with nothing.
    QTest::newRow("numbered files without every worksheet")
        << QStringList{"x.xls", "x.1.bmp"} << QStringList{"--to", "pdf"} << QStringList{};
    // x.xls and ./x.xls are one file: it is converted once, reported on one line, and collides
    // with nothing.
    QTest::newRow("the same file twice counts once")
        << QStringList{"x.xls", "./x.xls"} << QStringList{"--to", "csv"} << QStringList{};
}

void BatchFormTest::collidingTargets()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, options);
    QFETCH(QStringList, colliding);
    // The rows use relative paths, so the working folder is set to m_dir. Names ending in .xls get
    // the workbook; every other name gets the BMP.
    QDir::setCurrent(m_dir->path());
    for (const QString &source : sources)
        QVERIFY(write(path(source), source.endsWith(".xls") ? twoSheetWorkbook() : bmp()));
    const Run result = batch(options + QStringList{"--report", "report.jsonl"} + sources);
    QCOMPARE(result.code, colliding.isEmpty() ? 0 : 1);
    const QList<QJsonObject> lines = readReport(path(QStringLiteral("report.jsonl")));
    for (const QJsonObject &line : lines) {
        const bool collides = colliding.contains(line.value("source").toString());
        QCOMPARE(line.value("error").toInt(), collides ? 1308 : 0);
        if (collides) {
            QVERIFY(line.value("message").toString().contains("Also made from"));
            // A colliding source's target is at most one path, never the list that --sheet all
            // gives, and nothing was written at that path.
            QCOMPARE(line.value("target").toVariant().toStringList().size() <= 1, true);
            QVERIFY(!QFile::exists(line.value("target").toString()));
        }
    }
    // One report line per distinct source, so the duplicate row expects one line fewer.
    QCOMPARE(lines.size(),
             sources.size() - (QTest::currentDataTag() == QLatin1String("the same file twice counts once")));
}

void BatchFormTest::everyWorksheet()
{
    const QString report = path(QStringLiteral("report.jsonl"));
    // --sheet all writes one file per worksheet, numbered from 0, into the output folder. The
    // single report line lists both targets as an array.
    const Run result = batch({"--to", "csv", "--sheet", "all", "--out-dir", path(QStringLiteral("out")), "--report",
                              report, path(QStringLiteral("book.xls"))});
    QCOMPARE(result.code, 0);
    QCOMPARE(contents(path(QStringLiteral("out/book.0.csv"))), QByteArray("first,1\r\n"));
    QCOMPARE(contents(path(QStringLiteral("out/book.1.csv"))), QByteArray("second,2\r\n"));
    const QList<QJsonObject> lines = readReport(report);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].value("target").toVariant().toStringList(),
             (QStringList{path(QStringLiteral("out/book.0.csv")), path(QStringLiteral("out/book.1.csv"))}));
}

// The batch form lays a worksheet out as the single form does, at the
// workbook's widths or, with --fit-columns, fitted as the window fits it.
void BatchFormTest::fitColumnsAsTheSingleForm()
{
    WorkbookBuilder book;
    book.addSheet(QStringLiteral("First"))
        .label(0, 0, QStringLiteral("one"))
        .label(0, 1, QStringLiteral("a text much wider than the column it starts in"))
        .number(0, 2, 1);
    QVERIFY(write(path(QStringLiteral("wide.xls")), book.file()));
    QByteArray written[2];
    // Each pass writes the one-sheet workbook twice, once by the single form and once by --to html
    // with --out-dir, and the two files must be equal. The pass without fitting and the pass with
    // it must differ.
    for (const bool fit : {false, true}) {
        const QStringList option = fit ? QStringList{"--fit-columns"} : QStringList{};
        const QString single = path(fit ? QStringLiteral("fitted.html") : QStringLiteral("authored.html"));
        QCOMPARE(batch(option + QStringList{path(QStringLiteral("wide.xls")), single}).code, 0);
        const QString dir = path(fit ? QStringLiteral("fitted") : QStringLiteral("authored"));
        QCOMPARE(batch(QStringList{"--to", "html", "--out-dir", dir} + option + QStringList{path("wide.xls")}).code, 0);
        // written is indexed by the bool: 0 without fitting, 1 with it.
        written[fit] = contents(dir + QStringLiteral("/wide.html"));
        QCOMPARE(written[fit], contents(single));
    }
    QVERIFY(written[0] != written[1]);
}

// A folder's matching files in sorted order; below an output folder each
// keeps its place in the tree.
void BatchFormTest::foldersRecursively()
{
    const QByteArray book = twoSheetWorkbook();
    // The workbooks are written in the order b, a, sub/c, but the report must list them in sorted
    // path order.
    for (const char *name : {"in/b.xls", "in/a.xls", "in/sub/c.xls"})
        QVERIFY(write(path(QString::fromLatin1(name)), book));
    QVERIFY(write(path(QStringLiteral("in/picture.bmp")), bmp())); // not a workbook: no CSV
    // The .txt file is not a source type. It is left out of the report entirely, and the exit code
    // stays 0.
    QVERIFY(write(path(QStringLiteral("in/notes.txt")), "text"));
    const QString report = path(QStringLiteral("report.jsonl"));
    const Run result = batch({"--to", "csv", "-r", path(QStringLiteral("in")), "--out-dir", path(QStringLiteral("out")),
                              "--report", report});
    QCOMPARE(result.code, 0);
    QStringList sources;
    for (const QJsonObject &line : readReport(report))
        sources << QDir(m_dir->path()).relativeFilePath(line.value("source").toString());
    QCOMPARE(sources, (QStringList{"in/a.xls", "in/b.xls", "in/sub/c.xls"}));
    // Under --out-dir, in/sub/c.xls becomes out/sub/c.csv, keeping its place below the folder that
    // was given.
    QCOMPARE(contents(path(QStringLiteral("out/sub/c.csv"))), QByteArray("first,1\r\n"));
    QVERIFY(QFile::exists(path(QStringLiteral("out/a.csv"))));
}

// The real executable, with no desktop session: nothing on stderr but our own
// lines, whatever the toolkit would say about the missing session.
void BatchFormTest::saysNothingButFailuresAndTheSummary()
{
    // The program runs with the system environment minus XDG_RUNTIME_DIR and QT_QPA_PLATFORM.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const auto start = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLARY_CONVERT_PROGRAM), arguments);
        // Waits up to 120 s per run and returns the exit code and stderr together.
        process.waitForFinished(120000);
        return std::pair{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
    };
    const QString book = path(QStringLiteral("book.xls"));
    // The single form must succeed for every target type with an empty stderr.
    for (const char *type : {"csv", "html", "pdf"}) {
        const auto [code, err] = start({book, path(QStringLiteral("single.") + QLatin1String(type))});
        QCOMPARE(code, 0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    // A batch of one good source and one missing source. stderr must hold exactly two lines: the
    // missing file's Error 53, prefixed with the program name, and then the summary.
    const auto [code, err] = start({"--to", "pdf", "--sheet", "all", book, path(QStringLiteral("missing.xls"))});
    QCOMPARE(code, 1);
    const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("quillary-convert: " + path(QStringLiteral("missing.xls")) + ": Error 53"),
             qPrintable(err));
    QVERIFY2(lines[1].contains("1 converted, 1 failed"), qPrintable(err));
}

QUILLARY_TEST_MAIN(BatchFormTest)
#include "batch_form_test.moc"

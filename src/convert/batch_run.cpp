/*
 * Runs a planned batch and is also the entry point of each child conversion. runBatch makes the
 * output folder, plans, opens an optional report and records up-front failures. It then hands the
 * remaining sources to a ChildPool, which runs childArguments for each, either as forks that call
 * runChild directly or through a separate program. Every outcome passes through `record`, which
 * updates the progress line, prints failures and writes report lines in source order. runChild
 * parses the child form, converts one source inside model::guarded and prints one result line.
 */
#include "convert/batch_run.h"

#include "convert/conversion.h"
#include "model/guarded.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/resource.h>

namespace quillary::convert {

using model::Error;
using model::ErrorCode;

namespace {

void print(FILE *stream, const QString &text)
{
    // Converts to the local 8-bit encoding and adds no newline.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// An error on one line: its sentence, the file when it is not the source,
// and the detail.
QString oneLine(const Error &error, const QString &source)
{
    // The path is left out when it equals the source, which callers print themselves. Newlines
    // become spaces so the message fits one stderr line or one report field.
    QString text = error.description();
    if (!error.path().isEmpty() && error.path() != source)
        text += QStringLiteral(" File: %1.").arg(error.path());
    if (!error.detail().isEmpty())
        text += QLatin1Char(' ') + error.detail();
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Only the error number and message are set; every other field keeps ChildOutcome's defaults.
ChildOutcome failed(const Error &error, const QString &source)
{
    ChildOutcome outcome;
    outcome.error = error.number();
    outcome.message = oneLine(error, source);
    return outcome;
}

QByteArray jsonString(const QString &text)
{
    // Escapes text as a JSON string by serializing a one-element array compactly and dropping the
    // brackets: a"b gives ["a\"b"], then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// One report line; "source" comes first, so that merged reports sort by it.
QByteArray reportLine(const PlannedSource &planned, const ChildOutcome &outcome)
{
    // Built by hand rather than as a QJsonObject, which orders keys alphabetically, so that
    // "source" stays first.
    QByteArray line = "{\"source\":" + jsonString(planned.source) + ",\"target\":";
    // For all sheets, the target is the list of files the child wrote; otherwise it is the planned
    // target, even when the conversion failed.
    if (planned.allSheets) {
        line += QJsonDocument(QJsonArray::fromStringList(outcome.targets)).toJson(QJsonDocument::Compact);
    } else {
        line += jsonString(planned.target);
    }
    line += outcome.ok ? ",\"ok\":true" : ",\"ok\":false";
    if (!outcome.ok)
        line += ",\"error\":" + QByteArray::number(outcome.error) + ",\"message\":" + jsonString(outcome.message);
    else if (!outcome.message.isEmpty()) // what the target leaves out
        line += ",\"message\":" + jsonString(outcome.message);
    if (!outcome.warnings.isEmpty())
        line += ",\"warnings\":"
                + QJsonDocument(QJsonArray::fromStringList(outcome.warnings)).toJson(QJsonDocument::Compact);
    line += ",\"seconds\":" + QByteArray::number(outcome.seconds, 'f', 3) + "}\n";
    return line;
}

// The line kept at the foot of a terminal while the batch runs.
class ProgressLine
{
public:
    // With `on` false, started, finished and clear print nothing, but say still prints its line.
    ProgressLine(FILE *err, bool on, size_t total) : m_err(err), m_on(on), m_total(total) {}

    void started(const QString &source)
    {
        m_current = source;
        draw();
    }
    void finished(bool ok)
    {
        ++m_done;
        if (!ok)
            ++m_failed;
        draw();
    }
    // Prints a line above the progress line.
    void say(const QString &line)
    {
        // Erases the bar, prints the message, then redraws the bar below it.
        clear();
        print(m_err, line + QLatin1Char('\n'));
        draw();
    }
    void clear()
    {
        if (m_on)
            print(m_err, QStringLiteral("\r\x1b[K"));
    }

private:
    void draw()
    {
        if (!m_on)
            return;
        QString line = QStringLiteral("[%1/%2").arg(m_done).arg(m_total);
        if (m_failed > 0)
            line += QStringLiteral(", %1 failed").arg(m_failed);
        line += QStringLiteral("] ");
        winsize size{};
        // Uses the terminal width, or 80 when `err` is not a terminal or reports zero columns.
        const int columns = ioctl(fileno(m_err), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        // One column is left free so the line does not wrap, and at least 8 are kept. Example:
        // with 80 columns and "[3/10] " (7 characters), room is 72, so a 100-character path shows
        // as "..." plus its last 69 characters.
        const qsizetype room = std::max<qsizetype>(columns - 1 - line.size(), 8);
        line += m_current.size() <= room ? m_current : QStringLiteral("...") + m_current.right(room - 3);
        print(m_err, QStringLiteral("\r\x1b[K") + line);
        std::fflush(m_err);
    }

    FILE *m_err;
    bool m_on;
    size_t m_total;
    size_t m_done = 0;
    size_t m_failed = 0;
    QString m_current;
};

} // namespace

QStringList childArguments(const PlannedSource &source, const BatchOptions &options)
{
    QStringList arguments{QStringLiteral("--child")};
    if (options.plan.force)
        arguments << QStringLiteral("--force");
    if (source.allSheets)
        arguments << QStringLiteral("--sheet") << QStringLiteral("all");
    else if (sourceKindOf(source.source) == SourceKind::Workbook)
        arguments << QStringLiteral("--sheet") << QString::number(options.sheet);
    if (options.fitColumns && sourceKindOf(source.source) == SourceKind::Workbook)
        arguments << QStringLiteral("--fit-columns");
    // "--" stops option parsing in runChild, so a source beginning with "-" is still read as a
    // file.
    arguments << QStringLiteral("--") << source.source << source.target;
    return arguments;
}

int runBatch(const QStringList &sources, const BatchOptions &options, FILE *err, bool progress)
{
    QElapsedTimer clock;
    clock.start();
    // Made before planning so that targetIdentity can resolve the output folder canonically.
    if (!options.plan.outDir.isEmpty() && !QDir().mkpath(options.plan.outDir))
        throw UsageError(QStringLiteral("The output folder %1 cannot be made.").arg(options.plan.outDir));
    const std::vector<PlannedSource> plan = planBatch(sources, options.plan);

    std::unique_ptr<QSaveFile> report;
    if (!options.report.isEmpty()) {
        const QFileInfo reportInfo(options.report);
        for (const PlannedSource &planned : plan) {
            // The report may not share a source or target's absolute path.
            if (QFileInfo(planned.source).absoluteFilePath() == reportInfo.absoluteFilePath()
                || QFileInfo(planned.target).absoluteFilePath() == reportInfo.absoluteFilePath())
                throw UsageError(
                    QStringLiteral("The report %1 would be written over a source or a target.").arg(options.report));
        }
        // QSaveFile writes to a temporary file and replaces the report only on commit.
        report = std::make_unique<QSaveFile>(options.report);
        if (!report->open(QIODevice::WriteOnly))
            throw UsageError(
                QStringLiteral("The report %1 cannot be written: %2").arg(options.report, report->errorString()));
    }

    ProgressLine line(err, progress, plan.size());
    // Indexed by plan position, because children finish in any order.
    std::vector<std::optional<ChildOutcome>> outcomes(plan.size());
    size_t reported = 0;
    size_t failures = 0;
    const auto record = [&](size_t index, const ChildOutcome &outcome) {
        outcomes[index] = outcome;
        line.finished(outcome.ok);
        if (!outcome.ok) {
            ++failures;
            line.say(QStringLiteral("quillary-convert: %1: Error %2: %3")
                         .arg(plan[index].source)
                         .arg(outcome.error)
                         .arg(outcome.message));
        }
        // The report keeps the order of the sources.
        while (reported < plan.size() && outcomes[reported]) {
            if (report)
                report->write(reportLine(plan[reported], *outcomes[reported]));
            ++reported;
        }
    };

    std::vector<size_t> toConvert;
    for (size_t i = 0; i < plan.size(); ++i) {
        // Failures known in advance are recorded before any child runs, so they count in the
        // progress line and the exit status.
        if (plan[i].failure)
            record(i, failed(*plan[i].failure, plan[i].source));
        else
            toConvert.push_back(i);
    }
    // Without a program to run, each child is a fork of this process: what
    // this process sets up now (the font list, a font's metrics) each child
    // has without doing it again.
    if (options.program.isEmpty() && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFontDatabase::families();
        QFontMetricsF(QFont()).height();
    }
    ChildPool pool =
        options.program.isEmpty() ? ChildPool(
            [](const QStringList &arguments, FILE *out) { return runChild(arguments.mid(1), out); }, options.limits)
                                  : ChildPool(options.program, options.limits);
    // Pool tasks count from 0 over toConvert; toConvert maps each one back to its plan index.
    pool.run(
        toConvert.size(), [&](size_t task) { return childArguments(plan[toConvert[task]], options); },
        [&](size_t task) { line.started(plan[toConvert[task]].source); },
        [&](size_t task, const ChildOutcome &outcome) { record(toConvert[task], outcome); });

    line.clear();
    // A report that cannot be committed makes the exit status 1 even when every source converted.
    const bool reportWritten = !report || report->commit();
    if (!reportWritten)
        print(err, QStringLiteral("quillary-convert: the report %1 could not be written: %2\n")
                       .arg(options.report, report->errorString()));
    // The "converted" count is the plan size minus every failure, up-front ones included.
    print(err, QStringLiteral("quillary-convert: %1 converted, %2 failed, %3 s\n")
                   .arg(plan.size() - failures)
                   .arg(failures)
                   .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    return failures == 0 && reportWritten ? 0 : 1;
}

int runChild(const QStringList &arguments, FILE *out)
{
    bool force = false;
    bool allSheets = false;
    int sheet = 0;
    Columns columns = Columns::Workbook;
    QStringList files;
    // Unknown options are skipped, a trailing "--sheet" with no value is ignored, and a
    // non-numeric sheet number becomes 0 through toInt.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--")) {
            files = arguments.mid(i + 1);
            break;
        }
        if (argument == QLatin1String("--force")) {
            force = true;
        } else if (argument == QLatin1String("--fit-columns")) {
            columns = Columns::AsWindow;
        } else if (argument == QLatin1String("--sheet") && i + 1 < arguments.size()) {
            const QString value = arguments[++i];
            allSheets = value == QLatin1String("all");
            sheet = allSheets ? 0 : value.toInt();
        }
    }
    ChildOutcome outcome;
    // Anything but exactly a source and a target still produces a result line, with an Internal
    // error, and exit status 1.
    if (files.size() != 2) {
        outcome = failed(Error(ErrorCode::Internal, {}, QStringLiteral("The child form needs -- SOURCE TARGET.")), {});
        std::fputs(childResultLine(outcome).constData(), out);
        return 1;
    }
    const QString &source = files[0];
    const QString &target = files[1];
    const Existing existing = force ? Existing::Replace : Existing::Refuse;
    // Running out of memory in a child is most often its --memory-limit.
    QString outOfMemory;
    rlimit limit{};
    // When the address-space limit is finite, the message names it in MB: 536870912 bytes gives
    // 512.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        outOfMemory =
            QStringLiteral("The conversion needed more than the %1 MB allowed for each file (--memory-limit).")
                .arg(limit.rlim_cur / (1024 * 1024));
    const auto converted = model::guarded(outOfMemory, [&] {
        // Below an output folder, a subfolder such as out/2019 may not exist yet.
        QDir().mkpath(QFileInfo(target).path());
        if (allSheets) {
            AllSheets result = convertAllSheets(source, target, existing, columns);
            outcome.targets = result.written;
            outcome.warnings = result.warnings;
            // Warnings go to stderr as they are found and are also kept for the report.
            for (const QString &warning : result.warnings)
                std::fputs(QStringLiteral("quillary-convert: %1: warning: %2\n")
                               .arg(source, warning)
                               .toLocal8Bit()
                               .constData(),
                           stderr);
            outcome.ok = !result.failure;
            if (result.failure) {
                outcome.error = result.failure->number();
                outcome.message = oneLine(*result.failure, source);
            }
        } else {
            // Any failure inside convertFile reaches the outcome only through guarded's error,
            // which replaces the whole outcome below.
            outcome.warnings = convertFile(source, target, sheet, existing, stderr, columns, &outcome.message);
            outcome.ok = true;
            outcome.targets = {target};
        }
    });
    if (!converted)
        outcome = failed(converted.error(), source);
    // The result line is printed even on failure, and the exit status mirrors `ok`.
    std::fputs(childResultLine(outcome).constData(), out);
    return outcome.ok ? 0 : 1;
}

} // namespace quillary::convert

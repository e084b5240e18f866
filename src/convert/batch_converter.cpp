/*
 * Parses the quillary-convert command line and runs one of its forms: help or version, listing a
 * workbook's sheets, one SOURCE to one TARGET, the batch form (--to) handed to runBatch, or the
 * child form handed to runChild. needsGui tells from the arguments alone whether the chosen form
 * draws, which only CSV output and the listing and help forms avoid. run reads every option first,
 * then checks how they combine, then runs the form in a try block. Usage errors return kBadUsage
 * with the usage text. Other failures print their message and return kConversionFailed.
 */
#include "convert/batch_converter.h"

#include "convert/batch_run.h"
#include "convert/conversion.h"
#include "model/error.h"
#include "model/source_kind.h"
#include "readers/workbook/workbook_reader.h"
#include "version/version.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <optional>

#include <unistd.h>

namespace quillary::convert {

namespace {

// The usage text is this head, then one line per source kind from conversionLines, then the tail.
const char *const kUsageHead =
    "Usage: quillary-convert [--sheet N] [--fit-columns] SOURCE TARGET\n"
    "       quillary-convert --list-sheets BOOK.xls\n"
    "       quillary-convert --to csv|html|pdf [--out-dir DIR] [--sheet N|all] [--fit-columns] [-r]\n"
    "                        [--jobs N] [--timeout S] [--memory-limit MB] [--report FILE] [--force]\n"
    "                        SOURCE...\n"
    "       quillary-convert --help | --version\n"
    "\n"
    "Converts without a window, with the same components as Quillary:\n";

const char *const kUsageTail = "\n"
                               "A worksheet is laid out at the column widths its workbook gives it; with\n"
                               "--fit-columns, as the window shows it: worksheet 0 with its columns fitted\n"
                               "to their texts, as after \"Open Excel File\".\n"
                               "\n"
                               "The batch form (--to) converts each SOURCE, or with -r the files in a folder\n"
                               "and its subfolders, to DIR/<name>.<type> (beside the source without --out-dir;\n"
                               "<name>.<sheet>.<type> for each worksheet with --sheet all), each in its own\n"
                               "process: --jobs at once (default: the number of cores), each stopped after\n"
                               "--timeout seconds (default 60; 0: none) or beyond --memory-limit MB of address\n"
                               "space (0: none). Existing files are replaced only with --force. --report\n"
                               "writes one JSON line per source. Exit status 0 when every source converted,\n"
                               "1 when any failed, 2 for bad usage.\n";

// "  PICTURE.jpg | PICTURE.jpeg | ... -> OUT.pdf": what converts to what,
// one line a kind, from the table of source types.
QString conversionLines()
{
    using model::SourceKind;
    // The order here is the order of the lines printed.
    const std::pair<SourceKind, const char *> kinds[] = {
        {SourceKind::Workbook, "BOOK"}, {SourceKind::Picture, "PICTURE"}, {SourceKind::Document, "DOCUMENT"}};
    QString lines;
    for (const auto &[kind, placeholder] : kinds) {
        QStringList sources, targets;
        for (const QString &suffix : model::suffixesOf(kind))
            sources.append(QLatin1String(placeholder) + suffix);
        for (const QString &type : model::targetTypesOf(kind))
            targets.append(QStringLiteral("OUT.") + type);
        lines +=
            QStringLiteral("  %1 -> %2").arg(sources.join(QStringLiteral(" | ")), targets.join(QStringLiteral(" | ")));
        // Only workbooks take --sheet, so only their line carries the note.
        if (kind == SourceKind::Workbook)
            lines += QStringLiteral("   (sheet N from 0; default 0)");
        lines += QLatin1Char('\n');
    }
    return lines;
}

QString usage()
{
    return QString::fromLatin1(kUsageHead) + conversionLines() + QString::fromLatin1(kUsageTail);
}

void print(FILE *stream, const QString &text)
{
    // Encoded in the locale's 8-bit encoding for the terminal or file.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int usageError(FILE *err, const QString &message)
{
    // The message is followed by the whole usage text; returning kBadUsage lets callers write
    // `return usageError(...)`.
    print(err, QStringLiteral("quillary-convert: %1\n%2").arg(message, usage()));
    return kBadUsage;
}

// Each sheet on a line: its number for --sheet (a chart sheet has none:
// "-"), its name and its kind.
int listSheets(const QString &path, FILE *out)
{
    // A workbook that cannot be read whole still names its worksheets.
    const model::Result<readers::workbook::Workbook> workbook = readers::workbook::readWorkbook(path);
    // When the workbook cannot be read, every name is listed as a worksheet, since their kinds are
    // unknown.
    std::vector<model::SheetEntry> sheets;
    if (workbook)
        sheets = workbook->sheetList();
    else
        for (const QString &name : readers::workbook::readSheetNames(path).value())
            sheets.push_back({name, model::SheetEntry::Kind::Worksheet});
    // Counts worksheets only, so charts do not shift the numbers: sheets W, chart, W print 0, -,
    // 1.
    int worksheet = 0;
    for (const model::SheetEntry &sheet : sheets) {
        const bool chart = sheet.kind == model::SheetEntry::Kind::Chart;
        print(out, QStringLiteral("%1\t%2\t%3\n")
                       .arg(chart ? QStringLiteral("-") : QString::number(worksheet++), sheet.name,
                            chart ? QStringLiteral("chart") : QStringLiteral("worksheet")));
    }
    return kSuccess;
}

bool isOption(const QString &argument)
{
    // A lone "-" is taken as a file argument, not an option.
    return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
}

} // namespace

bool needsGui(const QStringList &arguments)
{
    // Only arguments before "--" are searched, so a file named "--help" after it does not change
    // the answer.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    const QStringList options = end < 0 ? arguments : arguments.first(end);
    if (options.contains(QStringLiteral("--list-sheets")) || options.contains(QStringLiteral("--help"))
        || options.contains(QStringLiteral("-h")) || options.contains(QStringLiteral("--version")))
        return false;
    // The batch form draws unless its type is csv; "--to" with nothing after it needs no GUI.
    if (const qsizetype to = options.indexOf(QStringLiteral("--to")); to >= 0)
        return to + 1 < options.size() && options[to + 1].toLower() != QLatin1String("csv");
    // The single-file and child forms end in SOURCE TARGET.
    return arguments.isEmpty() || QFileInfo(arguments.last()).suffix().toLower() != QLatin1String("csv");
}

int run(const QStringList &arguments, FILE *out, FILE *err, const QString &program)
{
    // The child form is recognised only as the first argument; the rest goes to runChild unparsed.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--child"))
        return runChild(arguments.mid(1), out);

    QStringList files;
    QString sheetText;
    bool sheetGiven = false;
    bool listSheetsForm = false;
    BatchOptions batch;
    bool batchForm = false;
    QStringList batchOnly; // options that only the batch form takes
    // Defaults are set before parsing so that options given on the line override them.
    batch.limits.jobs = QThread::idealThreadCount();
    batch.limits.timeoutMs = 60 * 1000;
    batch.limits.memoryLimitBytes = defaultMemoryLimitBytes();
    batch.program = program;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Everything after "--" is a file, even when it starts with '-'.
        if (argument == QLatin1String("--")) {
            files += arguments.mid(i + 1);
            break;
        }
        if (!isOption(argument)) {
            files.append(argument);
            continue;
        }
        // Consumes the next argument by advancing i, so the loop does not read it again as an
        // option or file; returns nullopt at the end of the list.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        // Rejects text that is not a number, one below `minimum` and one that is not finite.
        const auto number = [&](double minimum) -> std::optional<double> {
            const std::optional<QString> text = value();
            bool ok = false;
            const double parsed = text ? text->toDouble(&ok) : 0;
            if (!ok || parsed < minimum || !std::isfinite(parsed))
                return std::nullopt;
            return parsed;
        };
        // Help and version end parsing at once; arguments after them are never checked.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            print(out, usage());
            return kSuccess;
        }
        if (argument == QLatin1String("--version")) {
            print(out, QStringLiteral("quillary-convert %1\n").arg(QLatin1StringView(kVersion)));
            return kSuccess;
        }
        if (argument == QLatin1String("--list-sheets")) {
            listSheetsForm = true;
        } else if (argument == QLatin1String("--sheet")) {
            const std::optional<QString> text = value();
            if (!text)
                return usageError(err, QStringLiteral("--sheet needs a sheet number from 0"));
            sheetText = *text;
            sheetGiven = true;
        } else if (argument == QLatin1String("--fit-columns")) {
            batch.fitColumns = true;
        } else if (argument == QLatin1String("--to")) {
            const std::optional<QString> type = value();
            // A missing type becomes the empty string, which the check below rejects.
            batchForm = true;
            batch.plan.type = type.value_or(QString()).toLower();
            // ".pdf" is taken as "pdf".
            if (batch.plan.type.startsWith(QLatin1Char('.')))
                batch.plan.type.remove(0, 1);
            if (batch.plan.type != QLatin1String("csv") && batch.plan.type != QLatin1String("html")
                && batch.plan.type != QLatin1String("pdf"))
                return usageError(err, QStringLiteral("--to needs a target type: csv, html or pdf"));
        } else if (argument == QLatin1String("--out-dir")) {
            const std::optional<QString> dir = value();
            if (!dir || dir->isEmpty())
                return usageError(err, QStringLiteral("--out-dir needs a folder"));
            batch.plan.outDir = *dir;
            batchOnly << argument;
        } else if (argument == QLatin1String("--report")) {
            const std::optional<QString> report = value();
            if (!report || report->isEmpty())
                return usageError(err, QStringLiteral("--report needs a file name"));
            batch.report = *report;
            batchOnly << argument;
        } else if (argument == QLatin1String("--jobs") || argument == QLatin1String("-j")) {
            const std::optional<double> jobs = number(1);
            // 2.5 fails the floor test; the cap is 1024 jobs.
            if (!jobs || *jobs != std::floor(*jobs) || *jobs > 1024)
                return usageError(err, QStringLiteral("--jobs needs a whole number from 1 to 1024"));
            batch.limits.jobs = static_cast<int>(*jobs);
            batchOnly << argument;
        } else if (argument == QLatin1String("--timeout")) {
            const std::optional<double> seconds = number(0);
            if (!seconds || *seconds > 86400 * 7)
                return usageError(err, QStringLiteral("--timeout needs a number of seconds (0: no limit)"));
            // Rounded up, so 0.0004 s becomes 1 ms rather than 0, which means no limit; the cap of
            // seven days (604,800,000 ms) fits in an int.
            batch.limits.timeoutMs = static_cast<int>(std::ceil(*seconds * 1000));
            batchOnly << argument;
        } else if (argument == QLatin1String("--memory-limit")) {
            const std::optional<double> megabytes = number(0);
            if (!megabytes || *megabytes > 1024.0 * 1024 * 1024)
                return usageError(err, QStringLiteral("--memory-limit needs a number of megabytes (0: no limit)"));
            // The cap of 1024³ MB is 2^50 bytes, which fits in a qint64.
            batch.limits.memoryLimitBytes = static_cast<qint64>(*megabytes * 1024 * 1024);
            batchOnly << argument;
        } else if (argument == QLatin1String("--force")) {
            batch.plan.force = true;
            batchOnly << argument;
        } else if (argument == QLatin1String("-r") || argument == QLatin1String("--recursive")) {
            batch.plan.recursive = true;
            batchOnly << argument;
        } else {
            // Any unknown option rejects the whole command.
            return usageError(err, QStringLiteral("unknown option %1").arg(argument));
        }
    }

    // Checked after the loop, so batch-only options may come before --to; the first one given is
    // named.
    if (!batchForm && !batchOnly.isEmpty())
        return usageError(err, QStringLiteral("%1 belongs to the batch form, which needs --to").arg(batchOnly.first()));
    int sheet = 0;
    if (sheetGiven) {
        bool ok = false;
        // toInt runs first; "all" fails it, and the batch form then takes it as every sheet, while
        // the single form reports an error.
        sheet = sheetText.toInt(&ok);
        if (batchForm && sheetText == QLatin1String("all")) {
            batch.plan.allSheets = true;
        } else if (!ok || sheet < 0) {
            return usageError(err, batchForm ? QStringLiteral("--sheet needs a sheet number from 0, or all")
                                             : QStringLiteral("--sheet needs a sheet number from 0"));
        }
    }
    try {
        if (batchForm) {
            // --list-sheets and --to are separate forms and cannot be combined.
            if (listSheetsForm)
                return usageError(err, QStringLiteral("--list-sheets does not go with --to"));
            if (files.isEmpty())
                return usageError(err, QStringLiteral("the batch form needs at least one SOURCE"));
            batch.sheet = sheet;
            // The last argument tells runBatch whether `err` is a terminal.
            return runBatch(files, batch, err, isatty(fileno(err)) == 1);
        }
        if (listSheetsForm) {
            if (files.size() != 1)
                return usageError(err, QStringLiteral("--list-sheets needs one workbook"));
            return listSheets(files[0], out);
        }
        if (files.size() != 2)
            return usageError(err, QStringLiteral("give one SOURCE and one TARGET, or --to for many sources"));
        // The single form always replaces an existing TARGET; --fit-columns picks the window's
        // fitted widths over the workbook's.
        convertFile(files[0], files[1], sheet, Existing::Replace, err,
                    batch.fitColumns ? Columns::AsWindow : Columns::Workbook);
        return kSuccess;
    } catch (const UsageError &error) {
        return usageError(err, QString::fromStdString(error.what()));
    } catch (const model::Error &error) {
        // Other errors print only their message and fall through to kConversionFailed.
        print(err, QStringLiteral("quillary-convert: %1\n").arg(error.message()));
    } catch (const std::exception &error) {
        print(err, QStringLiteral("quillary-convert: %1\n").arg(QString::fromLocal8Bit(error.what())));
    }
    return kConversionFailed;
}

} // namespace quillary::convert

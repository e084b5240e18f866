/*
 * Turns how a child ended into a ChildOutcome, and writes the result line a child prints.
 * childResultLine() writes one compact JSON line; parseResult() reads it back from the last line
 * of the kept stdout. outcomeOf() ranks the endings: a timeout, then a crash, then a readable
 * result line, then an exit without one, wording each failure through failure(). append() bounds
 * what the pool keeps of each stream.
 */
#include "convert/child_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace quillary::convert {

namespace child {

using model::ErrorCode;

ChildOutcome failure(ErrorCode code, const QString &detail)
{
    ChildOutcome outcome;
    outcome.error = static_cast<int>(code);
    // The code's description, then a space and the detail only when one is given.
    outcome.message = model::describe(code) + (detail.isEmpty() ? QString() : QLatin1Char(' ') + detail);
    return outcome;
}

std::optional<ChildOutcome> parseResult(const QByteArray &out)
{
    // Trimming drops the final newline, so last() is the result line and not an empty string;
    // empty output leaves one empty element, which fails to parse and gives nullopt.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    const QJsonDocument document = QJsonDocument::fromJson(lines.last());
    // Only "ok" must be present and a bool; a missing error, message, targets or warnings reads as
    // 0 or empty.
    if (!document.isObject() || !document.object().value(QStringLiteral("ok")).isBool())
        return std::nullopt;
    const QJsonObject object = document.object();
    ChildOutcome outcome;
    outcome.ok = object.value(QStringLiteral("ok")).toBool();
    outcome.error = object.value(QStringLiteral("error")).toInt();
    outcome.message = object.value(QStringLiteral("message")).toString();
    for (const QJsonValue &target : object.value(QStringLiteral("targets")).toArray())
        outcome.targets.append(target.toString());
    for (const QJsonValue &warning : object.value(QStringLiteral("warnings")).toArray())
        outcome.warnings.append(warning.toString());
    return outcome;
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last()).trimmed();
}

ChildOutcome outcomeOf(const Ending &ending, const QByteArray &out, const QByteArray &err, const ChildLimits &limits)
{
    // With a limit of 4294967296 bytes the note reads "4096 MB".
    const QString memoryNote =
        limits.memoryLimitBytes > 0
            ? QStringLiteral(" It may have needed more than the %1 MB allowed for each conversion (--memory-limit).")
                  .arg(limits.memoryLimitBytes / (1024 * 1024))
            : QString();
    // Checked before the crash: a child killed at its timeout also ends as a crash.
    if (ending.timedOut)
        return failure(ErrorCode::ConversionTimedOut,
                       QStringLiteral("It was stopped after %1 s (--timeout).").arg(limits.timeoutMs / 1000.0));
    if (ending.crashed) {
        const int signal = ending.code;
        return failure(ErrorCode::ConversionCrashed,
                       QStringLiteral("The converting process was ended by signal %1 (%2).")
                               .arg(signal)
                               .arg(QString::fromLocal8Bit(strsignal(signal)))
                           + memoryNote);
    }
    // A valid result line wins whatever the exit status was.
    if (auto outcome = parseResult(out))
        return *outcome;
    QString detail = QStringLiteral("The converting process ended with status %1 without a result.").arg(ending.code);
    if (!err.trimmed().isEmpty())
        detail += QStringLiteral(" Its last words: \"%1\".").arg(lastLine(err));
    return failure(ErrorCode::ConversionCrashed, detail + memoryNote);
}

void append(QByteArray &kept, const QByteArray &more, qsizetype limit, bool keepTail)
{
    // With the 2048-byte stderr limit, 1500 kept plus 1000 more is 2500, cut back to its last
    // 2048.
    kept += more;
    if (kept.size() > limit)
        kept = keepTail ? kept.right(limit) : kept.left(limit);
}

} // namespace child

QByteArray childResultLine(const ChildOutcome &outcome)
{
    QJsonObject object;
    object.insert(QStringLiteral("ok"), outcome.ok);
    object.insert(QStringLiteral("targets"), QJsonArray::fromStringList(outcome.targets));
    // "error" is written only on failure, so a success reads back with error 0.
    if (!outcome.ok) {
        object.insert(QStringLiteral("error"), outcome.error);
        object.insert(QStringLiteral("message"), outcome.message);
    } else if (!outcome.message.isEmpty()) {
        object.insert(QStringLiteral("message"), outcome.message);
    }
    if (!outcome.warnings.isEmpty())
        object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(outcome.warnings));
    // Compact keeps the object on one line, and the newline ends it so that parseResult() finds it
    // as the last line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace quillary::convert

#include "convert/child_pool.h"

#include "model/error.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLARY_ASAN 1
#endif
#endif

namespace quillary::convert {

using model::ErrorCode;

namespace {

// What is kept of a child's output: its result line is short; its stderr
// only explains a crash.
constexpr qsizetype kMaxStdout = 64 * 1024;
constexpr qsizetype kMaxStderrTail = 2 * 1024;

struct Child
{
    std::unique_ptr<QProcess> process;
    QTimer timer;
    QElapsedTimer clock;
    QByteArray out;
    QByteArray err;
    bool timedOut = false;
};

ChildOutcome failure(ErrorCode code, const QString &detail)
{
    ChildOutcome outcome;
    outcome.error = static_cast<int>(code);
    outcome.message = model::describe(code) + (detail.isEmpty() ? QString() : QLatin1Char(' ') + detail);
    return outcome;
}

std::optional<ChildOutcome> parseResult(const QByteArray &out)
{
    const QList<QByteArray> lines = out.trimmed().split('\n');
    const QJsonDocument document = QJsonDocument::fromJson(lines.last());
    if (!document.isObject() || !document.object().value(QStringLiteral("ok")).isBool())
        return std::nullopt;
    const QJsonObject object = document.object();
    ChildOutcome outcome;
    outcome.ok = object.value(QStringLiteral("ok")).toBool();
    outcome.error = object.value(QStringLiteral("error")).toInt();
    outcome.message = object.value(QStringLiteral("message")).toString();
    for (const QJsonValue &target : object.value(QStringLiteral("targets")).toArray())
        outcome.targets.append(target.toString());
    return outcome;
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last()).trimmed();
}

ChildOutcome outcomeOf(const Child &child, const ChildLimits &limits)
{
    const QString memoryNote =
        limits.memoryLimitBytes > 0
            ? QStringLiteral(" It may have needed more than the %1 MB allowed for each conversion (--memory-limit).")
                  .arg(limits.memoryLimitBytes / (1024 * 1024))
            : QString();
    if (child.timedOut)
        return failure(ErrorCode::ConversionTimedOut,
                       QStringLiteral("It was stopped after %1 s (--timeout).").arg(limits.timeoutMs / 1000.0));
    const QProcess &process = *child.process;
    if (process.exitStatus() == QProcess::CrashExit) {
        const int signal = process.exitCode();
        return failure(ErrorCode::ConversionCrashed,
                       QStringLiteral("The converting process was ended by signal %1 (%2).")
                               .arg(signal)
                               .arg(QString::fromLocal8Bit(strsignal(signal)))
                           + memoryNote);
    }
    if (auto outcome = parseResult(child.out))
        return *outcome;
    QString detail =
        QStringLiteral("The converting process ended with status %1 without a result.").arg(process.exitCode());
    if (!child.err.trimmed().isEmpty())
        detail += QStringLiteral(" Its last words: \"%1\".").arg(lastLine(child.err));
    return failure(ErrorCode::ConversionCrashed, detail + memoryNote);
}

void append(QByteArray &kept, const QByteArray &more, qsizetype limit, bool keepTail)
{
    kept += more;
    if (kept.size() > limit)
        kept = keepTail ? kept.right(limit) : kept.left(limit);
}

} // namespace

ChildPool::ChildPool(QString program, ChildLimits limits) : m_program(std::move(program)), m_limits(limits)
{
#ifdef QUILLARY_ASAN
    // AddressSanitizer reserves terabytes of address space at start: a child
    // under any limit would not even start.
    m_limits.memoryLimitBytes = 0;
#endif
}

void ChildPool::run(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                    const std::function<void(size_t)> &started,
                    const std::function<void(size_t, const ChildOutcome &)> &finished)
{
    if (tasks == 0)
        return;
    QEventLoop loop;
    std::map<size_t, std::unique_ptr<Child>> running;
    std::vector<std::unique_ptr<QProcess>> ended; // deleted outside their own signals
    size_t next = 0;
    std::function<void()> startMore;

    const auto end = [&](size_t index, ChildOutcome outcome) {
        auto it = running.find(index);
        outcome.seconds = it->second->clock.elapsed() / 1000.0;
        it->second->process->disconnect();
        ended.push_back(std::move(it->second->process));
        running.erase(it);
        finished(index, outcome);
        QTimer::singleShot(0, &loop, startMore);
    };

    startMore = [&] {
        ended.clear();
        while (running.size() < static_cast<size_t>(std::max(1, m_limits.jobs)) && next < tasks) {
            const size_t index = next++;
            auto child = std::make_unique<Child>();
            Child *c = child.get();
            running.emplace(index, std::move(child));
            c->process = std::make_unique<QProcess>();
            QProcess *process = c->process.get();
            const rlim_t memory = static_cast<rlim_t>(m_limits.memoryLimitBytes);
            process->setChildProcessModifier([memory] {
                // Between fork and exec: only async-signal-safe calls.
                if (memory > 0) {
                    const rlimit limit{memory, memory};
                    setrlimit(RLIMIT_AS, &limit);
                }
                const rlimit noCore{0, 0}; // a crashing file leaves no core dump behind
                setrlimit(RLIMIT_CORE, &noCore);
                prctl(PR_SET_PDEATHSIG, SIGKILL); // no orphans if the batch itself is killed
            });
            QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                             [c] { append(c->out, c->process->readAllStandardOutput(), kMaxStdout, false); });
            QObject::connect(process, &QProcess::readyReadStandardError, process,
                             [c] { append(c->err, c->process->readAllStandardError(), kMaxStderrTail, true); });
            QObject::connect(process, &QProcess::finished, process, [&, c, index] {
                append(c->out, c->process->readAllStandardOutput(), kMaxStdout, false);
                append(c->err, c->process->readAllStandardError(), kMaxStderrTail, true);
                c->timer.stop();
                end(index, outcomeOf(*c, m_limits));
            });
            QObject::connect(process, &QProcess::errorOccurred, process, [&, c, index](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return; // the others end in finished()
                end(index, failure(ErrorCode::ConversionCrashed,
                                   QStringLiteral("The converting process could not be started: %1")
                                       .arg(c->process->errorString())));
            });
            if (m_limits.timeoutMs > 0) {
                c->timer.setSingleShot(true);
                QObject::connect(&c->timer, &QTimer::timeout, process, [c] {
                    c->timedOut = true;
                    c->process->kill();
                });
                c->timer.start(m_limits.timeoutMs);
            }
            started(index);
            c->clock.start();
            process->start(m_program, arguments(index));
        }
        if (running.empty() && next >= tasks)
            loop.quit();
    };

    QTimer::singleShot(0, &loop, startMore);
    loop.exec();
}

QByteArray childResultLine(const ChildOutcome &outcome)
{
    QJsonObject object;
    object.insert(QStringLiteral("ok"), outcome.ok);
    object.insert(QStringLiteral("targets"), QJsonArray::fromStringList(outcome.targets));
    if (!outcome.ok) {
        object.insert(QStringLiteral("error"), outcome.error);
        object.insert(QStringLiteral("message"), outcome.message);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

qint64 defaultMemoryLimitBytes()
{
#ifdef QUILLARY_ASAN
    return 0;
#else
    return qint64(4096) * 1024 * 1024;
#endif
}

} // namespace quillary::convert

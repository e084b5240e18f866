#include "convert/child_pool.h"

#include "model/error.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
    for (const QJsonValue &warning : object.value(QStringLiteral("warnings")).toArray())
        outcome.warnings.append(warning.toString());
    return outcome;
}

QString lastLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last()).trimmed();
}

// How a child ended: its exit status, or the signal that ended it.
struct Ending
{
    bool timedOut = false;
    bool crashed = false;
    int code = 0; // the exit status, or the signal when crashed
};

ChildOutcome outcomeOf(const Ending &ending, const QByteArray &out, const QByteArray &err, const ChildLimits &limits)
{
    const QString memoryNote =
        limits.memoryLimitBytes > 0
            ? QStringLiteral(" It may have needed more than the %1 MB allowed for each conversion (--memory-limit).")
                  .arg(limits.memoryLimitBytes / (1024 * 1024))
            : QString();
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
    if (auto outcome = parseResult(out))
        return *outcome;
    QString detail = QStringLiteral("The converting process ended with status %1 without a result.").arg(ending.code);
    if (!err.trimmed().isEmpty())
        detail += QStringLiteral(" Its last words: \"%1\".").arg(lastLine(err));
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

ChildPool::ChildPool(ChildMain main, ChildLimits limits) : ChildPool(QString(), limits)
{
    m_main = std::move(main);
}

void ChildPool::run(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                    const std::function<void(size_t)> &started,
                    const std::function<void(size_t, const ChildOutcome &)> &finished)
{
    if (tasks == 0)
        return;
    if (m_main)
        runForks(tasks, arguments, started, finished);
    else
        runPrograms(tasks, arguments, started, finished);
}

void ChildPool::runPrograms(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                            const std::function<void(size_t)> &started,
                            const std::function<void(size_t, const ChildOutcome &)> &finished)
{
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
                const QProcess &process = *c->process;
                const bool crashed = process.exitStatus() == QProcess::CrashExit;
                end(index, outcomeOf({c->timedOut, crashed, process.exitCode()}, c->out, c->err, m_limits));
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

namespace {

// A forked child, seen from the pool.
struct Fork
{
    size_t index = 0;
    pid_t pid = -1;
    int out = -1; // read ends of the child's stdout and stderr; -1 once at their end
    int err = -1;
    int ended = -1; // a pidfd, readable once the child has ended; -1 where the system has none
    QByteArray outText, errText;
    QElapsedTimer clock;
    bool timedOut = false;
};

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what is there on `fd` (non-blocking); closes it at its end, and,
// with `all`, when nothing more is there.
void drain(int &fd, QByteArray &kept, qsizetype limit, bool keepTail, bool all = false)
{
    char buffer[16 * 1024];
    while (fd >= 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            append(kept, QByteArray(buffer, got), limit, keepTail);
            if (!all)
                return;
        } else if (got == 0 || errno != EINTR) {
            if (got == 0 || all || errno != EAGAIN)
                closeFd(fd);
            return;
        }
    }
}

// In the child, between fork and its own work: the limits, the pipes as its
// stdout and stderr, and no life beyond the batch's.
void becomeChild(pid_t parent, int out, int err, rlim_t memory)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127); // the batch ended before the child was told to follow it
    if (memory > 0) {
        const rlimit limit{memory, memory};
        setrlimit(RLIMIT_AS, &limit);
    }
    const rlimit noCore{0, 0}; // a crashing file leaves no core dump behind
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGPIPE, SIG_DFL);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
}

} // namespace

void ChildPool::runForks(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                         const std::function<void(size_t)> &started,
                         const std::function<void(size_t, const ChildOutcome &)> &finished)
{
    std::vector<Fork> running;
    size_t next = 0;
    const size_t jobs = static_cast<size_t>(std::max(1, m_limits.jobs));
    const pid_t parent = getpid();
    const rlim_t memory = static_cast<rlim_t>(m_limits.memoryLimitBytes);

    const auto start = [&](size_t index) {
        const QStringList taskArguments = arguments(index);
        started(index);
        const auto cannotStart = [&](const QString &what) {
            finished(index, failure(ErrorCode::ConversionCrashed, what.arg(QString::fromLocal8Bit(strerror(errno)))));
        };
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0)
            return cannotStart(QStringLiteral("No pipe for the converting process: %1"));
        if (pipe2(errPipe, O_CLOEXEC) != 0) {
            cannotStart(QStringLiteral("No pipe for the converting process: %1"));
            ::close(outPipe[0]);
            ::close(outPipe[1]);
            return;
        }
        // Whatever waits in this process's buffers must not be written twice.
        std::fflush(nullptr);
        Fork fork;
        fork.index = index;
        fork.clock.start();
        fork.pid = ::fork();
        if (fork.pid == 0) {
            ::close(outPipe[0]);
            ::close(errPipe[0]);
            for (Fork &sibling : running) {
                closeFd(sibling.out);
                closeFd(sibling.err);
                closeFd(sibling.ended);
            }
            becomeChild(parent, outPipe[1], errPipe[1], memory);
            int code = 70;
            try {
                code = m_main(taskArguments, stdout);
            } catch (...) {
                std::fputs("quillary-convert: the conversion ended with an unexpected exception\n", stderr);
            }
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(code);
        }
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        if (fork.pid < 0) {
            cannotStart(QStringLiteral("The converting process could not be started: %1"));
            ::close(outPipe[0]);
            ::close(errPipe[0]);
            return;
        }
        fork.out = outPipe[0];
        fork.err = errPipe[0];
        fcntl(fork.out, F_SETFL, O_NONBLOCK);
        fcntl(fork.err, F_SETFL, O_NONBLOCK);
        fork.ended = int(::syscall(SYS_pidfd_open, fork.pid, 0));
        running.push_back(std::move(fork));
    };

    while (next < tasks || !running.empty()) {
        while (running.size() < jobs && next < tasks)
            start(next++);
        if (running.empty())
            continue;

        // Wait for output, an end, or the next timeout.
        std::vector<pollfd> fds;
        int waitMs = -1;
        const auto waitAtMost = [&waitMs](qint64 ms) {
            const int bounded = int(std::clamp<qint64>(ms, 0, 60 * 60 * 1000));
            waitMs = waitMs < 0 ? bounded : std::min(waitMs, bounded);
        };
        for (const Fork &fork : running) {
            if (fork.out >= 0)
                fds.push_back({fork.out, POLLIN, 0});
            if (fork.err >= 0)
                fds.push_back({fork.err, POLLIN, 0});
            if (fork.ended >= 0)
                fds.push_back({fork.ended, POLLIN, 0});
            else if (fork.out < 0 && fork.err < 0)
                waitAtMost(1); // no pidfd, its pipes closed: it is ending
            if (m_limits.timeoutMs > 0 && !fork.timedOut)
                waitAtMost(m_limits.timeoutMs - fork.clock.elapsed());
        }
        if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR)
            break;
        for (Fork &fork : running) {
            for (const pollfd &fd : fds) {
                if (fd.revents == 0)
                    continue;
                if (fd.fd == fork.out && fork.out >= 0)
                    drain(fork.out, fork.outText, kMaxStdout, false);
                else if (fd.fd == fork.err && fork.err >= 0)
                    drain(fork.err, fork.errText, kMaxStderrTail, true);
            }
            if (m_limits.timeoutMs > 0 && !fork.timedOut && fork.clock.elapsed() >= m_limits.timeoutMs) {
                fork.timedOut = true;
                ::kill(fork.pid, SIGKILL);
            }
        }
        // Children that have ended: what is left in their pipes, then their status.
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            if ((it->ended < 0 && (it->out >= 0 || it->err >= 0)) || ::waitpid(it->pid, &status, WNOHANG) != it->pid) {
                ++it;
                continue;
            }
            drain(it->out, it->outText, kMaxStdout, false, true);
            drain(it->err, it->errText, kMaxStderrTail, true, true);
            closeFd(it->ended);
            const Ending ending{it->timedOut, WIFSIGNALED(status),
                                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status)};
            ChildOutcome outcome = outcomeOf(ending, it->outText, it->errText, m_limits);
            outcome.seconds = it->clock.elapsed() / 1000.0;
            const size_t index = it->index;
            it = running.erase(it);
            finished(index, outcome);
        }
    }
    for (Fork &fork : running) {
        ::kill(fork.pid, SIGKILL);
        ::waitpid(fork.pid, nullptr, 0);
        closeFd(fork.out);
        closeFd(fork.err);
        closeFd(fork.ended);
    }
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
    if (!outcome.warnings.isEmpty())
        object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(outcome.warnings));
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

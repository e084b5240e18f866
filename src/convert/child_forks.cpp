// The pool's supervision of children that are forks of this process: each
// under its memory limit, watched through its pipes and a pidfd, killed at
// its timeout, its output kept to a limit.
#include "convert/child_pool.h"
#include "convert/child_result.h"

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

namespace quillary::convert {

using model::ErrorCode;
using namespace child;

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

} // namespace quillary::convert

// The pool's supervision of children that are a program started anew (QProcess):
// at most `jobs` at once, each stopped at its timeout, its output kept to a limit.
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

// One task's state. Its map entry in `running` owns it, and the connected lambdas hold the raw
// pointer `c`, which stays valid only while that entry lives.
struct Child
{
    std::unique_ptr<QProcess> process;
    QTimer timer;
    QElapsedTimer clock;
    QByteArray out;
    QByteArray err;
    bool timedOut = false;
};

} // namespace

void ChildPool::runPrograms(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                            const std::function<void(size_t)> &started,
                            const std::function<void(size_t, const ChildOutcome &)> &finished)
{
    QEventLoop loop;
    std::map<size_t, std::unique_ptr<Child>> running;
    // A QProcess cannot be destroyed inside its own finished or errorOccurred handler, so end()
    // parks it here and the next startMore() clears it.
    std::vector<std::unique_ptr<QProcess>> ended; // deleted outside their own signals
    size_t next = 0;
    std::function<void()> startMore;

    // Disconnecting first means no later signal from this process reaches the Child that erase()
    // destroys. Refilling is queued on the loop rather than called here, so new children start
    // outside this process's signal handler.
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
        // std::max keeps a jobs of 0 or less at one child at a time; with jobs 3 and 10 tasks, the
        // first pass starts tasks 0, 1 and 2, and each end() lets one more in.
        while (running.size() < static_cast<size_t>(std::max(1, m_limits.jobs)) && next < tasks) {
            const size_t index = next++;
            auto child = std::make_unique<Child>();
            Child *c = child.get();
            // Inserted before any signal is connected, so end() always finds the index.
            running.emplace(index, std::move(child));
            c->process = std::make_unique<QProcess>();
            QProcess *process = c->process.get();
            // Captured by value: the modifier runs in the forked child, where this frame's
            // references are not to be relied on.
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
            // Whatever is still buffered is read before judging, since the last bytes of the
            // result line may come with no readyRead of their own. Stopping the timer keeps it
            // from killing or flagging a child that has already ended.
            QObject::connect(process, &QProcess::finished, process, [&, c, index] {
                append(c->out, c->process->readAllStandardOutput(), kMaxStdout, false);
                append(c->err, c->process->readAllStandardError(), kMaxStderrTail, true);
                c->timer.stop();
                const QProcess &process = *c->process;
                const bool crashed = process.exitStatus() == QProcess::CrashExit;
                end(index, outcomeOf({c->timedOut, crashed, process.exitCode()}, c->out, c->err, m_limits));
            });
            // A process that fails to start emits no finished(), so this is that task's only
            // ending.
            QObject::connect(process, &QProcess::errorOccurred, process, [&, c, index](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return; // the others end in finished()
                end(index, failure(ErrorCode::ConversionCrashed,
                                   QStringLiteral("The converting process could not be started: %1")
                                       .arg(c->process->errorString())));
            });
            if (m_limits.timeoutMs > 0) {
                c->timer.setSingleShot(true);
                // The kill then ends the child as a crash through finished(); the timedOut flag
                // set first makes outcomeOf() report it as a timeout instead.
                QObject::connect(&c->timer, &QTimer::timeout, process, [c] {
                    c->timedOut = true;
                    c->process->kill();
                });
                c->timer.start(m_limits.timeoutMs);
            }
            // started() runs before the process is launched; the clock starts just before, so the
            // seconds reported include the launch.
            started(index);
            c->clock.start();
            process->start(m_program, arguments(index));
        }
        // Quits only when nothing runs and nothing is left; because tasks is never zero here, the
        // first pass always starts at least one child.
        if (running.empty() && next >= tasks)
            loop.quit();
    };

    // The first batch is started from inside the loop, so every signal and the final quit() arrive
    // while exec() is running.
    QTimer::singleShot(0, &loop, startMore);
    loop.exec();
}

} // namespace quillary::convert

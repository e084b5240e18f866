#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <vector>

namespace quillary::convert {

struct ChildLimits
{
    int jobs = 1;                // children at once
    int timeoutMs = 0;           // 0: no limit
    qint64 memoryLimitBytes = 0; // address space of each child; 0: no limit
};

// How one child's conversion went, from the result line it prints (see
// childResultLine()) or from how it ended.
struct ChildOutcome
{
    bool ok = false;
    int error = 0; // an error number when !ok
    QString message;
    QStringList targets;
    QStringList warnings; // what the source's reader skipped or repaired
    double seconds = 0;
};

// What a forked child runs: the task's arguments, and the stream its
// result line goes to. Returns the child's exit status.
using ChildMain = std::function<int(const QStringList &arguments, FILE *out)>;

// Runs each task in its own process, at most `limits.jobs` at a time: a
// child that crashes, hangs past the timeout (it is killed) or runs out of
// its memory is that task's failure. A child is either `program` started
// with the task's arguments, or a fork of this process that calls `main`
// with them and exits: no program to load, and whatever this process has
// set up (fonts) is the child's from its first instruction. Calls `started`
// and `finished` on the calling thread, in the order things happen. Keeps at
// most a few kilobytes of each child's output.
class ChildPool
{
public:
    ChildPool(QString program, ChildLimits limits);
    ChildPool(ChildMain main, ChildLimits limits);

    void run(size_t tasks, const std::function<QStringList(size_t)> &arguments,
             const std::function<void(size_t)> &started,
             const std::function<void(size_t, const ChildOutcome &)> &finished);

private:
    void runPrograms(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                     const std::function<void(size_t)> &started,
                     const std::function<void(size_t, const ChildOutcome &)> &finished);
    void runForks(size_t tasks, const std::function<QStringList(size_t)> &arguments,
                  const std::function<void(size_t)> &started,
                  const std::function<void(size_t, const ChildOutcome &)> &finished);

    QString m_program;
    ChildMain m_main;
    ChildLimits m_limits;
};

// The line a child prints on stdout as its last: a JSON object with "ok",
// "targets", for a failure "error" and "message", and "warnings" where the
// source's reader gave some.
QByteArray childResultLine(const ChildOutcome &outcome);

// The limit on each child's address space when none is given: conversions of
// the largest real workbooks stay far below it. Zero (none) in builds with
// AddressSanitizer, which reserves terabytes of address space.
qint64 defaultMemoryLimitBytes();

} // namespace quillary::convert

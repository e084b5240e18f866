#pragma once

#include <QString>
#include <QStringList>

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
    double seconds = 0;
};

// Runs `program` once per task, with the task's arguments, at most
// `limits.jobs` at a time, each in its own process: a child that crashes,
// hangs past the timeout (it is killed) or runs out of its memory is that
// task's failure. Calls `started` and `finished` on the calling thread, in
// the order things happen. Keeps at most a few kilobytes of each child's
// output.
class ChildPool
{
public:
    ChildPool(QString program, ChildLimits limits);

    void run(size_t tasks, const std::function<QStringList(size_t)> &arguments,
             const std::function<void(size_t)> &started,
             const std::function<void(size_t, const ChildOutcome &)> &finished);

private:
    QString m_program;
    ChildLimits m_limits;
};

// The line a child prints on stdout as its last: a JSON object with "ok",
// "targets", and for a failure "error" and "message".
QByteArray childResultLine(const ChildOutcome &outcome);

// The limit on each child's address space when none is given: conversions of
// the largest real workbooks stay far below it. Zero (none) in builds with
// AddressSanitizer, which reserves terabytes of address space.
qint64 defaultMemoryLimitBytes();

} // namespace quillary::convert

#pragma once

#include "convert/child_pool.h"
#include "model/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillary::convert::child {

// The protocol between the pool and its children: what is kept of their
// output, their result line read back, and how an ending without one is
// worded.

// What is kept of a child's output: its result line is short; its stderr
// only explains a crash.
constexpr qsizetype kMaxStdout = 64 * 1024;
constexpr qsizetype kMaxStderrTail = 2 * 1024;

// A failure with its published number and the detail.
ChildOutcome failure(model::ErrorCode code, const QString &detail);

// The outcome in a child's last stdout line (childResultLine), if it is one.
std::optional<ChildOutcome> parseResult(const QByteArray &out);

// The last line of a text, trimmed.
QString lastLine(const QByteArray &text);

// How a child ended: its exit status, or the signal that ended it.
struct Ending
{
    bool timedOut = false;
    bool crashed = false;
    int code = 0; // the exit status, or the signal when crashed
};

// The outcome of a child that ended so, with this output.
ChildOutcome outcomeOf(const Ending &ending, const QByteArray &out, const QByteArray &err, const ChildLimits &limits);

// Adds `more` to `kept`, keeping at most `limit` bytes: its tail or its head.
void append(QByteArray &kept, const QByteArray &more, qsizetype limit, bool keepTail);

} // namespace quillary::convert::child

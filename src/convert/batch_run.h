#pragma once

#include "convert/batch_plan.h"
#include "convert/child_pool.h"

#include <cstdio>

namespace quillary::convert {

struct BatchOptions
{
    PlanOptions plan;
    int sheet = 0;           // unless plan.allSheets
    bool fitColumns = false; // --fit-columns
    ChildLimits limits;
    QString report; // JSON Lines file; empty: none
    // The executable run for each source, in its --child form; empty: each
    // source's child is a fork of this process.
    QString program;
};

// Converts every source of the batch, each in a child process, and writes the
// report. Failures go to `err` as they happen, a summary at the end; with
// `progress`, a progress line is kept up to date on `err` (a terminal).
// Returns the exit status: 0 when every source converted, 1 otherwise.
// Throws UsageError for a command the batch cannot start.
int runBatch(const QStringList &sources, const BatchOptions &options, FILE *err, bool progress);

// The arguments of the child that converts `source`.
QStringList childArguments(const PlannedSource &source, const BatchOptions &options);

// The --child form: converts one source as the batch asked and prints its
// result line on `out`. Returns its exit status.
int runChild(const QStringList &arguments, FILE *out);

} // namespace quillary::convert

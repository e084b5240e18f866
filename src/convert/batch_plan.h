#pragma once

#include "model/error.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace quillary::convert {

// A mistake on the command line (exit status 2), with its sentence.
class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct PlanOptions
{
    QString type;   // "csv", "html" or "pdf"
    QString outDir; // empty: each target beside its source
    bool allSheets = false;
    bool recursive = false;
    bool force = false;
};

// One source of a batch and what it becomes.
struct PlannedSource
{
    QString source;
    // The file to write; with every worksheet of a workbook, the name the
    // worksheets' files are made from (sheetTarget()).
    QString target;
    bool allSheets = false;
    // Known before converting: an unknown kind of file, a source that cannot
    // become the target type, a target that exists or that another source
    // would make too.
    std::optional<model::Error> failure;
};

// The sources of a batch in order: each file as given, each folder (with
// `recursive`) replaced by the files in it and its subfolders that convert to
// the target type, sorted by their path within the folder. With an output
// folder, a file found in a folder keeps its place below it
// (-r in/ --out-dir out/: in/2019/a.xls -> out/2019/a.csv). A file given
// twice counts once. Throws UsageError for a folder without `recursive`.
std::vector<PlannedSource> planBatch(const QStringList &sources, const PlanOptions &options);

} // namespace quillary::convert

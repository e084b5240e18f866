/*
 * Turns the command's sources into an ordered list of planned conversions before any child runs.
 * planBatch expands each folder (only with `recursive`) into its convertible files through
 * filesIn, skips a file already seen by its resolved path, and derives each target with targetOf.
 * It also records failures known in advance: an unknown kind, or a kind that cannot become the
 * type. markCollisions then fails every source whose target, or worksheet family, another source
 * would also write. Without `force`, a target already on disk fails too. Entries only gain
 * failures after the duplicate check, so the plan keeps one entry per distinct source in the order
 * given.
 */
#include "convert/batch_plan.h"

#include "convert/conversion.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace quillary::convert {

using model::Error;
using model::ErrorCode;

namespace {

struct Found
{
    QString path;
    QString subfolder; // below the folder it was found in; empty for a file given by name
    QString order;     // its path within that folder, by which a folder's files are sorted
};

// The key by which a file given twice counts once. It is the canonical path, which resolves
// symlinks and "..", or, when that is empty because the file does not exist, the cleaned absolute
// path, so "d/../b.xls" and "b.xls" still match.
QString identity(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Sorting by the path relative to the folder makes the order independent of the iterator's. For
// example, in/2019/a.xls gives subfolder "2019" and order "2019/a.xls", while in/a.xls has
// relative folder ".", which is stored as an empty subfolder.
std::vector<Found> filesIn(const QString &folder, const QString &type)
{
    std::vector<Found> found;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!converts(sourceKindOf(path), type))
            continue;
        const QString relative = root.relativeFilePath(path);
        const QString subfolder = QFileInfo(relative).path();
        found.push_back({path, subfolder == QLatin1String(".") ? QString() : subfolder, relative});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.order < b.order; });
    return found;
}

QString targetOf(const Found &file, const PlanOptions &options)
{
    const QFileInfo info(file.path);
    // completeBaseName drops only the last suffix: "a.b.xls" becomes "a.b.csv".
    const QString name = info.completeBaseName() + QLatin1Char('.') + options.type;
    if (options.outDir.isEmpty())
        return pathIn(info.path(), name);
    // A file given by name has an empty subfolder, so it lands directly in outDir; a file found in
    // a folder keeps its subfolder below outDir.
    return pathIn(options.outDir, pathIn(file.subfolder, name));
}

// A target as a key: its folder resolved (the folder exists, or will).
QString targetIdentity(const QString &target)
{
    const QFileInfo info(target);
    // Resolving the folder makes two spellings of one folder meet. When the folder does not exist
    // yet, the canonical path is empty and the cleaned absolute path is used instead.
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

// Targets that two sources would both write. A workbook's worksheets go to
// "name.N.type", so "book.xls" with every worksheet meets "book.2.rtf" at
// "book.2.pdf": its files are a family keyed by "dir/name.", which a single
// target of the shape "dir/name.N.type" joins.
void markCollisions(std::vector<PlannedSource> &plan, const QString &type)
{
    QHash<QString, std::vector<size_t>> groups; // by single target or by family ("F:" + prefix)
    const QString dotType = QLatin1Char('.') + type;
    const QString family = QStringLiteral("F:");
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].failure)
            continue; // not converted: it makes nothing
        const QString target = targetIdentity(plan[i].target);
        // Every target ends in ".type" (from targetOf), so this strips it: "/d/book.2.pdf" gives
        // "/d/book.2".
        const QString stem = target.chopped(dotType.size());
        // An all-sheets workbook joins only the family "F:/d/book.", because its worksheets' files
        // are named from that stem plus a number.
        if (plan[i].allSheets) {
            groups[family + stem + QLatin1Char('.')].push_back(i);
            continue;
        }
        groups[target].push_back(i);
        // A single target also joins a family when its stem ends in a plain non-negative number:
        // "/d/book.2" joins "F:/d/book.". The round trip through QString::number rejects "02" and
        // "+2", and dot > 0 rejects a stem with no dot.
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        const QString number = stem.mid(dot + 1);
        bool ok = false;
        const int index = number.toInt(&ok);
        if (dot > 0 && ok && index >= 0 && QString::number(index) == number)
            groups[family + stem.left(dot + 1)].push_back(i);
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const std::vector<size_t> &group = it.value();
        // A family of single targets alone ("a.1.pdf", "a.2.pdf") is no collision.
        const bool meets = group.size() > 1
                           && (!it.key().startsWith(family)
                               || std::any_of(group.begin(), group.end(), [&](size_t i) { return plan[i].allSheets; }));
        if (!meets)
            continue;
        // Each member of a colliding group fails and names the other sources. A source in two
        // colliding groups keeps the error of whichever group the hash visits last.
        for (size_t i : group) {
            QStringList others;
            for (size_t j : group) {
                if (j != i)
                    others.append(plan[j].source);
            }
            plan[i].failure = Error(ErrorCode::TargetCollision, plan[i].target,
                                    QStringLiteral("Also made from: %1").arg(others.join(QStringLiteral(", "))));
        }
    }
}

} // namespace

std::vector<PlannedSource> planBatch(const QStringList &sources, const PlanOptions &options)
{
    std::vector<Found> files;
    for (const QString &source : sources) {
        // A path that is not a folder, including one that does not exist, is planned as a file;
        // its kind decides its failure below.
        if (!QFileInfo(source).isDir()) {
            files.push_back({source, {}, {}});
            continue;
        }
        if (!options.recursive)
            throw UsageError(QStringLiteral("%1 is a folder; give -r to convert the files in it.").arg(source));
        const std::vector<Found> inFolder = filesIn(source, options.type);
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }

    std::vector<PlannedSource> plan;
    QSet<QString> seen;
    for (const Found &file : files) {
        // The first mention wins, so the target and position come from the earlier occurrence.
        if (seen.contains(identity(file.path)))
            continue;
        seen.insert(identity(file.path));
        PlannedSource planned;
        planned.source = file.path;
        planned.target = targetOf(file, options);
        const SourceKind kind = sourceKindOf(file.path);
        // Only workbooks take the all-sheets form; other kinds ignore the option and make one
        // target.
        planned.allSheets = options.allSheets && kind == SourceKind::Workbook;
        if (kind == SourceKind::Unknown)
            planned.failure = Error(ErrorCode::UnknownSourceType, file.path);
        else if (!converts(kind, options.type))
            planned.failure =
                Error(ErrorCode::ConversionNotAvailable, file.path,
                      QStringLiteral("Only %1 (%2) converts to .%3.")
                          .arg(model::kindName(SourceKind::Workbook),
                               model::suffixesOf(SourceKind::Workbook).join(QStringLiteral(", ")), options.type));
        plan.push_back(std::move(planned));
    }
    // Collisions are marked first, so a collision error takes precedence and such a source is not
    // also reported as an existing target.
    markCollisions(plan, options.type);
    if (!options.force) {
        for (PlannedSource &planned : plan) {
            const QFileInfo target(planned.target);
            // exists() follows links, so a dangling symlink would look absent; isSymLink catches
            // it. All-sheets targets are skipped here because their real files are per worksheet,
            // and the child receives Refuse or Replace for them.
            if (!planned.failure && !planned.allSheets && (target.exists() || target.isSymLink()))
                planned.failure = Error(ErrorCode::TargetExists, planned.target);
        }
    }
    return plan;
}

} // namespace quillary::convert

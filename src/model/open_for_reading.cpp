/*
 * Opens a named file read-only, turning each way it can fail into an Error that carries the path.
 */
#include "model/open_for_reading.h"

#include "model/error.h"

#include <QFileInfo>

namespace quillary::model {

Result<void> openForReading(QFile &file)
{
    const QString path = file.fileName();
    if (path.isEmpty())
        return Error(ErrorCode::FileNotFound, path, QStringLiteral("No file name was given."));
    const QFileInfo info(path);
    if (!info.exists())
        return Error(ErrorCode::FileNotFound, path);
    // A folder gets its own detail here rather than whatever open would report for it.
    if (info.isDir())
        return Error(ErrorCode::PathFileAccessError, path, QStringLiteral("This is a folder, not a file."));
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    return {};
}

} // namespace quillary::model

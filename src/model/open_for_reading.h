#pragma once

#include "model/result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quillary::model {

// Opens `file` (named by its path) for reading, with the errors every
// reader gives for a file it cannot open, each with the path:
// FileNotFound when no file has that name (or there is no name),
// PathFileAccessError when it is a folder or the system refuses to open it
// (its reason as the detail).
Result<void> openForReading(QFile &file);

} // namespace quillary::model

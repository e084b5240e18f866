#include "model/error.h"
#include "readers/rtf/rtf_reader.h"

#include <QFile>
#include <QFileInfo>

namespace quillary::readers::rtf {

using model::Error;
using model::ErrorCode;

model::Result<RtfDocument> readRtfFile(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return Error(ErrorCode::FileNotFound, path);
    if (info.isDir())
        return Error(ErrorCode::PathFileAccessError, path, QStringLiteral("This is a folder, not a file."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    model::Result<RtfDocument> document = readRtf(bytes);
    if (!document)
        return document.error().withPath(path);
    return document;
}

} // namespace quillary::readers::rtf

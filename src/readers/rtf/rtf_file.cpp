/*
 * Reads an RTF file from disk into an RtfDocument. Open and read errors carry the path, and the
 * path is also attached to parse errors from readRtf.
 */
#include "model/error.h"
#include "model/open_for_reading.h"
#include "readers/rtf/rtf_reader.h"

#include <QFile>

namespace quillary::readers::rtf {

using model::Error;
using model::ErrorCode;

model::Result<RtfDocument> readRtfFile(const QString &path)
{
    QFile file(path);
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself, so the device's error state is checked after it.
    if (file.error() != QFileDevice::NoError)
        return Error(ErrorCode::PathFileAccessError, path, file.errorString());
    model::Result<RtfDocument> document = readRtf(bytes);
    if (!document)
        return document.error().withPath(path);
    return document;
}

} // namespace quillary::readers::rtf

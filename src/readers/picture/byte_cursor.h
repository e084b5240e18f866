#pragma once

#include "model/error.h"
#include "readers/common/byte_cursor.h"

#include <QString>

namespace quillary::readers::picture {

// Thrown while decoding a picture; readPicture returns it with the file's
// path.
using FormatError = model::Error;

[[noreturn]] inline void fail(model::ErrorCode code, const QString &detail)
{
    throw FormatError(code, {}, detail);
}

// Running past the end of a picture's structure throws DamagedPicture with a
// detail such as "SOF0 at byte 180: needs 6 more bytes, 2 remain".
struct PictureOverrun
{
    [[noreturn]] static void overrun(const char *what, qint64 origin, qsizetype size, qsizetype position,
                                     qsizetype count)
    {
        fail(model::ErrorCode::DamagedPicture, QStringLiteral("%1 at byte %2: needs %3 more bytes, %4 remain")
                                                   .arg(QLatin1String(what))
                                                   .arg(origin + position)
                                                   .arg(count)
                                                   .arg(size - position));
    }
};

// The cursor of the picture and metafile readers.
using ByteCursor = BasicByteCursor<PictureOverrun>;

} // namespace quillary::readers::picture

#pragma once

#include "readers/picture/byte_cursor.h"

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <cstring>

namespace quillary::readers::metafile {

using picture::ByteCursor;

// The reads both metafile kinds share, on top of the picture reader's
// bounded cursor (it throws picture::FormatError past the end of a record).
inline qint16 i16(ByteCursor &in)
{
    return qint16(in.u16le());
}
inline qint32 i32(ByteCursor &in)
{
    return in.i32le();
}
inline float f32(ByteCursor &in)
{
    const quint32 bits = in.u32le();
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ColorRef ([MS-WMF] 2.2.2.8): red, green, blue, reserved.
inline QColor colorRef(ByteCursor &in)
{
    const quint8 red = in.u8();
    const quint8 green = in.u8();
    const quint8 blue = in.u8();
    in.skip(1);
    return QColor(red, green, blue);
}

// Points are counted before they are read: a count the record cannot hold
// is refused before anything is allocated.
inline void needItems(ByteCursor &in, qint64 count, qint64 itemSize, const char *what)
{
    if (count < 0 || count * itemSize > in.remaining())
        picture::fail(model::ErrorCode::DamagedPicture, QStringLiteral("%1: %2 items do not fit in %3 bytes")
                                                            .arg(QLatin1String(what))
                                                            .arg(count)
                                                            .arg(in.remaining()));
}

} // namespace quillary::readers::metafile

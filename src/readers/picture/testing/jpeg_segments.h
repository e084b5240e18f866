#pragma once

// JPEG segments for tests (header only; not part of the library).

#include "readers/common/testing/byte_writer.h"

#include <QByteArray>

namespace quillary::readers::picture::testing {

using readers::testing::ByteWriter;

// `jpeg` with a segment (marker FF `marker`, then `payload`) right after SOI.
inline QByteArray withSegment(const QByteArray &jpeg, quint8 marker, const QByteArray &payload)
{
    QByteArray segment("\xFF");
    segment.append(char(marker));
    ByteWriter(segment).u16be(quint16(payload.size() + 2));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// An Exif APP1 payload (big-endian TIFF) with IFD0 holding the orientation
// (TIFF tag 274) and, if dpi > 0, X and Y resolution in inches.
inline QByteArray exifPayload(int orientation, double dpi = 0)
{
    QByteArray tiff("MM");
    ByteWriter writer(tiff);
    writer.u16be(42).u32be(8);
    const int entries = 1 + (dpi > 0 ? 3 : 0);
    writer.u16be(quint16(entries));
    const quint32 rationals = 8 + 2 + 12 * entries + 4;
    auto entry = [&writer](quint16 tag, quint16 type, quint32 value, bool shortValue) {
        writer.u16be(tag).u16be(type).u32be(1);
        if (shortValue)
            writer.u16be(quint16(value)).u16be(0);
        else
            writer.u32be(value);
    };
    entry(0x0112, 3, quint32(orientation), true);
    if (dpi > 0) {
        entry(0x011A, 5, rationals, false);
        entry(0x011B, 5, rationals + 8, false);
        entry(0x0128, 3, 2, true);
    }
    writer.u32be(0); // no IFD1
    if (dpi > 0) {
        for (int i = 0; i < 2; ++i)
            writer.u32be(quint32(dpi * 10)).u32be(10);
    }
    return QByteArray("Exif\0\0", 6) + tiff;
}

} // namespace quillary::readers::picture::testing

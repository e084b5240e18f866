#pragma once

// JPEG segments for tests (header only; not part of the library).

#include <QByteArray>
#include <QtEndian>

namespace quillary::readers::picture::testing {

inline void appendBigEndian16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

inline void appendBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// `jpeg` with a segment (marker FF `marker`, then `payload`) right after SOI.
inline QByteArray withSegment(const QByteArray &jpeg, quint8 marker, const QByteArray &payload)
{
    QByteArray segment("\xFF");
    segment.append(char(marker));
    appendBigEndian16(segment, quint16(payload.size() + 2));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// An Exif APP1 payload (big-endian TIFF) with IFD0 holding the orientation
// (TIFF tag 274) and, if dpi > 0, X and Y resolution in inches.
inline QByteArray exifPayload(int orientation, double dpi = 0)
{
    QByteArray tiff("MM");
    appendBigEndian16(tiff, 42);
    appendBigEndian32(tiff, 8);
    const int entries = 1 + (dpi > 0 ? 3 : 0);
    appendBigEndian16(tiff, quint16(entries));
    const quint32 rationals = 8 + 2 + 12 * entries + 4;
    auto entry = [&tiff](quint16 tag, quint16 type, quint32 value, bool shortValue) {
        appendBigEndian16(tiff, tag);
        appendBigEndian16(tiff, type);
        appendBigEndian32(tiff, 1);
        if (shortValue) {
            appendBigEndian16(tiff, quint16(value));
            appendBigEndian16(tiff, 0);
        } else {
            appendBigEndian32(tiff, value);
        }
    };
    entry(0x0112, 3, quint32(orientation), true);
    if (dpi > 0) {
        entry(0x011A, 5, rationals, false);
        entry(0x011B, 5, rationals + 8, false);
        entry(0x0128, 3, 2, true);
    }
    appendBigEndian32(tiff, 0); // no IFD1
    if (dpi > 0) {
        for (int i = 0; i < 2; ++i) {
            appendBigEndian32(tiff, quint32(dpi * 10));
            appendBigEndian32(tiff, 10);
        }
    }
    return QByteArray("Exif\0\0", 6) + tiff;
}

} // namespace quillary::readers::picture::testing

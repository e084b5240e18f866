#pragma once

#include "readers/common/testing/byte_writer.h"

#include <QByteArray>

#include <initializer_list>

namespace quillary::readers::metafile::testing {

using readers::testing::ByteWriter;
using readers::testing::le16;
using readers::testing::le32;

inline QByteArray f32(float value)
{
    QByteArray out;
    ByteWriter(out).f32(value);
    return out;
}
// 16-bit words, as WMF records keep their parameters.
inline QByteArray words(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += le16(v);
    return out;
}
// 32-bit values, as EMF records keep theirs.
inline QByteArray longs(std::initializer_list<qint64> values)
{
    QByteArray out;
    for (qint64 v : values)
        out += le32(v);
    return out;
}
// A COLORREF.
inline QByteArray rgb(int red, int green, int blue)
{
    const char bytes[4] = {char(red), char(green), char(blue), 0};
    return QByteArray(bytes, 4);
}

// A WMF made record by record; parameters as the records keep them.
class WmfBuilder
{
public:
    WmfBuilder &record(quint16 function, const QByteArray &params)
    {
        const QByteArray padded = params.size() % 2 ? params + '\0' : params;
        m_records += le32(3 + padded.size() / 2) + le16(function) + padded;
        return *this;
    }
    // The usual opening of a picture: a solid brush and no pen in slots 0 and 1.
    WmfBuilder &solidBrushNoPen(int red, int green, int blue)
    {
        record(0x02FC, words({0}) + rgb(red, green, blue) + words({0})); // CREATEBRUSHINDIRECT
        record(0x02FA, words({5, 0, 0}) + rgb(0, 0, 0));                 // CREATEPENINDIRECT, PS_NULL
        return select(0).select(1);
    }
    WmfBuilder &select(int index) { return record(0x012D, words({index})); }
    WmfBuilder &window(int width, int height)
    {
        record(0x0103, words({8}));                    // SETMAPMODE MM_ANISOTROPIC
        record(0x020B, words({0, 0}));                 // SETWINDOWORG
        return record(0x020C, words({height, width})); // SETWINDOWEXT
    }
    // The file: with `placeable`, the placeable header's bounds are
    // `width` x `height` units of 1000 an inch; `objects` is the size of
    // the object table. The header's size fields stay 0: the reader does
    // not need them.
    QByteArray build(bool placeable, int width, int height, int objects) const
    {
        QByteArray out;
        if (placeable)
            out += le32(0x9AC6CDD7) + words({0, 0, 0, width, height, 1000}) + le32(0) + le16(0);
        out += words({1, 9, 0x300}) + le32(0) + le16(objects) + le32(0) + le16(0);
        out += m_records;
        out += le32(3) + le16(0);
        return out;
    }
    QByteArray build(bool placeable, int size = 1000, int objects = 16) const
    {
        return build(placeable, size, size, objects);
    }

private:
    QByteArray m_records;
};

// An EMF whose frame is 100 x 100 mm on a device of 10 pixels per mm, so
// that device coordinates run from 0 to 1000.
class EmfBuilder
{
public:
    EmfBuilder &record(quint32 type, const QByteArray &params)
    {
        m_records += le32(type) + le32(8 + params.size()) + params;
        ++m_count;
        return *this;
    }
    EmfBuilder &solidBrushNoPen(int red, int green, int blue)
    {
        record(39, longs({1, 0}) + rgb(red, green, blue) + longs({0})); // CREATEBRUSHINDIRECT
        record(38, longs({2, 5, 0, 0}) + rgb(0, 0, 0));                 // CREATEPEN PS_NULL
        record(37, longs({1}));
        return record(37, longs({2}));
    }
    EmfBuilder &comment(const QByteArray &data) { return record(70, le32(data.size()) + data); }
    QByteArray build() const
    {
        QByteArray header = longs({0, 0, 999, 999, 0, 0, 10000, 10000, 0x464D4520, 0x10000, 0, m_count + 2}) + le16(8)
                            + le16(0) + longs({0, 0, 0, 1000, 1000, 100, 100});
        QByteArray out = le32(1) + le32(8 + header.size()) + header + m_records;
        out += le32(14) + le32(20) + longs({0, 16, 20});
        return out;
    }

private:
    QByteArray m_records;
    qint64 m_count = 0;
};

// An EMF that draws through EMF+ records, on EmfBuilder's frame: its
// header says EMF+ only, or `dual`. Records go into comments; an EMF
// record between them ends the comment before it.
class EmfPlusBuilder
{
public:
    explicit EmfPlusBuilder(bool dual = false)
    {
        record(0x4001, dual ? 1 : 0, longs({0xDBC01002, 1, 96, 96})); // EmfPlusHeader
    }
    EmfPlusBuilder &record(quint16 type, quint16 flags, const QByteArray &data)
    {
        m_pending += le16(type) + le16(flags) + le32(12 + data.size()) + le32(data.size()) + data;
        return *this;
    }
    // An object in slot `id`: brush 1, pen 2, path 3, region 4, image 5,
    // font 6, string format 7. `data` follows the version.
    EmfPlusBuilder &object(int id, int type, const QByteArray &data)
    {
        return record(0x4008, quint16(id | type << 8), le32(0xDBC01002) + data);
    }
    EmfPlusBuilder &emf(quint32 type, const QByteArray &params)
    {
        flush();
        m_emf.record(type, params);
        return *this;
    }
    QByteArray build()
    {
        record(0x4002, 0, {}); // EmfPlusEndOfFile
        flush();
        return m_emf.build();
    }

private:
    void flush()
    {
        if (!m_pending.isEmpty())
            m_emf.comment(le32(0x2B464D45) + m_pending);
        m_pending.clear();
    }

    EmfBuilder m_emf;
    QByteArray m_pending;
};

// Four floats, as EMF+ keeps a RectF.
inline QByteArray rectF(float x, float y, float width, float height)
{
    return f32(x) + f32(y) + f32(width) + f32(height);
}

} // namespace quillary::readers::metafile::testing

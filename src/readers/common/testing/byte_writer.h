#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace quillary::readers::testing {

// Appends values to a byte array, little-endian unless the name says
// big-endian: the writing half of the tests' and generators' files, the
// mirror of the readers' byte cursor.
class ByteWriter
{
public:
    explicit ByteWriter(QByteArray &out) : m_out(out) {}

    ByteWriter &u8(quint8 value)
    {
        m_out.append(static_cast<char>(value));
        return *this;
    }
    ByteWriter &u16(quint16 value) { return put(value); }
    ByteWriter &u32(quint32 value) { return put(value); }
    ByteWriter &u64(quint64 value) { return put(value); }
    ByteWriter &i16(qint16 value) { return put(value); }
    ByteWriter &i32(qint32 value) { return put(value); }
    ByteWriter &f32(float value)
    {
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put(bits);
    }
    ByteWriter &f64(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put(bits);
    }
    ByteWriter &u16be(quint16 value) { return putBigEndian(value); }
    ByteWriter &u32be(quint32 value) { return putBigEndian(value); }
    ByteWriter &bytes(QByteArrayView data)
    {
        m_out.append(data.data(), data.size());
        return *this;
    }
    ByteWriter &zeros(qsizetype count)
    {
        m_out.append(count, '\0');
        return *this;
    }

private:
    template <class T> ByteWriter &put(T value)
    {
        char buffer[sizeof(T)];
        qToLittleEndian(value, buffer);
        m_out.append(buffer, sizeof(T));
        return *this;
    }
    template <class T> ByteWriter &putBigEndian(T value)
    {
        char buffer[sizeof(T)];
        qToBigEndian(value, buffer);
        m_out.append(buffer, sizeof(T));
        return *this;
    }

    QByteArray &m_out;
};

// One value as its bytes, for records written as sums: le16(1) + le32(9).
// The low 16 or 32 bits of `value`, so negative numbers come out as the
// file keeps them.
inline QByteArray le16(qint64 value)
{
    QByteArray out;
    ByteWriter(out).u16(static_cast<quint16>(value));
    return out;
}
inline QByteArray le32(qint64 value)
{
    QByteArray out;
    ByteWriter(out).u32(static_cast<quint32>(value));
    return out;
}

} // namespace quillary::readers::testing

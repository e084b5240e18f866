#pragma once

#include <QByteArrayView>
#include <QtEndian>

#include <cstring>

namespace quillary::readers {

// Reads over a range of bytes, each checked against the end: the only code
// of the readers that touches bytes. A read past the end calls the policy's
// `overrun(what, fileOffset, size, position, count)`, which throws the
// reader's own error; `what` names the structure read, `origin` is where
// its first byte sits in the file or stream.
template <class Policy> class BasicByteCursor
{
public:
    BasicByteCursor(QByteArrayView data, const char *what, qint64 origin = 0)
        : m_data(data), m_what(what), m_origin(origin)
    {}

    qsizetype position() const { return m_position; }
    qsizetype size() const { return m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_position; }
    bool atEnd() const { return m_position >= m_data.size(); }
    QByteArrayView data() const { return m_data; }
    const char *what() const { return m_what; }
    // Where the range starts, and where the next read is, in the whole file.
    qint64 origin() const { return m_origin; }
    qint64 fileOffset() const { return m_origin + m_position; }

    // Throws unless `count` more bytes are there.
    void require(qsizetype count) const
    {
        if (count < 0 || count > remaining()) [[unlikely]]
            overrun(count);
    }
    void seek(qsizetype position)
    {
        if (position < 0 || position > m_data.size())
            overrun(position - m_position);
        m_position = position;
    }
    void skip(qsizetype count)
    {
        require(count);
        m_position += count;
    }

    quint8 u8()
    {
        require(1);
        return static_cast<quint8>(m_data[m_position++]);
    }
    quint16 u16le() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32le() { return qFromLittleEndian<quint32>(take(4)); }
    quint64 u64le() { return qFromLittleEndian<quint64>(take(8)); }
    qint16 i16le() { return qFromLittleEndian<qint16>(take(2)); }
    qint32 i32le() { return qFromLittleEndian<qint32>(take(4)); }
    double f64le()
    {
        const quint64 bits = u64le();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    quint16 u16be() { return qFromBigEndian<quint16>(take(2)); }
    quint32 u32be() { return qFromBigEndian<quint32>(take(4)); }
    quint16 u16(bool bigEndian) { return bigEndian ? u16be() : u16le(); }
    quint32 u32(bool bigEndian) { return bigEndian ? u32be() : u32le(); }

    // The next `count` bytes, without copying.
    QByteArrayView bytes(qsizetype count)
    {
        require(count);
        const QByteArrayView view = m_data.sliced(m_position, count);
        m_position += count;
        return view;
    }
    // A cursor over the next `count` bytes; this one moves past them.
    BasicByteCursor sub(qsizetype count, const char *what)
    {
        const qint64 start = fileOffset();
        return BasicByteCursor(bytes(count), what, start);
    }
    // Where `byte` next occurs, counted from the current position; -1 if nowhere.
    qsizetype find(quint8 byte) const
    {
        const qsizetype at = m_data.indexOf(static_cast<char>(byte), m_position);
        return at < 0 ? -1 : at - m_position;
    }
    // The byte `ahead` bytes on, or 0 past the end.
    quint8 peek(qsizetype ahead = 0) const
    {
        if (ahead < 0 || m_position + ahead >= m_data.size())
            return 0;
        return static_cast<quint8>(m_data[m_position + ahead]);
    }

    // Throws the error of a read of `count` bytes from here, for callers
    // that check by hand.
    [[noreturn]] void overrun(qsizetype count) const
    {
        Policy::overrun(m_what, m_origin, m_data.size(), m_position, count);
    }

private:
    const void *take(qsizetype count)
    {
        require(count);
        const void *where = m_data.data() + m_position;
        m_position += count;
        return where;
    }

    QByteArrayView m_data;
    const char *m_what;
    qint64 m_origin;
    qsizetype m_position = 0;
};

} // namespace quillary::readers

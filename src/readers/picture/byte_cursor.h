#pragma once

#include "model/error.h"

#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <cstdint>

namespace quillary::readers::picture {

// Thrown while decoding a picture; readPicture returns it with the file's
// path.
using FormatError = model::Error;

[[noreturn]] inline void fail(model::ErrorCode code, const QString &detail)
{
    throw FormatError(code, {}, detail);
}

// The only code that touches a picture's bytes: every read is checked
// against the end of the data and throws DamagedPicture when it would pass
// it. `what` names the structure being read, for the error's detail.
class ByteCursor
{
public:
    ByteCursor(QByteArrayView data, const char *what, qsizetype origin = 0)
        : m_data(data), m_what(what), m_origin(origin)
    {}

    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    // The offset in the whole file, for error details.
    qsizetype fileOffset() const { return m_origin + m_pos; }

    void seek(qsizetype position)
    {
        if (position < 0 || position > m_data.size())
            failShort(position - m_pos);
        m_pos = position;
    }
    void skip(qsizetype count)
    {
        need(count);
        m_pos += count;
    }

    quint8 u8()
    {
        need(1);
        return static_cast<quint8>(m_data[m_pos++]);
    }
    quint16 u16be() { return qFromBigEndian<quint16>(take(2)); }
    quint32 u32be() { return qFromBigEndian<quint32>(take(4)); }
    quint16 u16le() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32le() { return qFromLittleEndian<quint32>(take(4)); }
    qint32 i32le() { return qFromLittleEndian<qint32>(take(4)); }
    quint16 u16(bool bigEndian) { return bigEndian ? u16be() : u16le(); }
    quint32 u32(bool bigEndian) { return bigEndian ? u32be() : u32le(); }

    // The next `count` bytes, without copying.
    QByteArrayView bytes(qsizetype count)
    {
        need(count);
        const QByteArrayView view = m_data.sliced(m_pos, count);
        m_pos += count;
        return view;
    }
    // A cursor over the next `count` bytes; this one moves past them.
    ByteCursor sub(qsizetype count, const char *what)
    {
        const qsizetype start = fileOffset();
        return ByteCursor(bytes(count), what, start);
    }
    // Where `byte` next occurs, counted from the current position; -1 if nowhere.
    qsizetype find(quint8 byte) const
    {
        const qsizetype at = m_data.indexOf(static_cast<char>(byte), m_pos);
        return at < 0 ? -1 : at - m_pos;
    }
    // The byte `ahead` bytes on, or 0 past the end.
    quint8 peek(qsizetype ahead = 0) const
    {
        if (ahead < 0 || m_pos + ahead >= m_data.size())
            return 0;
        return static_cast<quint8>(m_data[m_pos + ahead]);
    }

private:
    const void *take(qsizetype count)
    {
        need(count);
        const void *where = m_data.data() + m_pos;
        m_pos += count;
        return where;
    }
    void need(qsizetype count) const
    {
        if (count < 0 || count > remaining())
            failShort(count);
    }
    [[noreturn]] void failShort(qsizetype count) const
    {
        fail(model::ErrorCode::DamagedPicture, QStringLiteral("%1 at byte %2: needs %3 more bytes, %4 remain")
                                                   .arg(QLatin1String(m_what))
                                                   .arg(fileOffset())
                                                   .arg(count)
                                                   .arg(remaining()));
    }

    QByteArrayView m_data;
    const char *m_what;
    qsizetype m_origin;
    qsizetype m_pos = 0;
};

} // namespace quillary::readers::picture

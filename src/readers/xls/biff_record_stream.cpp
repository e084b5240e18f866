#include "readers/xls/biff_record_stream.h"

#include "model/error.h"
#include "readers/ole2/byte_cursor.h"

namespace quillary::readers::xls {

namespace {

struct Header
{
    quint16 id;
    quint16 length;
};

Header readHeader(QByteArrayView stream, qint64 position)
{
    ole2::ByteCursor in(stream.sliced(position, BiffRecordStream::kHeaderSize), "record header", position);
    const quint16 id = in.u16le();
    return {id, in.u16le()};
}

[[noreturn]] void cutShort(quint16 id, qint64 position, qint64 available, qint64 length)
{
    throw model::Error(model::ErrorCode::DamagedWorkbook, {},
                       QStringLiteral("%1 (0x%2) at 0x%3: %4 of %5 bytes")
                           .arg(QLatin1String(recordName(id)))
                           .arg(id, 4, 16, QLatin1Char('0'))
                           .arg(position, 0, 16)
                           .arg(available)
                           .arg(length));
}

} // namespace

quint16 BiffRecordStream::peekId() const
{
    return atEnd() ? 0 : readHeader(m_stream, m_position).id;
}

BiffRecord BiffRecordStream::next()
{
    const qint64 start = m_position;
    const Header header = readHeader(m_stream, start);
    const qint64 dataStart = start + kHeaderSize;
    if (dataStart + header.length > m_stream.size())
        cutShort(header.id, start, m_stream.size() - dataStart, header.length);
    m_position = dataStart + header.length;
    const QByteArrayView data = m_stream.sliced(dataStart, header.length);
    if (header.id == quint16(BiffRecordId::Continue) || peekId() != quint16(BiffRecordId::Continue))
        return BiffRecord(header.id, start, data);

    m_joined.assign(data.begin(), data.end());
    m_continueStarts.clear();
    while (peekId() == quint16(BiffRecordId::Continue)) {
        const Header more = readHeader(m_stream, m_position);
        const qint64 moreStart = m_position + kHeaderSize;
        if (moreStart + more.length > m_stream.size())
            cutShort(more.id, m_position, m_stream.size() - moreStart, more.length);
        m_continueStarts.push_back(static_cast<qsizetype>(m_joined.size()));
        const QByteArrayView moreData = m_stream.sliced(moreStart, more.length);
        m_joined.insert(m_joined.end(), moreData.begin(), moreData.end());
        m_position = moreStart + more.length;
    }
    return BiffRecord(header.id, start, QByteArrayView(m_joined.data(), static_cast<qsizetype>(m_joined.size())),
                      m_continueStarts);
}

} // namespace quillary::readers::xls

/*
 * Steps through the records of a WMF or an EMF one at a time, reading each header at the current
 * position and returning a view of the whole record once its size fits the data. A size that does
 * not fit also marks the walker broken. Every ending sets m_ended, so later calls return nullopt
 * at once.
 */
#include "readers/metafile/record_walker.h"

namespace quillary::readers::metafile {

namespace {

constexpr quint16 kWmfEof = 0x0000;
constexpr quint32 kEmfEof = 14;

} // namespace

std::optional<MetafileRecord> RecordWalker::next()
{
    const qsizetype headerSize = m_emf ? 8 : 6;
    if (m_ended || m_data.size() - m_position < headerSize) {
        m_ended = true;
        return std::nullopt;
    }
    picture::ByteCursor in(m_data.sliced(m_position, headerSize), m_emf ? "EMF record" : "WMF record", m_position);
    MetafileRecord record;
    record.offset = m_position;
    record.headerSize = headerSize;
    qint64 size = 0;
    bool sizeFits = false;
    if (m_emf) {
        record.type = in.u32le();
        size = in.u32le();
        sizeFits = size >= 8 && size % 4 == 0;
    } else {
        // The WMF size counts 16-bit words, so a record of 3 words (size and function alone) is 6
        // bytes, the least allowed.
        size = qint64(in.u32le()) * 2;
        record.type = in.u16le();
        // META_EOF ends the records whatever size it gives.
        if (record.type == kWmfEof) {
            m_ended = true;
            return std::nullopt;
        }
        sizeFits = size >= 6;
    }
    if (!sizeFits || size > m_data.size() - m_position) {
        m_ended = m_broken = true;
        return std::nullopt;
    }
    if (m_emf && record.type == kEmfEof) {
        m_ended = true;
        return std::nullopt;
    }
    record.bytes = m_data.sliced(m_position, size);
    m_position += size;
    return record;
}

} // namespace quillary::readers::metafile

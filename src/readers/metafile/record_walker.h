#pragma once

#include "readers/picture/byte_cursor.h"

#include <QByteArrayView>

#include <optional>

namespace quillary::readers::metafile {

// One record of a metafile.
struct MetafileRecord
{
    quint32 type = 0;     // a WMF record's function, an EMF record's iType
    qsizetype offset = 0; // where the record starts in the file
    QByteArrayView bytes; // the whole record, its size and type included
    qsizetype headerSize = 0;

    // The bytes after the size and type.
    QByteArrayView parameters() const { return bytes.sliced(headerSize); }
    // A cursor over them, named `what` in its errors.
    picture::ByteCursor cursor(const char *what) const
    {
        return picture::ByteCursor(parameters(), what, offset + headerSize);
    }
};

// Walks the records of a metafile, each one's size checked against the
// data before it is handed out. The one record loop of the WMF and EMF
// players, the frame finder and the bitmap finder.
class RecordWalker
{
public:
    // WMF records ([MS-WMF] 2.3: a 32-bit size in 16-bit words and a 16-bit
    // function) from `start`, past the headers; META_EOF ends them.
    static RecordWalker wmf(QByteArrayView data, qsizetype start) { return {data, start, false}; }
    // EMF records ([MS-EMF] 2.3: 32-bit type and size in bytes, a multiple
    // of 4) from EMR_HEADER on; EMR_EOF ends them.
    static RecordWalker emf(QByteArrayView data) { return {data, 0, true}; }

    // The next record; nullopt at the end of the data, at the end-of-file
    // record, or at a record whose size cannot be (then `broken()`).
    std::optional<MetafileRecord> next();
    bool broken() const { return m_broken; }

private:
    RecordWalker(QByteArrayView data, qsizetype start, bool emf) : m_data(data), m_position(start), m_emf(emf) {}

    QByteArrayView m_data;
    qsizetype m_position;
    bool m_emf;
    bool m_broken = false;
    bool m_ended = false;
};

} // namespace quillary::readers::metafile

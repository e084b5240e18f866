/*
 * Reads OfficeArt drawing data: a tree of records, each with an 8-byte header. RecordWalker splits
 * a byte range into successive records and cuts each body to the data that is actually there.
 * readPictureStore nests walkers from DggContainer to BStoreContainer to the entries, and decodes
 * the picture inside each entry with readBlip. readBlip passes compressed metafiles to
 * inflateLimited. readProperties splits a property table into fixed entries and the complex data
 * that follows them. The helpers u16 and u32 give 0 past the end instead of reading outside the
 * view.
 */
#include "readers/xls/office_art.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace quillary::readers::xls::officeart {

namespace {

// Little-endian; gives 0 when fewer than 2 bytes remain at `at`.
quint16 u16(QByteArrayView data, qsizetype at)
{
    return at + 2 <= data.size() ? qFromLittleEndian<quint16>(data.data() + at) : 0;
}

quint32 u32(QByteArrayView data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromLittleEndian<quint32>(data.data() + at) : 0;
}

// How many 16-byte identifiers a picture record starts with: two for the
// odd instance values of each picture type.
int uidCount(const RecordHeader &header)
{
    return (header.instance & 1) ? 2 : 1;
}

StoredPicture::Format formatOf(quint16 type)
{
    switch (type) {
    case BlipEmf: return StoredPicture::Format::Emf;
    case BlipWmf: return StoredPicture::Format::Wmf;
    case BlipPict: return StoredPicture::Format::Pict;
    case BlipJpeg:
    case BlipJpegCmyk: return StoredPicture::Format::Jpeg;
    case BlipPng: return StoredPicture::Format::Png;
    case BlipDib: return StoredPicture::Format::Dib;
    case BlipTiff: return StoredPicture::Format::Tiff;
    // Any other record type, including a record that is not a picture, gives None, and readBlip
    // then returns an empty picture.
    default: return StoredPicture::Format::None;
    }
}

// A picture record's picture: a metafile after its 34-byte header,
// inflated where it is compressed; a bitmap after a 1-byte tag.
StoredPicture readBlip(const RecordWalker::Record &record, QStringList &notes)
{
    StoredPicture picture;
    picture.format = formatOf(record.header.type);
    if (picture.format == StoredPicture::Format::None)
        return picture;
    // The picture data start after one or two 16-byte identifiers: at byte 16 or byte 32.
    const qsizetype start = 16 * uidCount(record.header);
    const bool metafile = picture.format == StoredPicture::Format::Emf || picture.format == StoredPicture::Format::Wmf
                          || picture.format == StoredPicture::Format::Pict;
    if (!metafile) {
        // A body holding only the identifiers and the tag keeps its format but has empty data.
        if (record.body.size() > start + 1)
            picture.data = record.body.sliced(start + 1).toByteArray();
        return picture;
    }
    // The 34-byte metafile header holds the inflated size at its start and the compression byte at
    // offset 32; a body too short for it gives None.
    if (record.body.size() < start + 34) {
        picture.format = StoredPicture::Format::None;
        return picture;
    }
    const quint32 size = u32(record.body, start);
    const quint8 compression = quint8(record.body[start + 32]);
    const QByteArrayView data = record.body.sliced(start + 34);
    // 0xFE keeps the bytes as stored; any other value sends them to inflateLimited.
    if (compression == 0xFE) {
        picture.data = data.toByteArray();
        return picture;
    }
    // The limit is the header's size, capped at kMaxInflatedPicture. With a size of 1000, a stream
    // whose output reaches 1000 bytes without reaching its end is refused.
    const qsizetype limit = std::min<qsizetype>(kMaxInflatedPicture, std::max<qint64>(size, 0));
    if (auto inflated = inflateLimited(data, limit))
        picture.data = std::move(*inflated);
    else {
        // The picture becomes None, but its slot in the store stays, so later indices do not
        // shift.
        notes.append(QStringLiteral("A compressed picture of the workbook could not be unpacked (damaged, or larger "
                                    "than its header says)."));
        picture.format = StoredPicture::Format::None;
    }
    return picture;
}

} // namespace

std::optional<RecordWalker::Record> RecordWalker::next()
{
    // Fewer than 8 bytes cannot hold a header, so trailing bytes end the walk.
    if (m_data.size() - m_position < 8)
        return std::nullopt;
    Record record;
    const quint16 word = u16(m_data, m_position);
    // The first word packs the version into its low 4 bits and the instance into its high 12 bits.
    record.header.version = word & 0x000F;
    record.header.instance = word >> 4;
    record.header.type = u16(m_data, m_position + 2);
    record.header.length = u32(m_data, m_position + 4);
    record.offset = m_position;
    const qsizetype bodyStart = m_position + 8;
    const qsizetype available = m_data.size() - bodyStart;
    // A length past the data is cut to what is available, and truncated records that the cut
    // happened.
    const qsizetype length = std::min<qint64>(record.header.length, available);
    record.truncated = length < qint64(record.header.length);
    record.body = m_data.sliced(bodyStart, length);
    // The position moves past the cut body, so a truncated record is always the last one.
    m_position = bodyStart + length;
    return record;
}

std::optional<QByteArray> inflateLimited(QByteArrayView compressed, qsizetype limit)
{
    // A zeroed stream leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    // The first buffer is four times the input, at least 4096 bytes and never above the limit: a
    // 3000-byte input gives 12000 bytes.
    out.resize(std::min<qsizetype>(limit, std::max<qsizetype>(4096, compressed.size() * 4)));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (true) {
        // When the buffer is full, it doubles, capped at the limit; once it is full at the limit,
        // inflation stops.
        if (qsizetype(stream.total_out) == out.size()) {
            if (out.size() >= limit)
                break;
            out.resize(std::min<qsizetype>(limit, out.size() * 2));
        }
        // Output resumes at total_out; the pointer is set again on each pass because a resize may
        // move the buffer.
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + stream.total_out);
        stream.avail_out = static_cast<uInt>(out.size() - qsizetype(stream.total_out));
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK)
            break;
        // All the input has been used and there is still room, so no more output can come.
        if (stream.avail_in == 0 && stream.avail_out > 0)
            break;
    }
    const qsizetype produced = qsizetype(stream.total_out);
    inflateEnd(&stream);
    // A stream that ends early gives what it has: pictures are played until
    // their records stop. One that would go past the limit is refused.
    if (status == Z_STREAM_END || (status == Z_OK && produced < limit) || status == Z_BUF_ERROR) {
        // An empty result, or output that reached the limit without the stream's end, gives
        // nullopt. A Z_BUF_ERROR from input that ran out keeps what was inflated.
        if (produced == 0 || (produced >= limit && status != Z_STREAM_END))
            return std::nullopt;
        out.truncate(produced);
        return out;
    }
    return std::nullopt;
}

PictureStore readPictureStore(QByteArrayView drawingGroup)
{
    PictureStore store;
    RecordWalker top(drawingGroup);
    // Top-level records other than DggContainer are skipped, and so are records other than
    // BStoreContainer inside it.
    while (auto dgg = top.next()) {
        if (dgg->header.type != DggContainer)
            continue;
        RecordWalker inDgg(dgg->body);
        while (auto record = inDgg.next()) {
            if (record->header.type != BStoreContainer)
                continue;
            RecordWalker entries(record->body);
            while (auto entry = entries.next()) {
                // A slot is added before any check, so each entry's index matches its position in
                // the store; an entry that is skipped stays a None picture.
                StoredPicture &picture = store.pictures.emplace_back();
                if (entry->header.type != Bse || entry->body.size() < 36)
                    continue;
                // Byte 33 holds the length of a name that comes before the embedded picture
                // record.
                const int nameLength = quint8(entry->body[33]);
                const qsizetype blipStart = 36 + nameLength;
                if (u32(entry->body, 20) == 0 || blipStart >= entry->body.size()) // no references, or no picture here
                    continue;
                RecordWalker blip(entry->body.sliced(blipStart));
                if (auto record = blip.next())
                    picture = readBlip(*record, store.notes);
                // Only the entry loop of this store stops at 65535 slots.
                if (store.pictures.size() >= 65535)
                    break;
            }
        }
    }
    return store;
}

std::vector<Property> readProperties(const RecordHeader &header, QByteArrayView body)
{
    std::vector<Property> properties;
    // The instance gives the number of 6-byte entries, cut to as many as the body can hold.
    const qsizetype count = std::min<qsizetype>(header.instance, body.size() / 6);
    properties.reserve(static_cast<size_t>(count));
    // Complex data start after every fixed entry and are taken in entry order, each as long as its
    // value says.
    qsizetype complexAt = count * 6;
    for (qsizetype i = 0; i < count; ++i) {
        const quint16 id = u16(body, i * 6);
        Property property{quint16(id & 0x3FFF), u32(body, i * 6 + 2), {}};
        if (id & 0x8000) {
            // A length past the body is cut to the bytes that remain, so later complex properties
            // get empty views.
            const qsizetype length = std::min<qint64>(property.value, body.size() - complexAt);
            property.complex = body.sliced(complexAt, std::max<qsizetype>(length, 0));
            complexAt += std::max<qsizetype>(length, 0);
        }
        properties.push_back(property);
    }
    return properties;
}

} // namespace quillary::readers::xls::officeart

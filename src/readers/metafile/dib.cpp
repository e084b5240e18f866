/*
 * Reads the header of a device-independent bitmap and wraps a DIB as a BMP file. readDibHeader
 * parses a 12-byte core header or a 40- to 124-byte info header, works out the colour table's
 * entry count and entry size, and rejects a header whose info runs past the bytes given.
 * bmpFileFromDib uses that header to turn a table of palette indices into colours, then puts the
 * 14-byte BMP file header in front.
 */
#include "readers/metafile/dib.h"

#include "readers/picture/byte_cursor.h"

#include <QtEndian>

#include <limits>

namespace quillary::readers::metafile {

namespace {

constexpr quint32 kCoreHeaderSize = 12;
constexpr quint32 kInfoHeaderSize = 40;
constexpr quint32 kMaxHeaderSize = 124; // BITMAPV5HEADER
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiAlphaBitfields = 6;
// Caps biClrUsed before it is widened, so infoSize stays small: at most 65536 entries of 4 bytes.
constexpr qsizetype kMaxColours = 65536;

} // namespace

std::optional<DibHeader> readDibHeader(QByteArrayView dib, bool paletteIndices)
{
    // The cursor throws FormatError when a read runs past the end; the catch below turns a short
    // header into nullopt.
    picture::ByteCursor in(dib, "DIB header");
    DibHeader h;
    try {
        h.headerSize = in.u32le();
        if (h.headerSize == kCoreHeaderSize) {
            h.width = in.u16le();
            h.height = in.u16le();
            in.skip(2); // planes
            h.bitCount = in.u16le();
            h.colourSize = 3;
        } else if (h.headerSize >= kInfoHeaderSize && h.headerSize <= kMaxHeaderSize) {
            h.width = in.i32le();
            h.height = in.i32le();
            in.skip(2); // planes
            h.bitCount = in.u16le();
            h.compression = in.u32le();
            in.skip(12); // image size, resolution
            const quint32 coloursUsed = in.u32le();
            if (coloursUsed > kMaxColours)
                return std::nullopt;
            h.colours = qsizetype(coloursUsed);
            // Masks are separate fields only after a plain 40-byte header; larger headers hold
            // them inside their own size, so masks stays 0 for them.
            if (h.headerSize == kInfoHeaderSize && h.compression == kBiBitfields)
                h.masks = 12;
            else if (h.headerSize == kInfoHeaderSize && h.compression == kBiAlphaBitfields)
                h.masks = 16;
        } else {
            return std::nullopt;
        }
    } catch (const picture::FormatError &) {
        return std::nullopt;
    }
    if (h.bitCount > 32)
        return std::nullopt;
    // A zero count means the full table for indexed depths: 4 bits gives 1 << 4 = 16 entries,
    // while deeper bitmaps keep 0 and have no table.
    if (h.colours == 0 && h.bitCount <= 8)
        h.colours = qsizetype(1) << h.bitCount;
    // Each entry is then a 16-bit index, so 256 entries after a 40-byte header take 40 + 512 = 552
    // bytes instead of 40 + 1024.
    if (paletteIndices)
        h.colourSize = 2;
    if (h.infoSize() > dib.size())
        return std::nullopt;
    return h;
}

std::optional<qsizetype> dibInfoSize(QByteArrayView dib, bool paletteIndices)
{
    const auto header = readDibHeader(dib, paletteIndices);
    if (!header)
        return std::nullopt;
    return header->infoSize();
}

QByteArray bmpFileFromDib(QByteArrayView info, QByteArrayView bits, const std::vector<QRgb> *palette)
{
    QByteArray header;
    if (palette) {
        // DIB_PAL_COLORS: the colour table holds indices into the selected
        // palette; a BMP file needs the colours themselves.
        const auto h = readDibHeader(info, true);
        if (!h)
            return {};
        const qsizetype before = qsizetype(h->headerSize) + h->masks;
        header = info.first(before).toByteArray();
        picture::ByteCursor indices(info.sliced(before, h->colours * 2), "DIB colour indices", before);
        for (qsizetype i = 0; i < h->colours; ++i) {
            const quint16 index = indices.u16le();
            // An index past the palette's end becomes black. Colours are written blue, green, red,
            // with a fourth zero byte only after an info header, since a core table holds 3-byte
            // triples.
            const QRgb colour = index < palette->size() ? (*palette)[index] : qRgb(0, 0, 0);
            const char quad[4] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), 0};
            header.append(quad, h->isCore() ? 3 : 4);
        }
    } else {
        header = info.toByteArray();
    }
    QByteArray file;
    // The file header is 'BM', the total size, four zero bytes and the offset of the bits: a
    // 40-byte header with 256 colours puts the bits at 14 + 1064 = 1078.
    const qint64 total = 14 + qint64(header.size()) + bits.size();
    if (total > std::numeric_limits<qint32>::max())
        return {};
    file.reserve(qsizetype(total));
    file.append("BM", 2);
    char field[4];
    qToLittleEndian<quint32>(quint32(total), field);
    file.append(field, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(quint32(14 + header.size()), field);
    file.append(field, 4);
    file.append(header);
    file.append(bits.data(), bits.size());
    return file;
}

} // namespace quillary::readers::metafile

#include "readers/metafile/dib.h"

#include <QtEndian>

#include <cstdlib>
#include <limits>

namespace quillary::readers::metafile {

namespace {

constexpr quint32 kCoreHeaderSize = 12;
constexpr quint32 kInfoHeaderSize = 40;
constexpr quint32 kMaxHeaderSize = 124; // BITMAPV5HEADER
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiAlphaBitfields = 6;
constexpr qsizetype kMaxColours = 65536;

quint16 u16(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.data() + at);
}
quint32 u32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

struct Layout
{
    quint32 headerSize = 0;
    qsizetype masks = 0;
    qsizetype colours = 0;
    qsizetype colourSize = 4;
};

std::optional<Layout> layout(QByteArrayView dib, bool paletteIndices)
{
    if (dib.size() < 4)
        return std::nullopt;
    Layout l;
    l.headerSize = u32(dib, 0);
    if (l.headerSize == kCoreHeaderSize) {
        if (dib.size() < 12)
            return std::nullopt;
        const quint16 bitCount = u16(dib, 10);
        if (bitCount > 32)
            return std::nullopt;
        l.colours = bitCount <= 8 ? (qsizetype(1) << bitCount) : 0;
        l.colourSize = 3;
    } else if (l.headerSize >= kInfoHeaderSize && l.headerSize <= kMaxHeaderSize) {
        if (dib.size() < kInfoHeaderSize)
            return std::nullopt;
        const quint16 bitCount = u16(dib, 14);
        const quint32 compression = u32(dib, 16);
        const quint32 coloursUsed = u32(dib, 32);
        if (bitCount > 32 || coloursUsed > kMaxColours)
            return std::nullopt;
        l.colours = coloursUsed ? qsizetype(coloursUsed) : (bitCount <= 8 ? (qsizetype(1) << bitCount) : 0);
        if (l.headerSize == kInfoHeaderSize && compression == kBiBitfields)
            l.masks = 12;
        else if (l.headerSize == kInfoHeaderSize && compression == kBiAlphaBitfields)
            l.masks = 16;
    } else {
        return std::nullopt;
    }
    if (paletteIndices)
        l.colourSize = 2;
    return l;
}

} // namespace

std::optional<qsizetype> dibInfoSize(QByteArrayView dib, bool paletteIndices)
{
    const auto l = layout(dib, paletteIndices);
    if (!l)
        return std::nullopt;
    const qsizetype size = qsizetype(l->headerSize) + l->masks + l->colours * l->colourSize;
    if (size > dib.size())
        return std::nullopt;
    return size;
}

QByteArray bmpFileFromDib(QByteArrayView info, QByteArrayView bits, const std::vector<QRgb> *palette)
{
    QByteArray header;
    if (palette) {
        // DIB_PAL_COLORS: the colour table holds indices into the selected
        // palette; a BMP file needs the colours themselves.
        const auto l = layout(info, true);
        if (!l)
            return {};
        const qsizetype before = qsizetype(l->headerSize) + l->masks;
        if (before + l->colours * 2 > info.size())
            return {};
        header = info.first(before).toByteArray();
        for (qsizetype i = 0; i < l->colours; ++i) {
            const quint16 index = u16(info, before + i * 2);
            const QRgb colour = index < palette->size() ? (*palette)[index] : qRgb(0, 0, 0);
            const char quad[4] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), 0};
            if (l->headerSize == kCoreHeaderSize)
                header.append(quad, 3);
            else
                header.append(quad, 4);
        }
    } else {
        header = info.toByteArray();
    }
    QByteArray file;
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

/*
 * Finds raster images inside WMF and EMF metafiles and packed DIBs, and turns them into BMP files,
 * or keeps an embedded JPEG or PNG stream as it is. dibInfo reads a DIB header to learn how many
 * bytes precede the pixel bits and how many pixels the image covers. consider uses that to replace
 * the current best bitmap only when the new one is strictly larger. The two record walkers hand
 * each bitmap-carrying record's payload to consider, and stop at the first malformed record. The
 * text helpers decode metafile strings through a symbol-font mapping or a charset code page, and
 * metafilePlayOptions bundles them for the metafile player.
 */
#include "readers/rtf/rtf_metafile.h"

#include "readers/picture/byte_cursor.h"
#include "readers/rtf/rtf_code_page.h"

#include <QtEndian>

#include <optional>

namespace quillary::readers::rtf {

namespace {

using picture::ByteCursor;

// BITMAPINFOHEADER compression values that carry a whole JPEG or PNG stream.
constexpr quint32 kBiJpeg = 4;
constexpr quint32 kBiPng = 5;
// These compression values put colour masks after a 40-byte header: 12 bytes for 3, and 16 bytes
// for 6.
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiAlphaBitfields = 6;

struct DibInfo
{
    // Used both to split the header from the bits and as the BMP pixel-data offset, less the
    // 14-byte file header.
    qsizetype headerAndColors = 0; // bytes before the bits
    // Pixel count, width times the absolute height; it decides which bitmap is kept.
    qint64 area = 0;
    quint32 compression = 0;
};

// Reads a DIB header: [MS-WMF] BitmapCoreHeader (12 bytes) or
// BitmapInfoHeader (40) and its larger versions, and the colour table.
std::optional<DibInfo> dibInfo(QByteArrayView dib)
{
    // Short reads throw FormatError, which is turned into nullopt below.
    ByteCursor in(dib, "DIB header");
    DibInfo info;
    try {
        const quint32 headerSize = in.u32le();
        // Core header with 16-bit sizes and 3-byte colour entries: an 8-bit image has 256 colours,
        // so 12 + 768 = 780 bytes come before the bits.
        if (headerSize == 12) {
            const quint16 width = in.u16le();
            const quint16 height = in.u16le();
            in.skip(2);
            const quint16 bitCount = in.u16le();
            if (bitCount > 32)
                return std::nullopt;
            const qsizetype colors = bitCount <= 8 ? (qsizetype(1) << bitCount) : 0;
            info.headerAndColors = 12 + colors * 3;
            info.area = qint64(width) * height;
        } else if (headerSize >= 40 && headerSize <= 124) {
            const qint32 width = in.i32le();
            const qint32 height = in.i32le();
            in.skip(2);
            const quint16 bitCount = in.u16le();
            info.compression = in.u32le();
            in.skip(12);
            const quint32 colorsUsed = in.u32le();
            if (width <= 0 || height == 0 || height == std::numeric_limits<qint32>::min() || bitCount > 32)
                return std::nullopt;
            // A colorsUsed of 0 means a full table for 8 bits or fewer. For example, a 40-byte
            // header at 4 bits per pixel gives 16 colours, so 40 + 64 = 104 bytes.
            qsizetype colors = colorsUsed ? qsizetype(colorsUsed) : (bitCount <= 8 ? (qsizetype(1) << bitCount) : 0);
            if (colors > 65536)
                return std::nullopt;
            qsizetype masks = 0;
            // Mask bytes are added only after the 40-byte header.
            if (headerSize == 40 && info.compression == kBiBitfields)
                masks = 12;
            else if (headerSize == 40 && info.compression == kBiAlphaBitfields)
                masks = 16;
            info.headerAndColors = qsizetype(headerSize) + masks + colors * 4;
            info.area = qint64(width) * std::abs(qint64(height));
        } else {
            return std::nullopt;
        }
    } catch (const picture::FormatError &) {
        return std::nullopt;
    }
    // The header and colour table must lie within the bytes given.
    if (info.headerAndColors > dib.size())
        return std::nullopt;
    return info;
}

// Prepends the 14-byte BMP file header: "BM", total size, four zero bytes, then the bits offset. A
// 104-byte header with 1000 bytes of bits gives a size of 1118 and an offset of 118.
QByteArray bmpFile(QByteArrayView info, QByteArrayView bits, qsizetype headerAndColors)
{
    QByteArray file;
    file.reserve(14 + info.size() + bits.size());
    file.append("BM", 2);
    char field[4];
    qToLittleEndian<quint32>(quint32(14 + info.size() + bits.size()), field);
    file.append(field, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(quint32(14 + headerAndColors), field);
    file.append(field, 4);
    file.append(info.data(), info.size());
    file.append(bits.data(), bits.size());
    return file;
}

// A bitmap found in a record: the BMP file (or embedded JPEG/PNG) and its area.
struct Found
{
    QByteArray file;
    qint64 area = -1;
};

// A bitmap replaces the best one only when its area is strictly greater, so on a tie the first one
// found stays. JPEG and PNG compression keep the bits as the whole file.
void consider(Found &best, QByteArrayView info, QByteArrayView bits)
{
    const std::optional<DibInfo> dib = dibInfo(info);
    if (!dib || dib->area <= best.area)
        return;
    if (dib->compression == kBiJpeg || dib->compression == kBiPng) {
        best = Found{bits.toByteArray(), dib->area};
        return;
    }
    best = Found{bmpFile(info.first(dib->headerAndColors), bits, dib->headerAndColors), dib->area};
}

// A packed DIB (header, colours and bits together) that runs to the end of a record.
void considerPacked(Found &best, QByteArrayView dib)
{
    const std::optional<DibInfo> info = dibInfo(dib);
    if (!info)
        return;
    consider(best, dib.first(info->headerAndColors), dib.sliced(info->headerAndColors));
}

} // namespace

// Found starts with an empty file, so a rejected header gives an empty result.
QByteArray bmpFromDib(QByteArrayView dib)
{
    Found found;
    considerPacked(found, dib);
    return found.file;
}

// A symbol font maps each byte on its own; other fonts decode the bytes through the charset's code
// page.
QString decodeMetafileText(QByteArrayView bytes, int charset, const QString &faceName)
{
    const SymbolFont symbol = symbolFontForName(faceName, charset);
    if (symbol != SymbolFont::None) {
        QString text;
        text.reserve(bytes.size());
        for (char byte : bytes)
            text.append(symbolFontChar(symbol, char16_t(uchar(byte))));
        return text;
    }
    return decodeCodePage(usableCodePage(codePageForCharset(charset)), bytes);
}

QString metafileFontFamily(const QString &faceName, int charset)
{
    if (symbolFontForName(faceName, charset) != SymbolFont::None)
        return QStringLiteral("Times New Roman");
    return faceName;
}

metafile::PlayOptions metafilePlayOptions()
{
    return {decodeMetafileText, metafileFontFamily};
}

// A placeable header is 22 bytes: the 4-byte key just read plus 18 more. Otherwise the reading
// restarts at byte 0.
QByteArray largestWmfBitmap(QByteArrayView wmf)
{
    Found best;
    try {
        ByteCursor in(wmf, "META_HEADER");
        // A placeable metafile starts with a 22-byte header (key 0x9AC6CDD7).
        if (in.u32le() == 0x9AC6CDD7u)
            in.skip(18);
        else
            in.seek(0);
        // META_HEADER: Type, HeaderSize (in 16-bit words, 9), then 14 more bytes.
        const quint16 type = in.u16le();
        const quint16 headerWords = in.u16le();
        if ((type != 1 && type != 2) || headerWords != 9)
            return {};
        in.skip(14);
        // A record is a 32-bit size in 16-bit words, a 16-bit function, then its parameters.
        // Walking stops at a size below 3 words, at a size that runs past the data, or at function
        // 0.
        while (in.remaining() >= 6) {
            const qsizetype start = in.position();
            const quint32 words = in.u32le();
            const quint16 function = in.u16le();
            if (words < 3 || qint64(words) * 2 > in.remaining() + 6 || function == 0x0000)
                break;
            const qsizetype size = qsizetype(words) * 2;
            const QByteArrayView params = wmf.sliced(start + 6, size - 6);
            // A record whose word count equals the function's high byte plus 3 is taken to carry
            // no bitmap: for 0x0940 that is 12 words.
            const bool hasBitmap = words != quint32((function >> 8) + 3);
            switch (function) {
            case 0x0F43: // META_STRETCHDIB
                // Each slice skips the fixed parameters that sit before the packed DIB.
                if (params.size() > 22)
                    considerPacked(best, params.sliced(22));
                break;
            case 0x0B41: // META_DIBSTRETCHBLT
                if (hasBitmap && params.size() > 20)
                    considerPacked(best, params.sliced(20));
                break;
            case 0x0940: // META_DIBBITBLT
                if (hasBitmap && params.size() > 16)
                    considerPacked(best, params.sliced(16));
                break;
            case 0x0D33: // META_SETDIBTODEV
                if (params.size() > 18)
                    considerPacked(best, params.sliced(18));
                break;
            default: break;
            }
            // The next record is found from the stated size, whatever was read inside this one.
            in.seek(start + size);
        }
    } catch (const picture::FormatError &) {
        // What was found before the damage is kept.
    }
    return best.file;
}

// EMF records hold a 32-bit type and a byte size. The first record must be the header, or the
// result is empty, and an end-of-file record stops the walk.
QByteArray largestEmfBitmap(QByteArrayView emf)
{
    constexpr quint32 kEmrHeader = 1;
    constexpr quint32 kEmrEof = 14;
    constexpr quint32 kEmrBitBlt = 76;
    constexpr quint32 kEmrStretchBlt = 77;
    constexpr quint32 kEmrSetDiBitsToDevice = 80;
    constexpr quint32 kEmrStretchDiBits = 81;
    Found best;
    qsizetype start = 0;
    bool first = true;
    try {
        while (emf.size() - start >= 8) {
            ByteCursor in(emf.sliced(start), "EMF record", start);
            const quint32 type = in.u32le();
            const quint32 size = in.u32le();
            // The size must be at least 8, a multiple of 4, and within the remaining data.
            if (size < 8 || size % 4 != 0 || qint64(size) > emf.size() - start)
                break;
            if (first && type != kEmrHeader)
                return {};
            first = false;
            if (type == kEmrEof)
                break;
            const QByteArrayView record = emf.sliced(start, size);
            // Where each record keeps offBmiSrc (then cbBmiSrc, offBitsSrc, cbBitsSrc).
            qsizetype bmiField = -1;
            if (type == kEmrBitBlt || type == kEmrStretchBlt)
                bmiField = 84;
            else if (type == kEmrStretchDiBits || type == kEmrSetDiBitsToDevice)
                bmiField = 48;
            if (bmiField > 0 && bmiField + 16 <= record.size()) {
                ByteCursor fields(record.sliced(bmiField), "bitmap fields", start + bmiField);
                const quint32 offBmi = fields.u32le();
                const quint32 cbBmi = fields.u32le();
                const quint32 offBits = fields.u32le();
                const quint32 cbBits = fields.u32le();
                // The header and the bits must both be non-empty and lie inside the record;
                // otherwise the record is skipped.
                if (cbBmi > 0 && cbBits > 0 && qint64(offBmi) + cbBmi <= record.size()
                    && qint64(offBits) + cbBits <= record.size())
                    consider(best, record.sliced(offBmi, cbBmi), record.sliced(offBits, cbBits));
            }
            start += size;
        }
    } catch (const picture::FormatError &) {
        // What was found before the damage is kept.
    }
    return best.file;
}

} // namespace quillary::readers::rtf

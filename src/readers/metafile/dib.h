#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRgb>

#include <optional>
#include <vector>

namespace quillary::readers::metafile {

// The header of a device-independent bitmap: [MS-WMF] BitmapCoreHeader
// (12 bytes) or BitmapInfoHeader (40) and its larger versions, as WMF and
// EMF bitmap records and RTF's \dibitmap hold it.
struct DibHeader
{
    quint32 headerSize = 0;
    qint32 width = 0; // a core header's unsigned 16 bits
    qint32 height = 0;
    quint16 bitCount = 0;
    quint32 compression = 0; // BI_RGB for a core header
    qsizetype masks = 0;     // bytes of bit-field masks after a 40-byte header
    qsizetype colours = 0;   // entries of the colour table
    qsizetype colourSize = 4;

    bool isCore() const { return headerSize == 12; }
    // The bytes before the bits: header, masks and colour table.
    qsizetype infoSize() const { return qsizetype(headerSize) + masks + colours * colourSize; }
    // BI_JPEG and BI_PNG: the bits are a whole JPEG or PNG stream.
    bool bitsAreStream() const { return !isCore() && (compression == 4 || compression == 5); }
};

// Reads the header at the start of `dib`; nullopt if it does not add up or
// its colour table runs past the end. `paletteIndices`: the colour table
// holds 16-bit palette indices (DIB_PAL_COLORS).
std::optional<DibHeader> readDibHeader(QByteArrayView dib, bool paletteIndices = false);

// The size of a DIB's info (readDibHeader's infoSize), or nullopt.
std::optional<qsizetype> dibInfoSize(QByteArrayView dib, bool paletteIndices = false);

// A BMP file of a DIB's info (header and colours) and bits. With
// `palette`, a colour table of 16-bit indices is replaced by those colours.
QByteArray bmpFileFromDib(QByteArrayView info, QByteArrayView bits, const std::vector<QRgb> *palette = nullptr);

} // namespace quillary::readers::metafile

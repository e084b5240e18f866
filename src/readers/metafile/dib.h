#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRgb>

#include <optional>
#include <vector>

namespace quillary::readers::metafile {

// The bytes before the bits of a DIB: its header ([MS-WMF] BitmapCoreHeader
// or BitmapInfoHeader and its larger versions), bit-field masks and colour
// table; nullopt if the header does not add up. `paletteIndices`: the
// colour table holds 16-bit palette indices (DIB_PAL_COLORS).
std::optional<qsizetype> dibInfoSize(QByteArrayView dib, bool paletteIndices = false);

// A BMP file of a DIB's info (header and colours) and bits. With
// `palette`, a colour table of 16-bit indices is replaced by those colours.
QByteArray bmpFileFromDib(QByteArrayView info, QByteArrayView bits, const std::vector<QRgb> *palette = nullptr);

} // namespace quillary::readers::metafile

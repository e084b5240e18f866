#pragma once

#include "readers/metafile/metafile.h"

#include <QByteArray>
#include <QString>

namespace quillary::readers::rtf {

// A BMP file made of a device-independent bitmap (BITMAPINFO and bits, as
// \dibitmap and the metafile bitmap records hold them); empty if the
// header does not add up.
QByteArray bmpFromDib(QByteArrayView dib);

// The largest bitmap a metafile draws, as a BMP file (or the JPEG or PNG
// stream a bitmap record carries); empty when there is none. Only bitmap
// records are looked at: [MS-WMF] META_STRETCHDIB, META_DIBSTRETCHBLT,
// META_DIBBITBLT, META_SETDIBTODEV; [MS-EMF] EMR_BITBLT, EMR_STRETCHBLT,
// EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE.
QByteArray largestWmfBitmap(QByteArrayView wmf);
QByteArray largestEmfBitmap(QByteArrayView emf);

// The text of a metafile's ANSI text record, in the code page of the
// font's charset (Windows-1252 where it names none); a symbol font's glyph
// numbers become the characters they show.
QString decodeMetafileText(QByteArrayView bytes, int charset, const QString &faceName);

// The family that shows a metafile font's text: a symbol font's glyph
// numbers are already characters (decodeMetafileText), which the font
// itself would show blank, so they get the document's default family.
QString metafileFontFamily(const QString &faceName, int charset);

// How RTF documents and the batch converter play metafiles.
quillary::readers::metafile::PlayOptions metafilePlayOptions();

} // namespace quillary::readers::rtf

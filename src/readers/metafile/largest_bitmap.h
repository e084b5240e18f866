#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quillary::readers::metafile {

// A BMP file made of a packed device-independent bitmap (header, colours
// and bits together, as RTF's \dibitmap and the WMF bitmap records hold
// it), or the JPEG or PNG stream it carries; empty if the header does not
// add up or gives no size.
QByteArray bmpFromPackedDib(QByteArrayView dib);

// The largest bitmap a metafile draws, as bmpFromPackedDib gives it; empty
// when there is none. For a metafile that cannot be drawn. Only bitmap
// records are looked at: [MS-WMF] META_STRETCHDIB, META_DIBSTRETCHBLT,
// META_DIBBITBLT, META_SETDIBTODEV; [MS-EMF] EMR_BITBLT, EMR_STRETCHBLT,
// EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE.
QByteArray largestWmfBitmap(QByteArrayView wmf);
QByteArray largestEmfBitmap(QByteArrayView emf);

} // namespace quillary::readers::metafile

#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QFont;
class QPainter;
class QTextLayout;

namespace quillary::painting {

// Limits found by drawing onto a QImage on this project's Qt 6.4 and
// FreeType 2.12 (offscreen platform), with the widest glyphs installed
// (U+FDFD, cuneiform signs, "W").
//
// Qt's raster engine has FreeType render a glyph into its glyph cache when
// the font's pixel size (its height, not its stretch) is below 64 on the
// device. FreeType's rasterizer gives up (Raster_Overflow) on a glyph whose
// rows cross too many outline edges, and Qt then copies from the bitmap it
// did not get: SIGSEGV. That happens to glyphs drawn much wider than tall:
// U+FDFD failed at 6 times (stretch 600 % at 50 pixels, the widest stretch
// an RTF file asks for), a 1200 x 1 pixel em failed with "W"; at 5 times
// every glyph passed, from 2 to 63 pixels high. Tall and narrow ems, and
// ems drawn at a slant, never failed.
constexpr double kMaxGlyphAspect = 4; // em width / em height on the device
// However flat, an em at most this wide never failed (100 pixels passed).
constexpr double kMaxFlatGlyphWidth = 32; // device pixels
// Qt's rasterizer clips coordinates beyond 2^23; an em larger than that on
// the device is not text anyone reads, and its outline overflows: left out.
constexpr double kMaxTextPixels = 1 << 23;

enum class TextRoute {
    Glyphs,   // QPainter draws it as it is
    Outlines, // drawn as filled outlines at its true size
    LeftOut,  // nothing useful can be drawn
};

// The bounding box, in device pixels, of `font`'s em square as the painter
// now draws it: its stretch, `xScale` more along the baseline, and the
// painter's whole transform (and the device's pixel ratio) applied.
QSizeF emOnDevice(const QPainter &painter, const QFont &font, double xScale = 1);

// How text in `font` (widened `xScale` times along its baseline by the
// caller's transform) is drawn on the painter as it now stands. A PDF
// painter takes glyphs of any shape (it writes them as text); only the
// left-out limit holds there.
TextRoute textRoute(const QPainter &painter, const QFont &font, double xScale = 1);

// Whether text at `point` (the painter's coordinates) is written as text on
// this page: true where `owner` is empty, else where the point lies in
// `owner` (device coordinates). Text that a page edge cuts is text on the
// page owning it and outlines on the others, so each word is in the PDF once.
bool ownsText(const QPainter &painter, const QRectF &owner, QPointF point);

// QPainter::drawText(position, text) in the painter's font and pen, by the
// route textRoute gives. False when the text is left out.
bool drawText(QPainter &painter, const QPointF &position, const QString &text);

// QPainter::drawText(rect, flags, text), likewise. The outline route
// places the lines as Qt does for the alignment, wrapping and line flags
// (Qt::TextWordWrap, Qt::TextSingleLine, Qt::TextDontClip) the project uses.
bool drawText(QPainter &painter, const QRectF &rect, int flags, const QString &text);

// QTextLayout::draw(painter, position), likewise: where any of the
// layout's fonts would not survive as glyphs, its glyph runs are filled as
// outlines in their formats' colours.
bool drawLayout(QPainter &painter, const QTextLayout &layout, const QPointF &position);

// Fills the outline of `text` in `font` with its baseline starting at
// `position`, at the size and stretch the font has on the painter and
// `xScale` times wider. Outlines are taken at a moderate size and scaled,
// so that no font engine is asked for a huge or tiny em.
void fillTextOutline(QPainter &painter, const QPointF &position, const QString &text, const QFont &font,
                     double xScale = 1);

} // namespace quillary::painting

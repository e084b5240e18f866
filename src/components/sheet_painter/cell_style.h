#pragma once

#include "model/cell_alignment.h"
#include "model/colour_value.h"
#include "model/sheet.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QtGlobal>

#include <span>

namespace quillary::components {

// How a cell's format looks on screen and paper, shared by the page painter
// and the view's delegate so that both agree. Where its text goes is the
// model's (model/cell_alignment.h), as the HTML writer needs it too.

inline QColor toQColor(model::Rgb rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// A font's size in points, within the range a spreadsheet allows.
double pointSizeOf(const model::Font &font);

// The font of a cell format at its point size; a painter scales it to its
// device. It underlines only for a single underline: the cell painter
// draws the others (double, and accounting under the cell's width).
QFont toQFont(const model::Font &font);

// The format ranges of a cell's rich-text runs for a text layout of its
// text: each run's font, colour (the number format's colour before the
// run's) and script; the stretch before the first run keeps the layout's
// own font.
QList<QTextLayout::FormatRange> runFormats(const model::Cell &cell, std::span<const model::TextRun> runs);

} // namespace quillary::components

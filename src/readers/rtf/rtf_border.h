#pragma once

#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_keyword.h"

#include <QColor>

namespace quillary::readers::rtf {

class ColorTable;

// One border of a paragraph (\brdrt ... \box), a cell (\clbrdrt ...) or a
// row (\trbrdrt ...), as the border style words after it give it. Both
// kinds read the words with applyBorderStyleWord and draw with borderEdge.
struct BorderSpec
{
    BorderStyle style = BorderStyle::Unset;
    int widthTwips = 0; // \brdrwN
    QColor color;       // \brdrcfN; invalid: automatic (black)
    int spaceTwips = 0; // \brspN: between the text and the border

    // What a side word (\brdrt, \clbrdrt ...) starts: a single line of
    // the default width, which the style words after it change.
    static BorderSpec started()
    {
        BorderSpec border;
        border.style = BorderStyle::Single;
        return border;
    }

    bool isSet() const { return style != BorderStyle::Unset; }
    bool isDrawn() const { return isSet() && style != BorderStyle::None; }
    bool operator==(const BorderSpec &) const = default;
};

// Applies a border style word (isBorderStyle) to `border`.
void applyBorderStyleWord(BorderSpec &border, RtfKeyword keyword, int param, const ColorTable &colors);

// The width of the line `border` draws, in twips (each stroke's for a
// double line); 0 for none.
int borderWidthTwips(const BorderSpec &border);
// How far `border` reaches out from the text, in twips: its line (both
// strokes and the gap of a double one) and its space.
int borderReachTwips(const BorderSpec &border);

// The line `border` draws, in pixels.
BorderEdge borderEdge(const BorderSpec &border);

} // namespace quillary::readers::rtf

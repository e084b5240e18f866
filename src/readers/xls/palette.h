#pragma once

#include "model/sheet.h"

#include <array>
#include <vector>

namespace quillary::readers::xls {

// Colours by palette index (icv): 0-7 fixed, 8-63 the workbook's palette
// (a Palette record replaces the default one), 64 the system's window text
// colour, 65 its window background; other values (0x7FFF in fonts) mean
// "automatic".
class Palette
{
public:
    static constexpr quint16 kWindowText = 64;
    static constexpr quint16 kWindowBackground = 65;

    Palette();

    // The Palette record's colours, for indices 8 onward.
    void setColours(const std::vector<model::Rgb> &colours);

    // The colour of `index`; `automatic` for the indices that have none.
    model::Rgb colour(quint16 index, model::Rgb automatic = 0x000000) const;
    static bool isAutomatic(quint16 index) { return index >= 64; }

private:
    std::array<model::Rgb, 64> m_colours;
};

// A colour lightened (tint > 0) or darkened (tint < 0) the way Excel applies
// a tint: the HSL lightness moves toward white or black by |tint|.
model::Rgb applyTint(model::Rgb colour, double tint);

// The squared distance of two colours in RGB space.
int colourDistance(model::Rgb a, model::Rgb b);

// How much of a cell fill pattern `pattern` (the XF's fls, 2-18; the same
// patterns as SpreadsheetML's patternType in that order) paints in the
// pattern colour; the rest shows the background colour.
double patternCoverage(int pattern);

// `fore` covering `share` of a cell and `back` the rest, mixed.
model::Rgb blend(model::Rgb fore, model::Rgb back, double share);

} // namespace quillary::readers::xls

#pragma once

#include "model/sheet.h"

namespace quillary::readers::xls {

// The height in twips that Excel gives a row of `font` (the default font,
// font 0) when the sheet has no DefaultRowHeight record: the font's line
// (its Windows ascent plus descent) in whole pixels at 96 DPI, plus two
// pixels. Arial 10 gives 17 pixels (255 twips), Calibri 11 gives 20 (300).
int defaultRowHeightTwips(const model::Font &font);

} // namespace quillary::readers::xls

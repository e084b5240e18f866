#pragma once

#include "numfmt/format_code.h"
#include "numfmt/format_output.h"

namespace quillary::numfmt {

// Shows `value` through a compiled number section; `showMinus`: the
// section shows the number's minus sign (compare NumberFormat's choice of
// section).
void renderNumber(Output &out, const Section &section, double value, bool showMinus);

} // namespace quillary::numfmt

#pragma once

#include "numfmt/format_output.h"

namespace quillary::numfmt {

// General: at most 11 characters (a minus sign not counted), as a cell of a
// default width shows a number. Whole numbers of up to 11 digits show as
// they are, larger ones in scientific with up to six significant digits
// ("1.23457E+11"); fractions are rounded to fit ("0.333333333",
// "123456.7891"). Below one the fixed form ("0.000012345") is kept while it
// shows as many significant digits as scientific would ("1.23457E-05" for
// 0.00001234567). Trailing zeros never show. A narrower cell shows fewer
// characters by the same rule (`width`).
//
// Puts `value` into `out` as General shows it in `width` characters.
void putGeneral(Output &out, double value, int width);

} // namespace quillary::numfmt

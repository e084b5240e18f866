#pragma once

#include "numfmt/format_code.h"
#include "numfmt/format_output.h"

namespace quillary::numfmt {

// Shows serial `value` (in the 1904 date system with `date1904`) through a
// compiled date section. Returns false when the value is no date the
// formats can show (negative, or past the year 9999).
bool renderDate(Output &out, const Section &section, double value, bool date1904);

} // namespace quillary::numfmt

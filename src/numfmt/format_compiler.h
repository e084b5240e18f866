#pragma once

#include "numfmt/format_code.h"

namespace quillary::numfmt {

// Give the tokens of a parsed section (readSections) their roles, and the
// section what its renderer needs to know: a date section, the text section
// (the fourth, or one with @), or a number section.
void compileDate(Section &section);
void compileText(Section &section);
void compileNumber(Section &section);

} // namespace quillary::numfmt

#pragma once

#include "numfmt/format_code.h"

#include <QStringView>

#include <vector>

namespace quillary::numfmt {

// Splits a code into sections of tokens. Returns false for a code whose
// structure cannot be read: an unclosed quote or bracket, or more than the
// four sections a code may have.
bool readSections(QStringView code, std::vector<Section> &sections);

// Adds a token read from `source` to the end of `section`.
void addToken(Section &section, Kind kind, QStringView source, char16_t ch = 0, char16_t ch2 = 0, int count = 0);

} // namespace quillary::numfmt

#pragma once

#include "readers/rtf/rtf_document.h"

#include <QString>

namespace quillary::components {

// A note naming the characters of the document's text (its sections'
// bodies, headers and footers, and its notes) that no installed font has a
// glyph for; empty when every character can be drawn.
QString undrawableCharacters(const readers::rtf::RtfDocument &rtf);

} // namespace quillary::components

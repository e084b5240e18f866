#pragma once

#include "readers/common/code_page.h"
#include "readers/common/font_charset.h"

#include <QString>

namespace quillary::readers::rtf {

// The code page for a document's \ansi, \mac, \pc or \pca and \ansicpgN:
// an unusable number (0, or one with no decoder) falls back to 1252.
int usableCodePage(int codePage);

// Decodes bytes of a code page as a font's text (readers::decodeFontText).
QString decodeCodePage(int codePage, QByteArrayView bytes);

} // namespace quillary::readers::rtf

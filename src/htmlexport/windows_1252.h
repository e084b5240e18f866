#pragma once

#include <QByteArray>
#include <QStringView>

namespace quillary::htmlexport {

// Appends `text` in the 8-bit code page windows-1252, one byte per
// character. A character the code page lacks becomes a numeric character
// reference ("&#1055;" for U+041F; a surrogate pair is one character, one
// reference), which is plain ASCII, so the bytes stay windows-1252 and every
// browser shows the character. What has no reference that shows it -- a
// C1 control the code page lacks, which HTML reads as a windows-1252 byte,
// and half a surrogate pair -- becomes "&#65533;", the replacement character.
void appendWindows1252(QByteArray &out, QStringView text);

} // namespace quillary::htmlexport

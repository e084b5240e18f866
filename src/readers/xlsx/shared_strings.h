#pragma once

#include "readers/xlsx/styles_part.h"

#include <vector>

// The shared-strings part: the texts of the cells of type "s", with the
// font runs of rich texts; and the same element shape (CT_Rst) as inline
// strings hold it.
namespace quillary::readers::xlsx {

// A run of a rich text: its font's properties (those given), from UTF-16
// position `start` up to the next run. A run without properties shows in
// the cell's font.
struct RunSpec
{
    int start = 0;
    std::optional<FontSpec> font;
};

struct RichString
{
    QString text;
    std::vector<RunSpec> runs; // empty for a plain text
};

// Reads the si or is element just started, to its end. Phonetic runs (rPh)
// are not part of the text.
RichString readRichString(XmlPart &part);

std::vector<RichString> readSharedStrings(const ZipArchive &archive, const QString &name);

} // namespace quillary::readers::xlsx

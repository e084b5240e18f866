#include "readers/xlsx/shared_strings.h"

#include <algorithm>

namespace quillary::readers::xlsx {

RichString readRichString(XmlPart &part)
{
    RichString result;
    bool anyRunFont = false;
    // Each child is read to its end: the next end is the element's own.
    while (part.next() && !part.isEnd()) {
        if (!part.isStart())
            continue;
        const QStringView name = part.local();
        if (name == u"t") {
            result.text += unescapeXstring(part.text());
        } else if (name == u"r") {
            RunSpec run;
            run.start = int(result.text.size());
            while (part.next() && !part.isEnd(u"r")) {
                if (part.isStart(u"rPr")) {
                    run.font = readFontSpec(part);
                    anyRunFont = true;
                } else if (part.isStart(u"t")) {
                    result.text += unescapeXstring(part.text());
                }
            }
            result.runs.push_back(std::move(run));
        } else {
            part.skipElement(); // rPh, phoneticPr
        }
    }
    if (!anyRunFont)
        result.runs.clear();
    return result;
}

std::vector<RichString> readSharedStrings(const ZipArchive &archive, const QString &name)
{
    std::vector<RichString> strings;
    if (name.isEmpty() || !archive.contains(name))
        return strings;
    XmlPart part(archive, name);
    while (part.next()) {
        if (part.isStart(u"si")) {
            strings.push_back(readRichString(part));
        } else if (part.isStart(u"sst")) {
            // A hint only: a count past what the part can hold reserves
            // address space, never memory that is used.
            strings.reserve(size_t(std::clamp<qint64>(part.integer(u"uniqueCount").value_or(0), 0, 1 << 20)));
        }
    }
    return strings;
}

} // namespace quillary::readers::xlsx

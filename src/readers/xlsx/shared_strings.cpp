#include "readers/xlsx/shared_strings.h"

namespace quillary::readers::xlsx {

RichString readRichString(XmlPart &part)
{
    RichString result;
    const QString element = part.local().toString();
    bool anyRunFont = false;
    while (part.next() && !part.isEnd(element)) {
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
        if (part.isStart(u"si"))
            strings.push_back(readRichString(part));
    }
    return strings;
}

} // namespace quillary::readers::xlsx

/*
 * Maps a document's code page to one that has a decoder, falling back to 1252, and decodes bytes
 * with it.
 */
#include "readers/rtf/rtf_code_page.h"

namespace quillary::readers::rtf {

int usableCodePage(int codePage)
{
    return isKnownCodePage(codePage) ? codePage : 1252;
}

QString decodeCodePage(int codePage, QByteArrayView bytes)
{
    return decodeFontText(usableCodePage(codePage), bytes);
}

} // namespace quillary::readers::rtf

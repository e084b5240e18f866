#pragma once

#include <QByteArrayView>
#include <QString>

namespace quillary::readers {

// Code pages by number, as workbooks (the CodePage record) and RTF
// documents (\ansicpgN, \fcharset) give them: Windows code pages, 10000 and
// up for the Macintosh ones, 1200 for UTF-16, and 32768/32769 for the Mac
// Roman and Windows ANSI of early workbooks. One table for every reader.
//
// Where a code page has a Windows superset, the superset decodes it: 932
// (and Mac Japanese) as windows-932, 936 (and Mac simplified Chinese) as
// windows-936, 950 as windows-950, 949 and Mac Korean as windows-949. Files
// written on Windows use the superset's extra characters (bytes 81 40 are
// U+4E02 in windows-936 and nothing in GB2312).

// The name of the text decoder for `codePage` ("windows-1252"), or nullptr
// when there is none.
const char *codePageDecoderName(int codePage);

// True when `codePage` has a decoder here.
bool isKnownCodePage(int codePage);

// Decodes bytes of a code page, each call on its own (no state is carried
// from one call to the next); bytes the code page cannot map become U+FFFD.
// An unknown code page decodes as Windows-1252.
QString decodeCodePage(int codePage, QByteArrayView bytes);

} // namespace quillary::readers

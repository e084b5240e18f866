#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace quillary::readers {

// Fonts' character sets, as RTF's \fcharset and a metafile font's lfCharSet
// give them (the same numbers), and the symbol fonts whose bytes are glyph
// numbers rather than text.

// The Windows code page behind a charset number, or 0 when the charset says
// "the document's code page" (ANSI, DEFAULT) or is unknown.
int codePageForCharset(int charset);

// The charset of a symbol font: its bytes are glyph numbers, not text.
constexpr int kSymbolCharset = 2;

// True for the double-byte code pages (932, 936, 949, 950, 1361, 10001).
bool isDbcsCodePage(int codePage);
// True when `byte` opens a two-byte character in a double-byte code page.
bool isDbcsLeadByte(int codePage, uchar byte);

// Decodes a run of a font's text in `codePage` (an unknown one as
// Windows-1252). Bytes the code page cannot map become U+FFFD. A lead byte
// of a double-byte code page without its trail byte (before a space, a line
// end, the end) reads as Windows-1252: Mac writers put "\'a9" for the
// copyright sign under a double-byte code page.
QString decodeFontText(int codePage, QByteArrayView bytes);

// Which table turns a symbol font's glyph numbers into characters.
enum class SymbolFont { None, Symbol, Wingdings, Other };
SymbolFont symbolFontForName(const QString &fontName, int charset);
// The character for glyph `code` (0x20-0xFF, or U+F020-U+F0FF as Word
// writes them with \u) of a symbol font; the code itself when unknown.
QChar symbolFontChar(SymbolFont font, char16_t code);

} // namespace quillary::readers

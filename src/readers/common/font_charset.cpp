#include "readers/common/font_charset.h"

#include "readers/common/code_page.h"

namespace quillary::readers {

namespace {

// \fcharset -> Windows code page (RTF 1.9.1, \fcharset table).
int charsetCodePage(int charset)
{
    switch (charset) {
    case 0:                // ANSI
    case 1:                // DEFAULT
    case 2:                // SYMBOL: handled apart
    case 3: return 0;      // invalid
    case 77: return 10000; // Mac Roman
    case 78: return 10001; // Mac Shift Jis
    case 79: return 10003; // Mac Hangul
    case 80: return 10008; // Mac GB2312
    case 81: return 10002; // Mac Big5
    case 83: return 10005; // Mac Hebrew
    case 84: return 10004; // Mac Arabic
    case 85: return 10006; // Mac Greek
    case 86: return 10081; // Mac Turkish
    case 87: return 10021; // Mac Thai
    case 88: return 10029; // Mac East Europe
    case 89: return 10007; // Mac Russian
    case 128: return 932;  // Shift JIS
    case 129: return 949;  // Hangul
    case 130: return 1361; // Johab
    case 134: return 936;  // GB2312
    case 136: return 950;  // Big5
    case 161: return 1253; // Greek
    case 162: return 1254; // Turkish
    case 163: return 1258; // Vietnamese
    case 177: return 1255; // Hebrew
    case 178: return 1256; // Arabic
    case 186: return 1257; // Baltic
    case 204: return 1251; // Russian
    case 222: return 874;  // Thai
    case 238: return 1250; // Eastern European
    case 254: return 437;  // PC 437
    case 255: return 850;  // OEM
    default: return 0;
    }
}

// Adobe's Symbol font encoding, 0x20-0xFF (0 where the font has no glyph).
constexpr char16_t kSymbolTable[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D,
    0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D,
    0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D,
    0x223C, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0,
    0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286,
    0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1,
    0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8,
    0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD,
    0};

// The Wingdings glyphs that documents use as list bullets and check marks.
char16_t wingdingsChar(char16_t code)
{
    switch (code) {
    case 0x6C: return 0x25CF; // black circle
    case 0x6E: return 0x25A0; // black square
    case 0x6F: return 0x25A1; // white square
    case 0x71: return 0x2751; // shadowed white square
    case 0x75: return 0x25C6; // black diamond
    case 0x76: return 0x2756; // diamond minus white X
    case 0x77: return 0x2B25; // black medium diamond
    case 0x9F: return 0x2022; // bullet
    case 0xA7: return 0x25AA; // black small square
    case 0xA8: return 0x25FB; // white medium square
    case 0xD8: return 0x27A2; // arrowhead
    case 0xE0: return 0x2192; // rightwards arrow
    case 0xE8: return 0x2794; // heavy arrow
    case 0xF0: return 0x21E8; // white arrow
    case 0xFB: return 0x2717; // ballot X
    case 0xFC: return 0x2713; // check mark
    case 0xFE: return 0x2611; // ballot box with check
    default: return 0;
    }
}

QString decodeRun(int codePage, QByteArrayView bytes)
{
    QString text = decodeCodePage(codePage, bytes);
    // ICU's converters give SUB (U+001A) for bytes without a character.
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

} // namespace

int codePageForCharset(int charset)
{
    return charsetCodePage(charset);
}

bool isDbcsCodePage(int codePage)
{
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 10001:
    case 10002:
    case 10003:
    case 10008: return true;
    default: return false;
    }
}

bool isDbcsLeadByte(int codePage, uchar byte)
{
    switch (codePage) {
    case 932:
    case 10001: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
    case 10002:
    case 10003:
    case 10008: return byte >= 0x81 && byte <= 0xFE;
    case 1361:
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    default: return false;
    }
}

QString decodeFontText(int codePage, QByteArrayView bytes)
{
    if (!isKnownCodePage(codePage))
        codePage = 1252;
    if (!isDbcsCodePage(codePage))
        return decodeRun(codePage, bytes);
    // A lead byte without a trail byte (before a space, a line end, the
    // end) is a single-byte character that a writer put under a DBCS code
    // page (Mac writers give "\'a9" for the copyright sign): read it as
    // Windows-1252 rather than as a broken pair.
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x80 || !isDbcsLeadByte(codePage, c))
            continue;
        if (i + 1 < bytes.size() && uchar(bytes[i + 1]) >= 0x40 && uchar(bytes[i + 1]) != 0x7F) {
            ++i;
            continue;
        }
        text += decodeRun(codePage, bytes.sliced(start, i - start)) + decodeRun(1252, bytes.sliced(i, 1));
        start = i + 1;
    }
    return text + decodeRun(codePage, bytes.sliced(start));
}

SymbolFont symbolFontForName(const QString &fontName, int charset)
{
    if (fontName.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
        return SymbolFont::Symbol;
    if (fontName.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive))
        return SymbolFont::Wingdings;
    return charset == kSymbolCharset ? SymbolFont::Other : SymbolFont::None;
}

QChar symbolFontChar(SymbolFont font, char16_t code)
{
    // Word writes a symbol font's glyph n as \u(0xF000 + n).
    const char16_t glyph = (code >= 0xF020 && code <= 0xF0FF) ? char16_t(code - 0xF000) : code;
    if (glyph < 0x20 || glyph > 0xFF)
        return QChar(code);
    switch (font) {
    case SymbolFont::None: return QChar(code);
    case SymbolFont::Symbol: {
        const char16_t mapped = kSymbolTable[glyph - 0x20];
        return QChar(mapped ? mapped : glyph);
    }
    case SymbolFont::Wingdings: {
        const char16_t mapped = wingdingsChar(glyph);
        return QChar(mapped ? mapped : char16_t(0x2022));
    }
    case SymbolFont::Other: {
        // Other symbol fonts (OpenSymbol, Marlett...) mostly follow Windows-1252
        // in their low half; C1 control codes would show nothing.
        const QString text = decodeFontText(1252, QByteArray(1, char(glyph)));
        return text.size() == 1 ? text.front() : QChar(glyph);
    }
    }
    return QChar(code);
}

} // namespace quillary::readers

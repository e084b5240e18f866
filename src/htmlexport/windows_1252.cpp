#include "htmlexport/windows_1252.h"

namespace quillary::htmlexport {

namespace {

// The code page's bytes 0x80 to 0x9F, which differ from Latin-1 there. The
// five positions the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) hold the C1 control of the same number, as the Windows converter
// round-trips them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The code page's byte for `unit`, or 0 where it has none.
char encodeOne(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == unit)
            return static_cast<char>(0x80 + i);
    }
    return 0;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;
// "&#1114111;", the longest reference.
constexpr qsizetype kMaxReferenceSize = 10;

char *writeReference(char *out, char32_t codePoint)
{
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + codePoint % 10);
        codePoint /= 10;
    } while (codePoint > 0);
    *out++ = '&';
    *out++ = '#';
    while (count > 0)
        *out++ = digits[--count];
    *out++ = ';';
    return out;
}

} // namespace

void appendWindows1252(QByteArray &out, QStringView text)
{
    // One byte per UTF-16 unit unless references are needed: make room
    // once, then fill it, growing only for a reference.
    const qsizetype start = out.size();
    const qsizetype size = text.size();
    out.resize(start + size);
    char *next = out.data() + start;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            *next++ = static_cast<char>(unit);
            continue;
        }
        if (const char byte = encodeOne(unit)) {
            *next++ = byte;
            continue;
        }
        char32_t codePoint = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode()))
            codePoint = QChar::surrogateToUcs4(unit, text[++i].unicode());
        else if (QChar::isSurrogate(unit) || (unit >= 0x80 && unit <= 0x9F))
            codePoint = kReplacementCharacter;
        const qsizetype used = next - out.data();
        const qsizetype needed = used + kMaxReferenceSize + (size - i - 1);
        if (needed > out.size()) {
            out.resize(needed + (size - i - 1) + kMaxReferenceSize);
            next = out.data() + used;
        }
        next = writeReference(next, codePoint);
    }
    out.resize(next - out.data());
}

} // namespace quillary::htmlexport

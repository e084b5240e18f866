/*
 * Decodes metafile text to a QString, mapping each byte through a symbol-font table when the face
 * name and charset select a symbol font, or else decoding by the charset's code page.
 */
#include "readers/common/font_charset.h"
#include "readers/metafile/metafile.h"

namespace quillary::readers::metafile {

QString decodeMetafileText(QByteArrayView bytes, int charset, const QString &faceName)
{
    const SymbolFont symbol = symbolFontForName(faceName, charset);
    if (symbol != SymbolFont::None) {
        QString text;
        text.reserve(bytes.size());
        for (char byte : bytes)
            text.append(symbolFontChar(symbol, char16_t(uchar(byte))));
        return text;
    }
    return decodeFontText(codePageForCharset(charset), bytes);
}

QString metafileFontFamily(const QString &faceName, int charset)
{
    // The same symbol-font test as in decodeMetafileText decides this, so text mapped through the
    // symbol table is drawn in a fixed family.
    if (symbolFontForName(faceName, charset) != SymbolFont::None)
        return QStringLiteral("Times New Roman");
    return faceName;
}

} // namespace quillary::readers::metafile

#pragma once

#include <QByteArray>
#include <QList>

#include <cctype>

namespace quillary::test {

// The metafiles of an RTF file's \pict groups (\wmetafile, \emfblip), hex
// decoded: enough to reach the metafiles of the shared corpus without the
// RTF reader. Nested groups inside the picture are passed over.
inline QList<QByteArray> metafilesOfRtf(const QByteArray &rtf)
{
    QList<QByteArray> found;
    for (qsizetype at = rtf.indexOf('\\'); at >= 0; at = rtf.indexOf('\\', at + 1)) {
        const QByteArrayView rest = QByteArrayView(rtf).sliced(at + 1);
        if (!rest.startsWith("wmetafile") && !rest.startsWith("emfblip"))
            continue;
        qsizetype i = at + 1;
        while (i < rtf.size() && std::isalnum(uchar(rtf[i])))
            ++i;
        int depth = 0;
        QByteArray hex;
        while (i < rtf.size()) {
            const char c = rtf[i];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (depth-- == 0)
                    break;
            } else if (c == '\\' && depth == 0) {
                ++i;
                while (i < rtf.size() && (std::isalnum(uchar(rtf[i])) || rtf[i] == '-'))
                    ++i;
                continue;
            } else if (depth == 0 && std::isxdigit(uchar(c))) {
                hex += c;
            }
            ++i;
        }
        found.append(QByteArray::fromHex(hex));
        at = i - 1;
    }
    return found;
}

} // namespace quillary::test

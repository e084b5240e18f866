#pragma once

#include <QByteArrayView>
#include <QString>

namespace quillary::readers::xls {

// The code page of a workbook's 8-bit strings (BIFF5 text; BIFF8 keeps text
// in UTF-16 and its compressed strings are Latin-1). Numbers are the
// CodePage record's: Windows code pages, 10000 and up for the Macintosh ones,
// 1200 for UTF-16 and 32768/32769 for the Mac Roman and Windows ANSI of
// early files. The table is every reader's (readers/common/code_page.h).
class CodePage
{
public:
    // Windows-1252 until a CodePage record says otherwise.
    CodePage() : CodePage(1252) {}
    explicit CodePage(int number);

    int number() const { return m_number; }
    // False for a number with no decoder: text then decodes as Windows-1252.
    bool isKnown() const { return m_known; }

    QString decode(QByteArrayView bytes) const;

private:
    int m_number;
    bool m_known;
};

} // namespace quillary::readers::xls

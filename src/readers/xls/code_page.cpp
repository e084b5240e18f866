#include "readers/xls/code_page.h"

#include "readers/common/code_page.h"

namespace quillary::readers::xls {

CodePage::CodePage(int number) : m_number(number), m_known(isKnownCodePage(number)) {}

QString CodePage::decode(QByteArrayView bytes) const
{
    return decodeCodePage(m_known ? m_number : 1252, bytes);
}

} // namespace quillary::readers::xls

#pragma once

#include "readers/rtf/rtf_group_state.h"

#include <QString>

namespace quillary::readers::rtf {

// \info: of the document's information only \title is read.
class Info
{
public:
    void titleText(const QString &text)
    {
        if (m_title.size() < kMaxTitleLength)
            m_title += text.left(kMaxTitleLength - m_title.size());
    }
    QString title() const { return m_title.simplified(); }

private:
    QString m_title;
};

} // namespace quillary::readers::rtf

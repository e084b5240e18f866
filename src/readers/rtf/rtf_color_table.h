#pragma once

#include "readers/rtf/rtf_keyword.h"

#include <QColor>
#include <QString>

#include <vector>

namespace quillary::readers::rtf {

// \colortbl: \red, \green and \blue, each entry ended by ';'. An entry
// without them is the automatic colour.
class ColorTable
{
public:
    void begin() { m_red = m_green = m_blue = -1; }
    void word(RtfKeyword keyword, int param);
    void text(const QString &text);

    // Entry `index`; invalid for 0 (automatic), automatic entries and
    // indexes past the table.
    QColor color(int index) const;

private:
    std::vector<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
};

} // namespace quillary::readers::rtf

/*
 * Builds the colour table one entry at a time. word stores each component, and each ';' that text
 * reads closes an entry from the components gathered since the last one.
 */
#include "readers/rtf/rtf_color_table.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

void ColorTable::word(RtfKeyword keyword, int param)
{
    if (keyword == K::Red)
        m_red = std::clamp(param, 0, 255);
    else if (keyword == K::Green)
        m_green = std::clamp(param, 0, 255);
    else if (keyword == K::Blue)
        m_blue = std::clamp(param, 0, 255);
}

void ColorTable::text(const QString &text)
{
    for (const QChar c : text) {
        if (c != u';' || m_colors.size() >= size_t(kMaxTableEntries))
            continue;
        // If no component was given since the last ';', the entry is automatic. Otherwise a
        // missing component counts as 0, so "\red255;" alone gives (255, 0, 0).
        m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                               ? QColor()
                               : QColor(std::max(0, m_red), std::max(0, m_green), std::max(0, m_blue)));
        m_red = m_green = m_blue = -1;
    }
}

QColor ColorTable::color(int index) const
{
    // Index 0 is refused even when the table has an entry there, so it always reads as automatic.
    if (index <= 0 || index >= int(m_colors.size()))
        return {};
    return m_colors[size_t(index)];
}

} // namespace quillary::readers::rtf

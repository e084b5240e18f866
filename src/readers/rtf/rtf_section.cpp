#include "readers/rtf/rtf_section.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

bool SectionSetup::word(RtfKeyword keyword, int param)
{
    const bool first = m_sectionIndex == 0;
    switch (keyword) {
    case K::DefTab: m_setup.defaultTab = std::clamp(param, 20, kMaxTwips); return true;
    case K::PaperW: m_setup.paperWidth = param; return true;
    case K::PaperH: m_setup.paperHeight = param; return true;
    case K::MargL: m_setup.marginLeft = param; return true;
    case K::MargR: m_setup.marginRight = param; return true;
    case K::MargT: m_setup.marginTop = param; return true;
    case K::MargB: m_setup.marginBottom = param; return true;
    case K::Landscape: m_setup.landscape = true; return true;
    case K::FacingP: m_setup.facingPages = true; return true;
    case K::WidowCtrl: m_setup.widowControl = true; return true;
    case K::PgWSxn:
        if (first)
            m_sectionSetup.paperWidth = param;
        return true;
    case K::PgHSxn:
        if (first)
            m_sectionSetup.paperHeight = param;
        return true;
    case K::MargLSxn:
        if (first)
            m_sectionSetup.marginLeft = param;
        return true;
    case K::MargRSxn:
        if (first)
            m_sectionSetup.marginRight = param;
        return true;
    case K::MargTSxn:
        if (first)
            m_sectionSetup.marginTop = param;
        return true;
    case K::MargBSxn:
        if (first)
            m_sectionSetup.marginBottom = param;
        return true;
    case K::LndscpSxn:
        if (first)
            m_sectionSetup.landscape = true;
        return true;
    case K::TitlePg:
        if (first)
            m_setup.titlePage = true;
        return true;
    case K::HeaderY:
        if (first)
            m_setup.headerY = std::clamp(param, 0, kMaxTwips);
        return true;
    case K::FooterY:
        if (first)
            m_setup.footerY = std::clamp(param, 0, kMaxTwips);
        return true;
    case K::PgnStarts:
        if (first)
            m_setup.firstPageNumber = std::clamp(param, 0, 1000000);
        return true;
    case K::Sectd: return true;
    default: return false;
    }
}

RtfPageSetup SectionSetup::pageSetup() const
{
    RtfPageSetup setup = m_setup;
    auto firstSection = [](std::optional<int> &value, const std::optional<int> &section) {
        if (section)
            value = section;
    };
    firstSection(setup.paperWidth, m_sectionSetup.paperWidth);
    firstSection(setup.paperHeight, m_sectionSetup.paperHeight);
    firstSection(setup.marginLeft, m_sectionSetup.marginLeft);
    firstSection(setup.marginRight, m_sectionSetup.marginRight);
    firstSection(setup.marginTop, m_sectionSetup.marginTop);
    firstSection(setup.marginBottom, m_sectionSetup.marginBottom);
    setup.landscape = m_setup.landscape || m_sectionSetup.landscape;
    return setup;
}

} // namespace quillary::readers::rtf

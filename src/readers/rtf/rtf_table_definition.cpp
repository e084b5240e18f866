#include "readers/rtf/rtf_table_definition.h"

#include "readers/rtf/rtf_color_table.h"
#include "readers/rtf/rtf_group_state.h"
#include "readers/rtf/rtf_story_builder.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

bool TableDefinition::word(RtfKeyword keyword, int param, RowDef &row, const ColorTable &colors)
{
    switch (keyword) {
    case K::Trowd:
        row = RowDef{};
        m_cell = CellDef{};
        m_target = Target::None;
        return true;
    case K::TrLeft: row.left = clampTwips(param); return true;
    case K::TrGaph: row.gap = std::clamp(param, 0, kMaxTwips); return true;
    case K::TrPaddT:
    case K::TrPaddL:
    case K::TrPaddB:
    case K::TrPaddR: {
        const Side side = keyword == K::TrPaddT   ? Side::Top
                          : keyword == K::TrPaddL ? Side::Left
                          : keyword == K::TrPaddB ? Side::Bottom
                                                  : Side::Right;
        row.padding[size_t(side)] = std::clamp(param, 0, kMaxTwips);
        return true;
    }
    case K::TrPaddFT:
    case K::TrPaddFL:
    case K::TrPaddFB:
    case K::TrPaddFR: {
        // The unit: 3 is twips; 0 means the value is not used.
        const Side side = keyword == K::TrPaddFT   ? Side::Top
                          : keyword == K::TrPaddFL ? Side::Left
                          : keyword == K::TrPaddFB ? Side::Bottom
                                                   : Side::Right;
        row.paddingSet[size_t(side)] = param == 3;
        return true;
    }
    case K::TrQl: row.alignment = 0; return true;
    case K::TrQc: row.alignment = 1; return true;
    case K::TrQr: row.alignment = 2; return true;
    case K::TrHdr: row.header = true; return true;
    case K::TrKeep: row.keep = true; return true;
    case K::Cellx:
        if (row.cells.size() < size_t(StoryBuilder::kMaxCellsPerRow)) {
            m_cell.right = clampTwips(param);
            row.cells.push_back(m_cell);
        }
        m_cell = CellDef{};
        m_target = Target::None;
        return true;
    case K::ClMgf: m_cell.mergeFirst = true; return true;
    case K::ClMrg: m_cell.merged = true; return true;
    case K::ClVmgf: m_cell.vMergeFirst = true; return true;
    case K::ClVmrg: m_cell.vMerged = true; return true;
    case K::ClCbPat: m_cell.background = colors.color(param); return true;
    case K::ClCfPat: m_cell.foreground = colors.color(param); return true;
    case K::ClShdng: m_cell.shading = std::clamp(param, 0, 10000); return true;
    // Word writes a cell's left padding as \clpadt and its top padding as
    // \clpadl, and reads them so; right and bottom are as named.
    case K::ClPadT: m_cell.padding[size_t(Side::Left)] = std::clamp(param, 0, kMaxTwips); return true;
    case K::ClPadL: m_cell.padding[size_t(Side::Top)] = std::clamp(param, 0, kMaxTwips); return true;
    case K::ClPadR: m_cell.padding[size_t(Side::Right)] = std::clamp(param, 0, kMaxTwips); return true;
    case K::ClPadB: m_cell.padding[size_t(Side::Bottom)] = std::clamp(param, 0, kMaxTwips); return true;
    case K::ClPadFT: m_cell.paddingSet[size_t(Side::Left)] = param == 3; return true;
    case K::ClPadFL: m_cell.paddingSet[size_t(Side::Top)] = param == 3; return true;
    case K::ClPadFR: m_cell.paddingSet[size_t(Side::Right)] = param == 3; return true;
    case K::ClPadFB: m_cell.paddingSet[size_t(Side::Bottom)] = param == 3; return true;
    case K::ClVertAlT: m_cell.verticalAlignment = Qt::AlignTop; return true;
    case K::ClVertAlC: m_cell.verticalAlignment = Qt::AlignVCenter; return true;
    case K::ClVertAlB: m_cell.verticalAlignment = Qt::AlignBottom; return true;
    case K::ClBrdrT:
    case K::ClBrdrL:
    case K::ClBrdrB:
    case K::ClBrdrR:
        m_target = Target::Cell;
        m_side = Side(int(keyword) - int(K::ClBrdrT));
        m_cell.borders[size_t(m_side)] = BorderSpec::started();
        return true;
    case K::TrBrdrT:
    case K::TrBrdrL:
    case K::TrBrdrB:
    case K::TrBrdrR:
    case K::TrBrdrH:
    case K::TrBrdrV:
        m_target = Target::Row;
        m_rowBorder = int(keyword) - int(K::TrBrdrT);
        row.borders[size_t(m_rowBorder)] = BorderSpec::started();
        return true;
    default: break;
    }
    BorderSpec *border = m_target == Target::Cell  ? &m_cell.borders[size_t(m_side)]
                         : m_target == Target::Row ? &row.borders[size_t(m_rowBorder)]
                                                   : nullptr;
    if (!border || !isBorderStyle(keyword))
        return false;
    applyBorderStyleWord(*border, keyword, param, colors);
    return true;
}

bool TableDefinition::takesBorderWord(RtfKeyword keyword)
{
    if (isBorderSide(keyword))
        m_target = Target::None;
    return isBorderStyle(keyword) && m_target != Target::None;
}

} // namespace quillary::readers::rtf

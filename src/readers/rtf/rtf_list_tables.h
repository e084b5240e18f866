#pragma once

#include "readers/rtf/rtf_group_state.h"

#include <QHash>

#include <array>
#include <optional>
#include <vector>

namespace quillary::readers::rtf {

class FontTable;

// \listtable and \listoverridetable, and the list numbers made from them
// for paragraphs that bring none of their own (\listtext, \pntext).
class ListTables
{
public:
    void beginList();
    void endList();
    void beginLevel();
    void endLevel();
    void beginOverride();
    void endOverride();
    void beginLfoLevel() {}
    void endLfoLevel() { ++m_lfoIndex; }
    void word(RtfKeyword keyword, int param);

    // \leveltext inside a level: raw bytes (text, \'hh, \{ ...) count as
    // number placeholders below 9; \u characters are text.
    bool inLevel() const { return m_inLevel; }
    void beginLevelText() { m_level.text.clear(); }
    void levelTextUnit(char16_t value, bool raw);
    void levelTextFont(int font) { m_level.font = font; }

    // The number and what follows it (tab, space or nothing) for the next
    // paragraph of list `ls` at level `ilvl`; counts the paragraph.
    QString nextPrefix(int ls, int ilvl, const FontTable &fonts, int documentCodePage);

private:
    struct LevelTextUnit
    {
        char16_t value;
        bool raw; // from text or \'hh (a byte) rather than \u
    };

    struct ListLevelDef
    {
        int nfc = 0;
        int startAt = 1;
        int follow = 0;
        int font = -1;
        std::vector<LevelTextUnit> text;
    };

    struct ListDef
    {
        std::array<ListLevelDef, 9> levels;
    };

    struct ListOverrideDef
    {
        int listId = 0;
        std::array<std::optional<ListLevelDef>, 9> levels;
        std::array<std::optional<int>, 9> startAt;
    };

    struct ListCounters
    {
        std::array<int, 9> value{};
        std::array<bool, 9> started{};
    };

    static QString levelText(const ListLevelDef &level, const std::array<int, 9> &counters, int levelIndex,
                             const std::array<const ListLevelDef *, 9> &levels, const FontTable &fonts,
                             int documentCodePage);

    QHash<int, ListDef> m_lists;
    QHash<int, ListOverrideDef> m_overrides;
    QHash<int, ListCounters> m_counters;
    ListDef m_list;
    int m_listId = 0;
    ListLevelDef m_level;
    int m_levelIndex = 0;
    bool m_inLevel = false;
    ListOverrideDef m_override;
    int m_overrideLs = 0;
    int m_lfoIndex = 0;
    bool m_inOverride = false;
};

} // namespace quillary::readers::rtf

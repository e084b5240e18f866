/*
 * Builds the list definitions and overrides of an RTF document from parser callbacks, and makes
 * the number prefix for each list paragraph. The parser calls beginList, then beginLevel/endLevel
 * once per level, then endList; overrides go through beginOverride, endLfoLevel per override
 * level, and endOverride, with word() and the level-text calls feeding whichever level or override
 * is open. The finished lists are keyed by list id and the overrides by their ls number.
 * nextPrefix resolves each level from the override, then from its list, then from a default. It
 * advances counters that are shared by every override of the same list, and levelText turns the
 * level's text into the prefix string.
 */
#include "readers/rtf/rtf_list_tables.h"

#include "readers/rtf/rtf_code_page.h"
#include "readers/rtf/rtf_font_table.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

namespace {

// Upper bound on stored level-text units, the length unit included; levelTextUnit drops any unit
// past it.
constexpr size_t kMaxLevelText = 64;

// Roman numerals for list numbers (levelnfc 1 and 2).
QString roman(int value)
{
    // Values outside 1..3999 are written as decimal digits.
    if (value <= 0 || value >= 4000)
        return QString::number(value);
    static const std::pair<int, const char *> kParts[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                          {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                          {5, "V"},    {4, "IV"},   {1, "I"}};
    QString text;
    // Greedy subtraction, largest part first: 1994 takes M (994 left), CM (94), XC (4), IV, giving
    // MCMXCIV.
    for (const auto &[amount, letters] : kParts) {
        while (value >= amount) {
            text += QLatin1String(letters);
            value -= amount;
        }
    }
    return text;
}

// A, B, ... Z, AA, BB, ... as word processors letter their lists.
QString letters(int value)
{
    if (value <= 0)
        return QString::number(value);
    // The letter cycles every 26 and repeats once more per cycle: 28 gives index 27 % 26 = 1, so
    // 'B', written 27 / 26 + 1 = 2 times, giving "BB".
    const QChar letter(char16_t(u'A' + (value - 1) % 26));
    return QString((value - 1) / 26 + 1, letter);
}

QString formatListNumber(int value, int nfc)
{
    // Codes 1 and 2 give upper and lower Roman numerals, and 3 and 4 give upper and lower letters.
    // Code 22 pads values below 10 with a zero (7 gives "07"), 23 and 255 give no number text, and
    // any other code gives plain decimal.
    switch (nfc) {
    case 1: return roman(value);
    case 2: return roman(value).toLower();
    case 3: return letters(value);
    case 4: return letters(value).toLower();
    case 22: return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
    case 23:
    case 255: return {};
    default: return QString::number(value);
    }
}

} // namespace

void ListTables::beginList()
{
    m_list = ListDef{};
    m_listId = 0;
    m_levelIndex = 0;
}

// Lists past kMaxTableEntries are dropped, and a repeated list id replaces the earlier list.
void ListTables::endList()
{
    if (m_lists.size() < kMaxTableEntries)
        m_lists.insert(m_listId, m_list);
}

void ListTables::beginLevel()
{
    m_level = ListLevelDef{};
    m_inLevel = true;
}

// Inside an override the level goes to the slot chosen by m_lfoIndex, which endLfoLevel advances.
// Inside a list it goes to the next slot in order. A tenth or later level is ignored.
void ListTables::endLevel()
{
    m_inLevel = false;
    if (m_inOverride) {
        if (m_lfoIndex >= 0 && m_lfoIndex < 9)
            m_override.levels[size_t(m_lfoIndex)] = m_level;
    } else if (m_levelIndex < 9) {
        m_list.levels[size_t(m_levelIndex)] = m_level;
        ++m_levelIndex;
    }
}

void ListTables::beginOverride()
{
    m_override = ListOverrideDef{};
    m_overrideLs = 0;
    m_lfoIndex = 0;
    m_inOverride = true;
}

void ListTables::endOverride()
{
    m_inOverride = false;
    if (m_overrides.size() < kMaxTableEntries)
        m_overrides.insert(m_overrideLs, m_override);
}

void ListTables::levelTextUnit(char16_t value, bool raw)
{
    if (m_level.text.size() < kMaxLevelText)
        m_level.text.push_back({value, raw});
}

// Keywords arriving while neither a level nor an override is open are kept only for \listid. A
// \levelstartat inside an override but outside its level sets that override slot's own start.
void ListTables::word(RtfKeyword keyword, int param)
{
    switch (keyword) {
    case K::LevelNfc:
    case K::LevelNfcN:
        if (m_inLevel)
            m_level.nfc = param;
        break;
    case K::LevelStartAt:
        if (m_inLevel)
            m_level.startAt = std::clamp(param, -1000000, 1000000);
        else if (m_inOverride && m_lfoIndex >= 0 && m_lfoIndex < 9)
            m_override.startAt[size_t(m_lfoIndex)] = std::clamp(param, -1000000, 1000000);
        break;
    case K::LevelFollow:
        if (m_inLevel)
            m_level.follow = param;
        break;
    case K::F:
        if (m_inLevel)
            m_level.font = param;
        break;
    case K::ListId:
        if (m_inOverride)
            m_override.listId = param;
        else
            m_listId = param;
        break;
    case K::Ls:
        if (m_inOverride)
            m_overrideLs = param;
        break;
    default: break;
    }
}

// An ls with no override gives an empty prefix and counts nothing. Counters are kept per list id,
// so two overrides of one list number together. For levels 0, 1, 1, 0, 1 with starts of 1, the
// numbers are 1, 1, 2, 2, 1: the second level-0 paragraph clears level 1, which then restarts.
QString ListTables::nextPrefix(int ls, int ilvl, const FontTable &fonts, int documentCodePage)
{
    const auto override = m_overrides.constFind(ls);
    if (override == m_overrides.constEnd())
        return {};
    const auto list = m_lists.constFind(override->listId);
    std::array<const ListLevelDef *, 9> levels{};
    static const ListLevelDef kDefaultLevel;
    for (size_t i = 0; i < 9; ++i) {
        if (override->levels[i])
            levels[i] = &*override->levels[i];
        else if (list != m_lists.constEnd())
            levels[i] = &list->levels[i];
        else
            levels[i] = &kDefaultLevel;
    }
    // Out-of-range levels are counted as level 0 or level 8.
    const int level = std::clamp(ilvl, 0, 8);
    ListCounters &counters = m_counters[override->listId];
    if (counters.started[size_t(level)]) {
        ++counters.value[size_t(level)];
    } else {
        // An override's start value takes precedence over the level's own startAt, and it only
        // applies the first time the level is counted.
        const std::optional<int> start = override->startAt[size_t(level)];
        counters.value[size_t(level)] = start ? *start : levels[size_t(level)]->startAt;
        counters.started[size_t(level)] = true;
    }
    for (int deeper = level + 1; deeper < 9; ++deeper)
        counters.started[size_t(deeper)] = false;
    return levelText(*levels[size_t(level)], counters.value, level, levels, fonts, documentCodePage);
}

// The number text of a list level: \leveltext is a length, then characters
// where the values 0-8 stand for the numbers of those levels.
QString ListTables::levelText(const ListLevelDef &level, const std::array<int, 9> &counters, int levelIndex,
                              const std::array<const ListLevelDef *, 9> &levels, const FontTable &fonts,
                              int documentCodePage)
{
    QString text;
    // The level's font chooses a symbol-font mapping and a code page, and the document code page
    // is used when the font has none.
    const FontDef *font = level.font >= 0 ? fonts.font(level.font) : nullptr;
    const SymbolFont symbol = font ? symbolFontForName(font->name, font->charset) : SymbolFont::None;
    const int codePage = font && font->codePage ? font->codePage : documentCodePage;
    // With no level text, code 23 gives a bullet and any other code gives the number plus a
    // period: nfc 0 with counter 3 gives "3.".
    if (level.text.empty()) {
        text =
            level.nfc == 23 ? QString(QChar(0x2022)) : formatListNumber(counters[size_t(levelIndex)], level.nfc) + u'.';
    } else {
        // The first unit holds the length, capped at the number of units stored: units [2, raw 0,
        // '.'] with a level-0 counter of 4 give "4.".
        const size_t length = std::min<size_t>(level.text.front().value, level.text.size() - 1);
        for (size_t i = 1; i <= length; ++i) {
            const LevelTextUnit unit = level.text[i];
            // A raw value below 9 is a placeholder for that level's counter, formatted with that
            // level's own code.
            if (unit.raw && unit.value < 9) {
                const size_t other = unit.value;
                text += formatListNumber(counters[other], levels[other]->nfc);
            } else if (unit.raw && unit.value >= 0x80) {
                if (symbol != SymbolFont::None)
                    text += symbolFontChar(symbol, unit.value);
                else
                    text += decodeCodePage(codePage, QByteArray(1, char(unit.value)));
            } else if (symbol != SymbolFont::None) {
                text += symbolFontChar(symbol, unit.value);
            } else {
                text += QChar(unit.value);
            }
        }
    }
    // When the text is empty, the follow character is left out too.
    if (text.isEmpty())
        return {};
    // Follow code 1 appends a space, 2 appends nothing, and any other value appends a tab.
    switch (level.follow) {
    case 1: return text + u' ';
    case 2: return text;
    default: return text + u'\t';
    }
}

} // namespace quillary::readers::rtf

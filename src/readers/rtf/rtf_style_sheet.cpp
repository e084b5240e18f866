#include "readers/rtf/rtf_style_sheet.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

void StyleSheet::beginEntry()
{
    m_entry = StyleDef{};
    m_number = 0;
    m_isParagraph = true;
}

void StyleSheet::word(RtfKeyword keyword, int param, bool hasParam)
{
    switch (keyword) {
    case K::S:
        m_number = param;
        m_isParagraph = true;
        return;
    case K::Cs:
    case K::Ds:
    case K::Ts:
        m_number = param;
        m_isParagraph = false;
        return;
    case K::SBasedOn: m_entry.basedOn = param; return;
    default:
        if (isFormattingKeyword(keyword) && keyword != K::Plain && m_entry.words.size() < size_t(kMaxStyleWords))
            m_entry.words.push_back({keyword, param, hasParam});
        return;
    }
}

void StyleSheet::endEntry()
{
    if (m_isParagraph && m_styles.size() < kMaxTableEntries)
        m_styles.insert(m_number, std::move(m_entry));
    m_entry = StyleDef{};
}

void StyleSheet::beginDefaults(RtfKeyword keyword)
{
    m_defaults = keyword == K::DefChp ? &m_defChp : &m_defPap;
    m_defaults->clear();
}

void StyleSheet::defaultsWord(RtfKeyword keyword, int param, bool hasParam)
{
    if (m_defaults && isFormattingKeyword(keyword) && keyword != K::Plain
        && m_defaults->size() < size_t(kMaxStyleWords))
        m_defaults->push_back({keyword, param, hasParam});
}

const std::vector<StoredWord> &StyleSheet::endDefaults()
{
    const std::vector<StoredWord> &words = m_defaults == &m_defChp ? m_defChp : m_defPap;
    m_defaults = nullptr;
    return words;
}

void StyleSheet::applyStyle(int number, const std::function<void(const StoredWord &)> &apply, int depth) const
{
    const auto found = m_styles.constFind(number);
    if (found == m_styles.constEnd() || depth >= kMaxStyleChain)
        return;
    if (found->basedOn >= 0 && found->basedOn != number)
        applyStyle(found->basedOn, apply, depth + 1);
    for (const StoredWord &word : found->words)
        apply(word);
}

} // namespace quillary::readers::rtf

/*
 * Builds the font table from the words and text of \fonttbl entries and answers lookups on it. A
 * \fN word opens or restarts entry N and makes it current. Later words and text fill that entry
 * until endEntry clears it. font falls back to the default font. symbolFont checks the found
 * font's name and charset for a symbol font.
 */
#include "readers/rtf/rtf_font_table.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

QString baseFontName(const QString &name)
{
    static const char *const kSuffixes[] = {" CYR",    " CE",       " Greek",    " Tur",
                                            " Baltic", " (Hebrew)", " (Arabic)", " (Vietnamese)"};
    for (const char *suffix : kSuffixes) {
        const QLatin1String ending(suffix);
        // The name must be longer than the suffix, so a name that is only " CE" stays as it is.
        // Case is ignored, so "Arial ce" gives "Arial".
        if (name.size() > ending.size() && name.endsWith(ending, Qt::CaseInsensitive))
            return name.left(name.size() - ending.size());
    }
    return name;
}

void FontTable::word(RtfKeyword keyword, int param, bool hasParam)
{
    if (keyword == K::F) {
        // A full table still accepts a number it already holds. Any repeated \fN replaces the
        // earlier definition with an empty one.
        if (m_fonts.size() >= kMaxTableEntries && !m_fonts.contains(param))
            return;
        m_entry = param;
        m_fonts[param] = FontDef{};
        return;
    }
    auto entry = m_fonts.find(m_entry);
    // Words read before any \fN, or after endEntry, find no current entry and are ignored.
    if (entry == m_fonts.end())
        return;
    switch (keyword) {
    case K::FCharset:
        entry->charset = param;
        // \fcharset0 is Windows-1252 whatever \ansicpg says: a Japanese
        // document's Western fonts write their accented letters in it.
        if (!entry->codePage || !hasParam)
            entry->codePage = param == 0 && hasParam ? 1252 : codePageForCharset(param);
        break;
    case K::Cpg:
        if (isKnownCodePage(param))
            entry->codePage = param;
        break;
    case K::FRoman: entry->hint = QFont::Serif; break;
    case K::FSwiss: entry->hint = QFont::SansSerif; break;
    case K::FModern: entry->hint = QFont::TypeWriter; break;
    case K::FScript: entry->hint = QFont::Cursive; break;
    case K::FDecor: entry->hint = QFont::Decorative; break;
    default: break;
    }
}

void FontTable::text(const QString &text)
{
    auto entry = m_fonts.find(m_entry);
    if (entry == m_fonts.end())
        return;
    for (const QChar c : text) {
        if (c == u';') {
            // Each ';' ends the name and trims it and strips its script suffix. Text after the ';'
            // is not added to the name.
            entry->nameDone = true;
            entry->name = baseFontName(entry->name.trimmed());
        } else if (!entry->nameDone && entry->name.size() < kMaxFontNameLength) {
            entry->name += c;
        }
    }
}

const FontDef *FontTable::font(int number) const
{
    // A negative number asks for the default font directly, and a number not in the table falls
    // back to it. The result is null when the default font is missing too.
    auto found = m_fonts.constFind(number < 0 ? m_defaultFont : number);
    if (found == m_fonts.constEnd() && number >= 0)
        found = m_fonts.constFind(m_defaultFont);
    return found == m_fonts.constEnd() ? nullptr : &found.value();
}

int FontTable::entryCodePage() const
{
    const auto entry = m_fonts.constFind(m_entry);
    return entry != m_fonts.constEnd() ? entry->codePage : 0;
}

SymbolFont FontTable::symbolFont(int number) const
{
    const FontDef *def = font(number);
    return def ? symbolFontForName(def->name, def->charset) : SymbolFont::None;
}

} // namespace quillary::readers::rtf

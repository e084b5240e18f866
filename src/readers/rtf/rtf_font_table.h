#pragma once

#include "readers/rtf/rtf_code_page.h"
#include "readers/rtf/rtf_keyword.h"

#include <QFont>
#include <QHash>
#include <QString>

namespace quillary::readers::rtf {

struct FontDef
{
    QString name;
    int charset = 0;
    int codePage = 0; // from \fcharset or \cpg; 0: the document's
    QFont::StyleHint hint = QFont::AnyStyle;
    bool nameDone = false;
};

// Word lists a font once per script it was used with: "Times New Roman
// CYR", "Arial CE", "Times New Roman (Arabic)". The font is the base name.
QString baseFontName(const QString &name);

// \fonttbl: each group directly inside it is one entry, \fN its number,
// the text up to ';' its name.
class FontTable
{
public:
    void beginEntry() {}
    void word(RtfKeyword keyword, int param, bool hasParam);
    void text(const QString &text);
    void endEntry() { m_entry = -1; }

    void setDefaultFont(int number) { m_defaultFont = number; }
    // Font `number`, the default font for -1 or a number not in the table.
    const FontDef *font(int number) const;
    // The code page of the entry being read, 0 when it names none.
    int entryCodePage() const;
    // The symbol font `number` stands for, if any.
    SymbolFont symbolFont(int number) const;

private:
    QHash<int, FontDef> m_fonts;
    int m_entry = -1;
    int m_defaultFont = 0;
};

} // namespace quillary::readers::rtf

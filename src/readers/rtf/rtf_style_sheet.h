#pragma once

#include "readers/rtf/rtf_group_state.h"

#include <QHash>

#include <functional>
#include <vector>

namespace quillary::readers::rtf {

// \stylesheet: each group directly inside it is one style, whose
// formatting words are recorded to be replayed where \sN names it; and
// \defchp, \defpap, the formatting that \plain and \pard start from.
class StyleSheet
{
public:
    void beginEntry();
    void word(RtfKeyword keyword, int param, bool hasParam);
    void endEntry();

    // \defchp or \defpap: their words replace the recorded defaults.
    void beginDefaults(RtfKeyword keyword);
    void defaultsWord(RtfKeyword keyword, int param, bool hasParam);
    // The defaults just read, to apply where they were written.
    const std::vector<StoredWord> &endDefaults();

    const std::vector<StoredWord> &defaultCharacterWords() const { return m_defChp; }

    // Replays paragraph style `number`: the styles it is based on first.
    void applyStyle(int number, const std::function<void(const StoredWord &)> &apply, int depth = 0) const;

private:
    struct StyleDef
    {
        int basedOn = -1;
        std::vector<StoredWord> words;
    };

    QHash<int, StyleDef> m_styles;
    StyleDef m_entry;
    int m_number = 0;
    bool m_isParagraph = true;
    std::vector<StoredWord> m_defChp, m_defPap;
    std::vector<StoredWord> *m_defaults = nullptr;
};

} // namespace quillary::readers::rtf

#pragma once

#include "readers/rtf/rtf_color_table.h"
#include "readers/rtf/rtf_field.h"
#include "readers/rtf/rtf_font_table.h"
#include "readers/rtf/rtf_formatting.h"
#include "readers/rtf/rtf_group_state.h"
#include "readers/rtf/rtf_info.h"
#include "readers/rtf/rtf_list_tables.h"
#include "readers/rtf/rtf_picture_destination.h"
#include "readers/rtf/rtf_section.h"
#include "readers/rtf/rtf_stories.h"
#include "readers/rtf/rtf_style_sheet.h"
#include "readers/rtf/rtf_table_definition.h"
#include "readers/rtf/rtf_tokenizer.h"

#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// How the reader works: RtfTokenizer cuts the bytes into tokens; RtfReader
// keeps a stack of group states (character and paragraph properties, the
// destination the group's text goes to, the story it belongs to) and hands
// each control word and each piece of text to the handler of the current
// destination: FontTable, ColorTable, StyleSheet, ListTables, Info, the
// FieldStack, the picture's PictureState, SectionSetup, TableDefinition, and
// the character and paragraph formatting of rtf_formatting. Text is decoded
// in the code page of the current font (or the document's) when something
// other than text comes. Finished paragraphs go to a StoryBuilder per story
// (Stories: the body, each header, footer, footnote and text box), which
// nests them into tables by \itap; buildTextDocument turns each story into a
// QTextDocument.
namespace quillary::readers::rtf {

enum class ParagraphEnd : quint8 { Par, Cell, NestCell, Row, NestRow };

class RtfReader
{
public:
    explicit RtfReader(QByteArrayView input);

    RtfDocument read();

private:
    GroupState &top() { return m_stack.back(); }
    StoryBuilder &story(int index) { return m_stories.at(index); }

    void onGroupStart();
    void onGroupEnd();
    void onControlWord(const RtfToken &token);
    void onControlSymbol(const RtfToken &token);
    void onText(QByteArrayView data);
    void onBinary(QByteArrayView data);
    void finishGroup(const GroupState &ended);

    bool onDestination(RtfKeyword keyword);
    void enterStoryOrSkip(int index);
    void beginPicture();
    void beginField();
    void beginFieldInstruction();
    void beginFieldResult();
    void beginHeaderFooter(HeaderFooterKind kind);
    void beginFootnote();
    void beginTextBox();
    void beginListPart(RtfKeyword keyword);
    void onStructure(RtfKeyword keyword, int param, bool hasParam);
    void applyFormatting(RtfKeyword keyword, int param, bool hasParam);
    void replay(const std::vector<StoredWord> &words);
    void onTableWord(RtfKeyword keyword, int param);
    void levelTextUnit(char16_t value, bool raw);

    void flushText();
    void routeText(const QString &text);
    void appendBodyText(const QString &text);
    void appendNoteMark(const GroupState &state);
    void appendFieldPlaceholder(const GroupState &state, FieldKind kind);
    void endParagraph(ParagraphEnd how);
    void prepareParagraph(Paragraph &paragraph, const GroupState &state);
    void finishPicture(const GroupState &ended);
    void finishField(const GroupState &ended);

    int codePageNow() const;
    SymbolFont symbolFontNow() const;
    QTextCharFormat charFormat(const CharProps &chars);
    int tableDepth(const ParaProps &para) const;
    void warn(const QString &warning);

    QByteArrayView m_input;
    RtfTokenizer m_tokenizer;
    std::vector<GroupState> m_stack;
    int m_skipDepth = 0;      // groups inside a skipped group (or past the depth limit)
    int m_ucSkip = 0;         // characters still to skip after \u
    bool m_ignorable = false; // \* seen: an unknown destination that follows is skipped
    QByteArray m_pending;     // text bytes not yet decoded

    int m_codePage = 1252;
    FontTable m_fonts;
    ColorTable m_colors;
    StyleSheet m_styles;
    ListTables m_lists;
    Info m_info;
    FieldStack m_fields;
    PictureState m_picture;
    // The picture of the shape being read and the pictures read before it:
    // where the shape's result adds none, the shape's is shown at its end.
    struct ShapePicture
    {
        QTextCharFormat format;
        int story = -1;
    };
    std::optional<ShapePicture> m_shapePicture;
    int m_picturesShown = 0;
    int m_picturesBeforeShape = 0;
    std::shared_ptr<PictureStore> m_pictures;
    SectionSetup m_section;
    TableDefinition m_tableDefinition;
    Stories m_stories;
    bool m_pageBreakPending = false;
    bool m_columnBreakPending = false;
    std::vector<size_t> m_sectionStarts; // the body's first block of each section after the first
    BoxRun m_lastBox;                    // of the paragraph before

    int m_blocks = 0;
    int m_cells = 0;
    int m_tables = 0;
    bool m_truncated = false;
    int m_extraClosingBraces = 0;
    qint64 m_bodyTextBytes = 0;
    qint64 m_garbageBytes = 0;
    qsizetype m_firstGarbage = -1;
    qsizetype m_tokenOffset = 0;
    QStringList m_warnings;

    static constexpr int kFormatCacheSize = 8;
    std::array<std::pair<CharProps, QTextCharFormat>, kFormatCacheSize> m_formatCache;
    int m_formatCacheUsed = 0;
    int m_formatCacheNext = 0;
};

} // namespace quillary::readers::rtf

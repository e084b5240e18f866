#pragma once

#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_keyword.h"
#include "readers/rtf/rtf_story_builder.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace quillary::readers::rtf {

enum class StoryKind : quint8 { Body, HeaderFooter, Footnote, TextBox };

// The stories of a document: the body (story 0), and one per header,
// footer, footnote and text box (\header..., \footnote, \shptxt), each
// with its own StoryBuilder.
class Stories
{
public:
    Stories();

    StoryBuilder &at(int index) { return *m_builders[size_t(index)]; }
    StoryKind kind(int index) const { return m_kinds[size_t(index)]; }

    // A new story for \header ... \footerf of `kind` in section `section`;
    // -1 when the section has one of that kind already or too many stories.
    int beginHeaderFooter(HeaderFooterKind kind, int section);
    // A new footnote story, numbered next; -1 past the limit.
    int beginFootnote();
    // A text box's story; its paragraphs go after the paragraph its shape
    // is anchored in, when that paragraph ends.
    int beginTextBox() { return newStory(StoryKind::TextBox); }
    void endTextBox(int anchorStory, int story) { m_textBoxes.push_back({anchorStory, story}); }
    // Moves the text boxes anchored in `anchorStory` into it at table depth `depth`.
    void placeTextBoxes(int anchorStory, int depth);
    // At the end of the document: text boxes whose anchor never ended.
    void placeRemainingTextBoxes();

    // The note \chftn stands for in story `index`, counted from 0 in reading
    // order: its own in a footnote, the next one elsewhere.
    int noteIndex(int index) const;
    // The story `index` is an endnote (\ftnalt in a footnote).
    void setEndnote(int index);
    // The body gave the reference of the next note (\chftn).
    void setNextNoteAnchored();
    bool nextNoteAnchored() const;
    // Document words about notes (\ftnnar ..., \enddoc, \ftnstart ...); false for others.
    bool noteWord(RtfKeyword keyword, int param);

    struct Note
    {
        const Story *story;
        bool atPageFoot; // else at the end of the document
    };
    // Every note in reading order; a note whose place in the text is
    // unknown goes to the end.
    std::vector<Note> notes();
    // The marks of the notes: each kind numbered on its own, in its format.
    std::vector<QString> noteLabels() const;
    int noteCount() const { return m_footnoteCount; }
    bool notesBeneathText() const { return m_beneathText; }
    // The story of a header or footer kind of a section, -1 if the section has none of its own.
    int headerFooter(int section, HeaderFooterKind kind) const
    {
        return size_t(section) < m_headerFooter.size() ? m_headerFooter[size_t(section)][size_t(kind)] : -1;
    }
    // \ftnrstpg: footnotes are numbered from 1 on each page.
    bool notesRestartEachPage() const { return m_restartEachPage; }
    // The labels of footnotes numbered 1, 2 ... `count` on a page, in the footnotes' format.
    std::vector<QString> pageNoteLabels(int count) const;

    void finishAll();

private:
    int newStory(StoryKind kind);

    struct TextBox
    {
        int anchorStory;
        int story;
    };

    std::vector<std::unique_ptr<StoryBuilder>> m_builders;
    std::vector<StoryKind> m_kinds;
    enum class NoteFormat : quint8 { Arabic, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, Chicago };
    static QString formatNote(int number, NoteFormat format);

    std::vector<int> m_footnoteNumber; // a footnote story's index among the notes
    std::vector<int> m_footnoteStories;
    std::vector<bool> m_endnote; // by note index
    std::vector<bool> m_anchored;
    NoteFormat m_footnoteFormat = NoteFormat::Arabic;
    NoteFormat m_endnoteFormat = NoteFormat::Arabic;
    int m_footnoteStart = 1, m_endnoteStart = 1;
    bool m_notesAtEnd = false; // \enddoc, \endnotes
    bool m_beneathText = false;
    bool m_restartEachPage = false;
    std::vector<std::array<int, kHeaderFooterKinds>> m_headerFooter; // by section
    int m_footnoteCount = 0;
    std::vector<TextBox> m_textBoxes; // read, waiting for the end of their anchor's paragraph
};

} // namespace quillary::readers::rtf

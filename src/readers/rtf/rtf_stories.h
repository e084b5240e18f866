#pragma once

#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_story_builder.h"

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

    // A new story for \header ... \footerf of `kind`; -1 when the document
    // has one of that kind already (only the first section's are used) or
    // too many stories.
    int beginHeaderFooter(HeaderFooterKind kind);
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

    // The number \chftn shows in story `index`: its own in a footnote, the
    // next footnote's elsewhere.
    int footnoteNumber(int index) const;
    std::vector<const Story *> footnotes();
    // The story of a header or footer kind, -1 if the document has none.
    int headerFooter(HeaderFooterKind kind) const { return m_headerFooter[size_t(kind)]; }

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
    std::vector<int> m_footnoteNumber; // a footnote story's number
    std::vector<int> m_footnoteStories;
    std::array<int, kHeaderFooterKinds> m_headerFooter;
    int m_footnoteCount = 0;
    std::vector<TextBox> m_textBoxes; // read, waiting for the end of their anchor's paragraph
};

} // namespace quillary::readers::rtf

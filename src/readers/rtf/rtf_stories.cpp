#include "readers/rtf/rtf_stories.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

Stories::Stories()
{
    m_builders.push_back(std::make_unique<StoryBuilder>());
    m_kinds.push_back(StoryKind::Body);
    m_footnoteNumber.push_back(0);
    m_headerFooter.fill(-1);
}

int Stories::newStory(StoryKind kind)
{
    if (m_builders.size() >= size_t(kMaxStories))
        return -1;
    m_builders.push_back(std::make_unique<StoryBuilder>());
    m_kinds.push_back(kind);
    m_footnoteNumber.push_back(0);
    return int(m_builders.size() - 1);
}

int Stories::beginHeaderFooter(HeaderFooterKind kind)
{
    if (m_headerFooter[size_t(kind)] >= 0)
        return -1;
    const int index = newStory(StoryKind::HeaderFooter);
    if (index >= 0)
        m_headerFooter[size_t(kind)] = index;
    return index;
}

int Stories::beginFootnote()
{
    const int index = newStory(StoryKind::Footnote);
    if (index < 0)
        return -1;
    m_footnoteNumber[size_t(index)] = ++m_footnoteCount;
    m_footnoteStories.push_back(index);
    return index;
}

int Stories::footnoteNumber(int index) const
{
    return m_kinds[size_t(index)] == StoryKind::Footnote ? m_footnoteNumber[size_t(index)] : m_footnoteCount + 1;
}

void Stories::placeTextBoxes(int anchorStory, int depth)
{
    for (auto box = m_textBoxes.begin(); box != m_textBoxes.end();) {
        if (box->anchorStory != anchorStory) {
            ++box;
            continue;
        }
        at(anchorStory).addBlocks(std::move(at(box->story).story().blocks), depth);
        box = m_textBoxes.erase(box);
    }
}

void Stories::placeRemainingTextBoxes()
{
    for (const TextBox &box : m_textBoxes)
        at(box.anchorStory).addBlocks(std::move(at(box.story).story().blocks), 0);
}

std::vector<const Story *> Stories::footnotes()
{
    std::vector<const Story *> notes;
    for (int index : m_footnoteStories)
        notes.push_back(&at(index).story());
    return notes;
}

void Stories::finishAll()
{
    for (auto &builder : m_builders)
        builder->finish();
}

} // namespace quillary::readers::rtf

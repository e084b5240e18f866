/*
 * Keeps one StoryBuilder per story, with the body at index 0 and then headers, footers, footnotes
 * and text boxes, plus note numbering settings and text boxes waiting for their anchor. newStory
 * grows m_builders, m_kinds and m_footnoteNumber together, so a story index addresses all three.
 * Footnote stories also get entries in m_footnoteStories and m_endnote, which are indexed by note
 * number. m_anchored is indexed by note number too but can grow one ahead, because the body's
 * \chftn is marked before its footnote begins.
 */
#include "readers/rtf/rtf_stories.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

Stories::Stories()
{
    // Story 0 exists from the start, so at(0) is always valid.
    m_builders.push_back(std::make_unique<StoryBuilder>());
    m_kinds.push_back(StoryKind::Body);
    m_footnoteNumber.push_back(0);
}

int Stories::newStory(StoryKind kind)
{
    // Past kMaxStories nothing is added and callers get -1.
    if (m_builders.size() >= size_t(kMaxStories))
        return -1;
    m_builders.push_back(std::make_unique<StoryBuilder>());
    m_kinds.push_back(kind);
    m_footnoteNumber.push_back(0);
    return int(m_builders.size() - 1);
}

int Stories::beginHeaderFooter(HeaderFooterKind kind, int section)
{
    if (section < 0)
        return -1;
    // Sections without headers get slots of -1, meaning none of their own.
    if (m_headerFooter.size() <= size_t(section)) {
        std::array<int, kHeaderFooterKinds> none;
        none.fill(-1);
        m_headerFooter.resize(size_t(section) + 1, none);
    }
    int &slot = m_headerFooter[size_t(section)][size_t(kind)];
    // A second header of the same kind in one section is refused; the first one stays.
    if (slot >= 0)
        return -1;
    const int index = newStory(StoryKind::HeaderFooter);
    // When newStory fails the slot stays -1.
    if (index >= 0)
        slot = index;
    return index;
}

int Stories::beginFootnote()
{
    const int index = newStory(StoryKind::Footnote);
    if (index < 0)
        return -1;
    // The note number is the count before this note, so the first footnote is note 0.
    m_footnoteNumber[size_t(index)] = m_footnoteCount++;
    m_footnoteStories.push_back(index);
    m_endnote.push_back(false);
    // resize only appends false, so a flag set ahead by setNextNoteAnchored is kept.
    m_anchored.resize(size_t(m_footnoteCount), false);
    return index;
}

int Stories::noteIndex(int index) const
{
    // Outside a footnote the count is the number the next footnote will take.
    return m_kinds[size_t(index)] == StoryKind::Footnote ? m_footnoteNumber[size_t(index)] : m_footnoteCount;
}

void Stories::setEndnote(int index)
{
    if (m_kinds[size_t(index)] == StoryKind::Footnote)
        m_endnote[size_t(m_footnoteNumber[size_t(index)])] = true;
}

void Stories::setNextNoteAnchored()
{
    // Marks the note that beginFootnote will create next.
    m_anchored.resize(size_t(m_footnoteCount) + 1, false);
    m_anchored[size_t(m_footnoteCount)] = true;
}

bool Stories::nextNoteAnchored() const
{
    return size_t(m_footnoteCount) < m_anchored.size() && m_anchored[size_t(m_footnoteCount)];
}

bool Stories::noteWord(RtfKeyword keyword, int param)
{
    using K = RtfKeyword;
    switch (keyword) {
    case K::FtnBj: m_beneathText = false; return true;
    case K::FtnTj: m_beneathText = true; return true;
    case K::EndDoc:
    case K::EndNotes: m_notesAtEnd = true; return true;
    // Start numbers are kept between 1 and 1000000.
    case K::FtnStart: m_footnoteStart = std::clamp(param, 1, 1000000); return true;
    case K::AftnStart: m_endnoteStart = std::clamp(param, 1, 1000000); return true;
    case K::FtnRstPg: m_restartEachPage = true; return true;
    case K::FtnNar: m_footnoteFormat = NoteFormat::Arabic; return true;
    case K::FtnNalc: m_footnoteFormat = NoteFormat::LowerAlpha; return true;
    case K::FtnNauc: m_footnoteFormat = NoteFormat::UpperAlpha; return true;
    case K::FtnNrlc: m_footnoteFormat = NoteFormat::LowerRoman; return true;
    case K::FtnNruc: m_footnoteFormat = NoteFormat::UpperRoman; return true;
    case K::FtnNchi: m_footnoteFormat = NoteFormat::Chicago; return true;
    case K::AftnNar: m_endnoteFormat = NoteFormat::Arabic; return true;
    case K::AftnNalc: m_endnoteFormat = NoteFormat::LowerAlpha; return true;
    case K::AftnNauc: m_endnoteFormat = NoteFormat::UpperAlpha; return true;
    case K::AftnNrlc: m_endnoteFormat = NoteFormat::LowerRoman; return true;
    case K::AftnNruc: m_endnoteFormat = NoteFormat::UpperRoman; return true;
    case K::AftnNchi: m_endnoteFormat = NoteFormat::Chicago; return true;
    default: return false;
    }
}

std::vector<Stories::Note> Stories::notes()
{
    std::vector<Note> notes;
    for (size_t i = 0; i < m_footnoteStories.size(); ++i) {
        // i is a note number because m_footnoteStories and m_endnote grow in the same order. A
        // note goes to the page foot only if it is not an endnote, \enddoc or \endnotes was not
        // given, and the body marked its reference.
        const bool atFoot = !m_endnote[i] && !m_notesAtEnd && i < m_anchored.size() && m_anchored[i];
        notes.push_back({&at(m_footnoteStories[i]).story(), atFoot});
    }
    return notes;
}

QString Stories::formatNote(int number, NoteFormat format)
{
    switch (format) {
    case NoteFormat::Arabic: return QString::number(number);
    case NoteFormat::LowerAlpha: return formatPageNumber(number, PageNumberFormat::LowerLetter);
    case NoteFormat::UpperAlpha: return formatPageNumber(number, PageNumberFormat::UpperLetter);
    case NoteFormat::LowerRoman: return formatPageNumber(number, PageNumberFormat::LowerRoman);
    case NoteFormat::UpperRoman: return formatPageNumber(number, PageNumberFormat::UpperRoman);
    case NoteFormat::Chicago: {
        // *, dagger, double dagger, section sign; then each doubled, tripled ...
        static const char16_t kSymbols[] = {u'*', u'\u2020', u'\u2021', u'\u00A7'};
        // For note 6: rounds = 5 / 4 + 1 = 2 and the symbol is kSymbols[5 % 4], a dagger, giving
        // two daggers.
        const int rounds = std::min((number - 1) / 4 + 1, 50);
        return QString(rounds, QChar(kSymbols[(number - 1) % 4]));
    }
    }
    return QString::number(number);
}

std::vector<QString> Stories::noteLabels() const
{
    std::vector<QString> labels;
    int footnotes = m_footnoteStart, endnotes = m_endnoteStart;
    // Footnotes and endnotes count separately from their own starts: with both starts at 1, notes
    // foot, end, foot in Arabic get "1", "1", "2".
    for (size_t i = 0; i < m_endnote.size(); ++i)
        labels.push_back(m_endnote[i] ? formatNote(endnotes++, m_endnoteFormat)
                                      : formatNote(footnotes++, m_footnoteFormat));
    return labels;
}

std::vector<QString> Stories::pageNoteLabels(int count) const
{
    std::vector<QString> labels;
    // Counts from 1 whatever \ftnstart says.
    for (int number = 1; number <= count; ++number)
        labels.push_back(formatNote(number, m_footnoteFormat));
    return labels;
}

void Stories::placeTextBoxes(int anchorStory, int depth)
{
    for (auto box = m_textBoxes.begin(); box != m_textBoxes.end();) {
        if (box->anchorStory != anchorStory) {
            ++box;
            continue;
        }
        // The box's blocks are moved into its anchor and the entry is erased, so a box is placed
        // only once.
        at(anchorStory).addBlocks(std::move(at(box->story).story().blocks), depth);
        box = m_textBoxes.erase(box);
    }
}

void Stories::placeRemainingTextBoxes()
{
    // Their blocks go to the anchor story's top level.
    for (const TextBox &box : m_textBoxes)
        at(box.anchorStory).addBlocks(std::move(at(box.story).story().blocks), 0);
}

void Stories::finishAll()
{
    for (auto &builder : m_builders)
        builder->finish();
}

} // namespace quillary::readers::rtf

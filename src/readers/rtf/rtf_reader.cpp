/*
 * Turns RTF bytes into an RtfDocument by pulling tokens from the tokenizer and keeping a stack of
 * GroupState, one per open group. Each pushed state is copied from its parent at '{'. The state's
 * destination routes control words and text to the font, color, style and list tables, to the
 * picture being read, to field instructions or to one of the stories. Text bytes wait in m_pending
 * until a control word or a brace flushes them through the code page or symbol font. Flags in each
 * group's `ends` say what finishGroup must close when that group ends. After the last token, read
 * closes the groups still open, rejects files that are mostly binary, finishes the stories and
 * builds sections and notes. Counters cap group depth, paragraphs, tables, cells and picture
 * pixels.
 */
#include "readers/rtf/rtf_reader.h"

#include "model/guarded.h"
#include "readers/rtf/rtf_code_page.h"
#include "readers/rtf/rtf_formatting.h"
#include "readers/rtf/rtf_keyword.h"
#include "readers/rtf/rtf_picture.h"
#include "readers/rtf/rtf_reader_private.h"
#include "readers/rtf/rtf_text_builder.h"

namespace quillary::readers::rtf {

using model::Error;
using model::ErrorCode;
using K = RtfKeyword;

// The store is shared: read hands the same pointer to the document and to the text build options,
// so picture ids in the formats stay valid after the reader is gone.
RtfReader::RtfReader(QByteArrayView input) : m_input(input), m_tokenizer(input)
{
    m_pictures = std::make_shared<PictureStore>();
}

void RtfReader::warn(const QString &warning)
{
    // At most 100 distinct warnings are kept. A repeated one is kept once, so a warning raised for
    // every picture or paragraph appears a single time.
    if (m_warnings.size() < 100 && !m_warnings.contains(warning))
        m_warnings.append(warning);
}

// Inside the font table, the entry being read may name its own code page. Elsewhere the current
// font's code page wins over the document's, and 0 means the font gives none.
int RtfReader::codePageNow() const
{
    const GroupState &state = m_stack.back();
    if (state.destination == Destination::FontTable) {
        const int entry = m_fonts.entryCodePage();
        return entry ? entry : m_codePage;
    }
    const FontDef *font = m_fonts.font(state.chars.font);
    return font && font->codePage ? font->codePage : m_codePage;
}

SymbolFont RtfReader::symbolFontNow() const
{
    // The symbol-font mapping applies only to body destinations; titles, field instructions and
    // tables use the code page.
    const GroupState &state = m_stack.back();
    if (state.destination != Destination::Body)
        return SymbolFont::None;
    return m_fonts.symbolFont(state.chars.font);
}

int RtfReader::tableDepth(const ParaProps &para) const
{
    // Past the table or cell limits, every paragraph counts as outside tables, so the rest falls
    // back to plain paragraphs. \itap wins over \intbl, and \intbl alone means depth 1.
    if (m_cells >= kMaxTableCells || m_tables >= kMaxTables)
        return 0;
    if (para.itap > 0)
        return StoryBuilder::clampDepth(para.itap);
    return para.inTable ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The token loop

RtfDocument RtfReader::read()
{
    // This outermost state is never popped, because onGroupEnd returns at stack size 1 and the
    // closing loop below stops there. So back() and top() always have a state.
    m_stack.push_back(GroupState{});
    for (;;) {
        // The double-byte code page is set again before each token, since it follows the group's
        // font and destination. Inside a skipped group the tokenizer gets 0.
        m_tokenizer.setDbcsCodePage(m_skipDepth > 0 ? 0 : codePageNow());
        const RtfToken token = m_tokenizer.next();
        m_tokenOffset = token.offset;
        if (token.type == RtfToken::Type::End)
            break;
        // Skipped groups only count braces. Their GroupStates were never pushed, so when the depth
        // is back at 0 the skipped group's own closing brace has been consumed.
        if (m_skipDepth > 0) {
            if (token.type == RtfToken::Type::GroupStart)
                ++m_skipDepth;
            else if (token.type == RtfToken::Type::GroupEnd)
                --m_skipDepth;
            continue;
        }
        switch (token.type) {
        case RtfToken::Type::GroupStart:
            m_ucSkip = 0;
            flushText();
            onGroupStart();
            break;
        case RtfToken::Type::GroupEnd:
            m_ucSkip = 0;
            flushText();
            onGroupEnd();
            break;
        case RtfToken::Type::ControlWord:
            if (m_ucSkip > 0) {
                --m_ucSkip;
                break;
            }
            onControlWord(token);
            break;
        case RtfToken::Type::ControlSymbol:
            if (m_ucSkip > 0) {
                --m_ucSkip;
                break;
            }
            onControlSymbol(token);
            break;
        case RtfToken::Type::Text: onText(token.data); break;
        case RtfToken::Type::Binary:
            if (m_ucSkip > 0) {
                --m_ucSkip;
                break;
            }
            onBinary(token.data);
            break;
        case RtfToken::Type::End: break;
        }
    }
    flushText();

    // A file cut short: close what is open, as its closing braces would.
    if (m_stack.size() > 2)
        warn(QStringLiteral("The file ends inside %1 unclosed groups.").arg(m_stack.size() - 2));
    // Each pop goes through onGroupEnd and so through finishGroup, so pictures, fields and stories
    // cut short are still finished.
    while (m_stack.size() > 1)
        onGroupEnd();
    if (m_extraClosingBraces > 0)
        warn(QStringLiteral("%1 closing braces have no opening brace.").arg(m_extraClosingBraces));

    // Binary bytes where text belongs: the file was overwritten or is not
    // really RTF past its first bytes.
    if (m_garbageBytes >= 64 && m_garbageBytes * 20 > m_bodyTextBytes) {
        throw Error(ErrorCode::DamagedRtf, {},
                    QStringLiteral("%1 of %2 text bytes are binary data, the first at offset %3.")
                        .arg(m_garbageBytes)
                        .arg(m_bodyTextBytes)
                        .arg(m_firstGarbage));
    }

    StoryBuilder &body = story(0);
    // Any body paragraph still open here is ended before the stories are finished.
    if (!body.paragraph().isEmpty())
        endParagraph(ParagraphEnd::Par);
    // Text boxes still waiting for a place are placed first, then the body is finished, then the
    // other stories.
    m_stories.placeRemainingTextBoxes();
    body.finish();
    m_stories.finishAll();

    RtfDocument document;
    document.title = m_info.title();
    document.pageSetup = m_section.pageSetup(0);
    document.pictures = m_pictures;

    TextBuildOptions options;
    options.pictures = m_pictures;
    options.defaultTabTwips = m_section.defaultTab();
    options.noteLabels = m_stories.noteLabels();
    std::vector<const Story *> endnotes, footnotes;
    std::vector<int> footnoteIndices;
    // Footnotes go into a document of their own and endnotes go to buildSections. footnoteIndices
    // remembers each footnote's position among all notes.
    const std::vector<Stories::Note> notes = m_stories.notes();
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].atPageFoot) {
            footnotes.push_back(notes[i].story);
            footnoteIndices.push_back(int(i));
        } else {
            endnotes.push_back(notes[i].story);
        }
    }
    buildSections(document, m_section, m_stories, m_sectionStarts, options, endnotes);
    if (!footnotes.empty()) {
        std::vector<int> firstBlocks;
        document.footnotes = buildNotesDocument(footnotes, options, firstBlocks);
        // footnoteBlocks is indexed by note number over all notes. Endnotes keep -1, and a
        // footnote gets the first block of its text in the footnotes document: notes [foot, end,
        // foot] give [b0, -1, b1].
        document.footnoteBlocks.assign(notes.size(), -1);
        for (size_t i = 0; i < footnoteIndices.size(); ++i)
            document.footnoteBlocks[size_t(footnoteIndices[i])] = firstBlocks[i];
        document.footnotesBeneathText = m_stories.notesBeneathText();
    }
    if (m_truncated)
        warn(QStringLiteral("The document has more than %1 paragraphs; the rest is left out.").arg(kMaxBlocks));
    document.warnings = m_warnings;
    return document;
}
void RtfReader::onGroupStart()
{
    const GroupState &parent = top();
    // A group inside a skipped destination is skipped whole, with no state pushed. A group past
    // the depth limit is skipped the same way, together with everything in it.
    if (parent.destination == Destination::Skip) {
        ++m_skipDepth;
        return;
    }
    if (m_stack.size() >= size_t(kMaxGroupDepth)) {
        warn(QStringLiteral("Groups nest deeper than %1; the deeper ones are left out.").arg(kMaxGroupDepth));
        ++m_skipDepth;
        return;
    }
    // The child inherits formatting, destination and story but not the finishing flags, so only
    // the group that began a picture, field or story finishes it.
    GroupState child = parent;
    child.ends = 0;
    m_stack.push_back(std::move(child));
    GroupState &state = top();
    // Each group directly inside the font table or style sheet is one entry.
    const GroupState &outer = m_stack[m_stack.size() - 2];
    if (state.destination == Destination::StyleSheet && !(outer.ends & EndsStyle)) {
        state.ends |= EndsStyle;
        m_styles.beginEntry();
    } else if (state.destination == Destination::FontTable && !(outer.ends & EndsFontEntry)) {
        state.ends |= EndsFontEntry;
        m_fonts.beginEntry();
    }
}

void RtfReader::onGroupEnd()
{
    if (m_stack.size() <= 1) {
        // More closing braces than opening ones (a hand-edited file): keep
        // reading into the document rather than drop what follows.
        ++m_extraClosingBraces;
        return;
    }
    // The document's last paragraph needs no \par: it ends with the
    // document's group, in that group's formatting.
    if (m_stack.size() == 2 && top().destination == Destination::Body && top().story == 0
        && !story(0).paragraph().isEmpty())
        endParagraph(ParagraphEnd::Par);
    // The state is popped before finishGroup runs, so top() there is the parent. endTextBox
    // therefore receives the parent's story.
    GroupState ended = std::move(m_stack.back());
    m_stack.pop_back();
    if (ended.ends)
        finishGroup(ended);
}

void RtfReader::finishGroup(const GroupState &ended)
{
    if (ended.ends & EndsPicture)
        finishPicture(ended);
    if (ended.ends & EndsShape) {
        // The shape's own picture is shown only if no picture was appended since the shape began.
        // It goes into the story recorded at its \pict.
        if (m_shapePicture && m_picturesShown == m_picturesBeforeShape && !m_truncated)
            story(m_shapePicture->story)
                .paragraph()
                .append(QString(QChar::ObjectReplacementCharacter), m_shapePicture->format);
        m_shapePicture.reset();
    }
    if (ended.ends & EndsField)
        finishField(ended);
    if (ended.ends & EndsStyle)
        m_styles.endEntry();
    if (ended.ends & EndsFontEntry)
        m_fonts.endEntry();
    if (ended.ends & EndsListLevel)
        m_lists.endLevel();
    if (ended.ends & EndsLfoLevel)
        m_lists.endLfoLevel();
    if (ended.ends & EndsList)
        m_lists.endList();
    if (ended.ends & EndsListOverride)
        m_lists.endOverride();
    if (ended.ends & EndsStory) {
        StoryBuilder &builder = story(ended.story);
        if (!builder.paragraph().isEmpty()) {
            // The story's last paragraph, ended by its closing brace.
            m_stack.push_back(ended);
            m_stack.back().ends = 0;
            endParagraph(ParagraphEnd::Par);
            m_stack.pop_back();
        }
        builder.finish();
        if (m_stories.kind(ended.story) == StoryKind::TextBox)
            m_stories.endTextBox(top().story, ended.story);
    }
    if (ended.ends & EndsDefaults)
        replay(m_styles.endDefaults());
}

// ---------------------------------------------------------------------------
// Control words

void RtfReader::onControlWord(const RtfToken &token)
{
    // A word first ends any text before it, so pending bytes are decoded under the formatting in
    // force before the word changes it.
    flushText();
    // \* applies only to the word right after it.
    const bool ignorable = std::exchange(m_ignorable, false);
    GroupState &state = top();
    if (state.destination == Destination::Skip)
        return;
    const RtfKeyword keyword = keywordFor(token.name);
    const int param = token.param;
    const bool hasParam = token.hasParam;
    if (keyword == K::Unknown) {
        // \*: a destination this reader does not know; its text is not for the page.
        if (ignorable)
            state.destination = Destination::Skip;
        return;
    }
    if (keyword == K::SkippedDestination) {
        state.destination = Destination::Skip;
        return;
    }
    if (onDestination(keyword))
        return;
    if (keyword == K::U || keyword == K::Uc) {
        onStructure(keyword, param, hasParam);
        return;
    }

    switch (state.destination) {
    case Destination::FontTable: m_fonts.word(keyword, param, hasParam); return;
    case Destination::ColorTable: m_colors.word(keyword, param); return;
    case Destination::StyleSheet: m_styles.word(keyword, param, hasParam); return;
    case Destination::Defaults: m_styles.defaultsWord(keyword, param, hasParam); return;
    case Destination::ListTable:
    case Destination::ListOverrideTable: m_lists.word(keyword, param); return;
    case Destination::Picture: pictureWord(m_picture, keyword, param); return;
    case Destination::Body: onStructure(keyword, param, hasParam); return;
    case Destination::Title:
    case Destination::FieldInstruction:
    case Destination::LevelText:
        // Characters written as control words still belong to the text.
        if (keyword == K::Tab || keyword == K::EmDash || keyword == K::EnDash || keyword == K::LQuote
            || keyword == K::RQuote || keyword == K::LDblQuote || keyword == K::RDblQuote || keyword == K::Bullet
            || keyword == K::EmSpace || keyword == K::EnSpace)
            onStructure(keyword, param, hasParam);
        else if (keyword == K::F && state.destination == Destination::LevelText && m_lists.inLevel())
            m_lists.levelTextFont(param);
        return;
    case Destination::Info:
    case Destination::Container:
    case Destination::Skip: return;
    }
}

// Destination words: true when `keyword` was one (and was handled).
bool RtfReader::onDestination(RtfKeyword keyword)
{
    // Most destination words change only the current group's destination, so the change ends with
    // the group.
    GroupState &state = top();
    switch (keyword) {
    case K::Rtf: return true;
    case K::FontTable: state.destination = Destination::FontTable; return true;
    case K::ColorTable:
        state.destination = Destination::ColorTable;
        m_colors.begin();
        return true;
    case K::StyleSheet: state.destination = Destination::StyleSheet; return true;
    case K::Info: state.destination = Destination::Info; return true;
    case K::Title:
        // \title is read only inside \info; elsewhere its group is skipped.
        state.destination = state.destination == Destination::Info ? Destination::Title : Destination::Skip;
        return true;
    case K::ListTable: state.destination = Destination::ListTable; return true;
    case K::ListOverrideTable: state.destination = Destination::ListOverrideTable; return true;
    case K::Pict: beginPicture(); return true;
    case K::ShpPict: return true; // the \pict inside is the picture to show
    case K::Field: beginField(); return true;
    case K::FldInst: beginFieldInstruction(); return true;
    case K::FldRslt: beginFieldResult(); return true;
    case K::Header:
    case K::HeaderL:
    case K::HeaderR:
    case K::HeaderF:
    case K::Footer:
    case K::FooterL:
    case K::FooterR:
    // The cast relies on the eight header and footer keywords being consecutive from K::Header and
    // in HeaderFooterKind's order.
    case K::FooterF: beginHeaderFooter(HeaderFooterKind(int(keyword) - int(K::Header))); return true;
    case K::Footnote: beginFootnote(); return true;
    case K::ListText:
    case K::PnText:
        // \listtext and \pntext hold a number the writer already put in. The paragraph is marked
        // numbered, so prepareParagraph adds no prefix of its own.
        if (state.destination == Destination::Body)
            story(state.story).paragraph().numbered = true;
        return true;
    case K::Object:
    case K::Upr:
    case K::Shp:
    case K::ShpInst:
        // Only a \shp in body text tracks its pictures. The count of shown pictures is noted so
        // that finishGroup can tell whether anything inside the shape showed one.
        if (keyword == K::Shp && state.destination == Destination::Body) {
            state.ends |= EndsShape;
            m_shapePicture.reset();
            m_picturesBeforeShape = m_picturesShown;
        }
        // resume keeps the destination to go back to; a nested container leaves it as it was.
        if (state.destination != Destination::Container)
            state.resume = state.destination;
        state.destination = Destination::Container;
        return true;
    case K::ShpTxt: beginTextBox(); return true;
    case K::Result:
    case K::Ud:
    case K::ShpRslt:
        if (state.destination == Destination::Container)
            state.destination = state.resume;
        return true;
    case K::NestTableProps: state.nestTableProps = true; return true;
    case K::NoNestTables: state.destination = Destination::Skip; return true;
    case K::DefChp:
    case K::DefPap:
        state.destination = Destination::Defaults;
        m_styles.beginDefaults(keyword);
        state.ends |= EndsDefaults;
        return true;
    case K::List:
    case K::ListLevel:
    case K::ListOverride:
    case K::LfoLevel:
    case K::LevelText: beginListPart(keyword); return true;
    default: return false;
    }
}

// Goes on in story `index` (a header, footer, footnote or text box) to the
// end of the group; a group without one (-1) is skipped.
void RtfReader::enterStoryOrSkip(int index)
{
    // The new story starts with empty paragraph properties; character formatting carries over from
    // the group.
    GroupState &state = top();
    if (index < 0) {
        state.destination = Destination::Skip;
        return;
    }
    state.destination = Destination::Body;
    state.story = index;
    state.ends |= EndsStory;
    state.para = ParaProps{};
}

void RtfReader::beginPicture()
{
    GroupState &state = top();
    // A \pict is read in a body destination or directly inside a shape in one. Anywhere else, such
    // as a field instruction or the font table, its group is skipped.
    const bool inShape = state.destination == Destination::Container && state.resume == Destination::Body;
    if (state.destination != Destination::Body && !inShape) {
        state.destination = Destination::Skip;
        return;
    }
    state.destination = Destination::Picture;
    state.ends |= EndsPicture;
    m_picture = PictureState{};
    m_picture.inShape = inShape;
}

void RtfReader::beginField()
{
    GroupState &state = top();
    if (state.destination != Destination::Body)
        return;
    // m_fields.begin returns 0 when no field is started; the group then gets no field depth and no
    // finishing flag.
    if (const int depth = m_fields.begin()) {
        state.fieldDepth = depth;
        state.ends |= EndsField;
    }
}

void RtfReader::beginFieldInstruction()
{
    GroupState &state = top();
    // The instruction is read only when the group's field is open and the group is in a body
    // destination; otherwise it is skipped.
    if (m_fields.at(state.fieldDepth) && state.destination == Destination::Body)
        state.destination = Destination::FieldInstruction;
    else
        state.destination = Destination::Skip;
}

void RtfReader::beginFieldResult()
{
    GroupState &state = top();
    FieldState *field = state.destination == Destination::Body ? m_fields.at(state.fieldDepth) : nullptr;
    if (!field)
        return;
    // By \fldrslt the instruction text is complete, so it is parsed here, before the result's text
    // arrives.
    parseField(*field);
    if (field->kind != FieldKind::None && m_stories.kind(state.story) == StoryKind::HeaderFooter) {
        // The result is the number when the file was saved; each page shows its own.
        field->placeholder = true;
        state.destination = Destination::Skip;
    } else if (!field->href.isEmpty()) {
        state.chars.href = field->href;
    }
}

void RtfReader::beginHeaderFooter(HeaderFooterKind kind)
{
    const GroupState &state = top();
    // Headers and footers are read only from the body story itself, not from a note, text box or
    // another header. Each one belongs to the current section.
    const bool inBodyStory = state.destination == Destination::Body && m_stories.kind(state.story) == StoryKind::Body;
    enterStoryOrSkip(inBodyStory ? m_stories.beginHeaderFooter(kind, m_section.index()) : -1);
}

void RtfReader::beginFootnote()
{
    const GroupState &state = top();
    const bool inBody = state.destination == Destination::Body;
    if (inBody && !m_stories.nextNoteAnchored() && m_stories.kind(state.story) != StoryKind::Footnote
        && m_stories.kind(state.story) != StoryKind::HeaderFooter) {
        // A note without \chftn (a mark of the writer's own): it belongs
        // to the character before it.
        Paragraph &paragraph = story(state.story).paragraph();
        // An empty paragraph has no character to mark, so the note stays unanchored here.
        if (!paragraph.isEmpty()) {
            paragraph.markLast(kNoteAnchorProperty, m_stories.noteIndex(state.story));
            m_stories.setNextNoteAnchored();
        }
    }
    // A \footnote outside a body destination is skipped.
    enterStoryOrSkip(inBody ? m_stories.beginFootnote() : -1);
}

// A text box: its paragraphs go after the paragraph the shape is anchored in.
void RtfReader::beginTextBox()
{
    const GroupState &state = top();
    // Only a \shptxt inside a shape in body text gets a story.
    const bool inBodyShape = state.destination == Destination::Container && state.resume == Destination::Body;
    enterStoryOrSkip(inBodyShape ? m_stories.beginTextBox() : -1);
}

// \list, \listlevel, \listoverride, \lfolevel and \leveltext, each only
// where the list tables have it.
void RtfReader::beginListPart(RtfKeyword keyword)
{
    GroupState &state = top();
    const bool inListTable = state.destination == Destination::ListTable;
    const bool inOverrideTable = state.destination == Destination::ListOverrideTable;
    switch (keyword) {
    case K::List:
        if (inListTable) {
            state.ends |= EndsList;
            m_lists.beginList();
        }
        return;
    case K::ListLevel:
        if (inListTable || inOverrideTable) {
            state.ends |= EndsListLevel;
            m_lists.beginLevel();
        }
        return;
    case K::ListOverride:
        if (inOverrideTable) {
            state.ends |= EndsListOverride;
            m_lists.beginOverride();
        }
        return;
    case K::LfoLevel:
        if (inOverrideTable) {
            state.ends |= EndsLfoLevel;
            m_lists.beginLfoLevel();
        }
        return;
    case K::LevelText:
        // \leveltext outside a list level is skipped.
        state.destination = m_lists.inLevel() ? Destination::LevelText : Destination::Skip;
        if (m_lists.inLevel())
            m_lists.beginLevelText();
        return;
    default: return;
    }
}

// Body words: characters, breaks, tables, and formatting.
void RtfReader::onStructure(RtfKeyword keyword, int param, bool hasParam)
{
    GroupState &state = top();
    switch (keyword) {
    // The document's code page and defaults.
    case K::Ansi: m_codePage = 1252; return;
    case K::Mac: m_codePage = 10000; return;
    case K::Pc: m_codePage = 437; return;
    case K::Pca: m_codePage = 850; return;
    case K::AnsiCpg: m_codePage = usableCodePage(param); return;
    case K::Deff: m_fonts.setDefaultFont(param); return;

    case K::Sect:
        if (!story(state.story).paragraph().isEmpty())
            endParagraph(ParagraphEnd::Par);
        // Only the body story has sections; \sect elsewhere only ends the paragraph.
        // m_sectionStarts records the block index where the new section begins.
        if (state.story == 0) {
            if (m_section.nextSection())
                m_sectionStarts.push_back(story(0).story().blocks.size());
            else
                m_pageBreakPending = true; // past the section limit: a page break stands in
        }
        return;
    case K::SbkNone:
    case K::SbkCol:
        // These words cancel the body's pending page break before the section records them.
        if (state.story == 0)
            m_pageBreakPending = false;
        (void)m_section.word(keyword, param, state.story == 0);
        return;

    // Breaks.
    case K::Par: endParagraph(ParagraphEnd::Par); return;
    case K::Cell: endParagraph(ParagraphEnd::Cell); return;
    case K::NestCell: endParagraph(ParagraphEnd::NestCell); return;
    case K::Row: endParagraph(ParagraphEnd::Row); return;
    case K::NestRow: endParagraph(ParagraphEnd::NestRow); return;
    case K::Page:
        // Outside the body story a page break is only a paragraph end. In the body it waits in
        // m_pageBreakPending until prepareParagraph puts it on the next paragraph.
        if (state.story != 0) {
            endParagraph(ParagraphEnd::Par);
            return;
        }
        if (!story(0).paragraph().isEmpty())
            endParagraph(ParagraphEnd::Par);
        m_pageBreakPending = true;
        return;
    case K::Column:
        if (state.story == 0) {
            if (!story(0).paragraph().isEmpty())
                endParagraph(ParagraphEnd::Par);
            m_columnBreakPending = true;
            return;
        }
        // Outside the body story a column break becomes a line break.
        routeText(QString(QChar::LineSeparator));
        return;
    case K::Line: routeText(QString(QChar::LineSeparator)); return;

    // Characters.
    case K::Tab: routeText(QStringLiteral("\t")); return;
    case K::EmDash: routeText(QString(QChar(0x2014))); return;
    case K::EnDash: routeText(QString(QChar(0x2013))); return;
    case K::EmSpace: routeText(QString(QChar(0x2003))); return;
    case K::EnSpace: routeText(QString(QChar(0x2002))); return;
    case K::QmSpace: routeText(QString(QChar(0x2005))); return;
    case K::Bullet: routeText(QString(QChar(0x2022))); return;
    case K::LQuote: routeText(QString(QChar(0x2018))); return;
    case K::RQuote: routeText(QString(QChar(0x2019))); return;
    case K::LDblQuote: routeText(QString(QChar(0x201C))); return;
    case K::RDblQuote: routeText(QString(QChar(0x201D))); return;
    case K::Zwj: routeText(QString(QChar(0x200D))); return;
    case K::Zwnj: routeText(QString(QChar(0x200C))); return;
    case K::LtrMark: routeText(QString(QChar(0x200E))); return;
    case K::RtlMark: routeText(QString(QChar(0x200F))); return;
    case K::Zwbo: routeText(QString(QChar(0x200B))); return;
    case K::Zwnbo: routeText(QString(QChar(0xFEFF))); return;
    case K::U: {
        // \uN: a signed 16-bit number; some writers give code points past
        // U+FFFF directly (none of the corpus does: rtf_reader_test readsText
        // "\u past U+FFFF").
        qint64 value = param;
        if (value < 0)
            value += 65536;
        // A value past U+10FFFF adds nothing, but its fallback is still skipped.
        if (value >= 0 && value <= 0x10FFFF) {
            QString text;
            // Code points past U+FFFF become a surrogate pair and get no symbol-font mapping.
            if (value > 0xFFFF) {
                const char32_t codePoint = char32_t(value);
                text = QString::fromUcs4(&codePoint, 1);
            } else {
                QChar c{char16_t(value)};
                const SymbolFont symbol = symbolFontNow();
                if (symbol != SymbolFont::None)
                    c = symbolFontChar(symbol, c.unicode());
                // In level text the unit goes straight to the list as UTF-16 rather than as a
                // byte.
                if (state.destination == Destination::LevelText) {
                    m_lists.levelTextUnit(c.unicode(), false);
                } else {
                    text = QString(c);
                }
            }
            if (!text.isEmpty())
                routeText(text);
        }
        m_ucSkip = state.ucSkip;
        return;
    }
    case K::Uc: state.ucSkip = std::clamp(param, 0, 32); return;
    case K::Chpgn: appendFieldPlaceholder(state, FieldKind::PageNumber); return;
    case K::Chftn: appendNoteMark(state); return;
    case K::FtnAlt: m_stories.setEndnote(state.story); return;

    // Styles.
    case K::S:
        // \sN applies the style's stored words through applyFormatting, on top of what the group
        // already has.
        state.para.style = param;
        m_styles.applyStyle(
            param, [this](const StoredWord &word) { applyFormatting(word.keyword, word.param, word.hasParam); });
        return;
    case K::Cs: return;

    // Paragraph words that are not formatting.
    case K::Pard: {
        // \pard resets to no properties, not to \defpap's: Word writes
        // every paragraph's own spacing, and its \defpap (space after, line
        // spacing) would otherwise open up every table cell.
        state.para = ParaProps{};
        m_tableDefinition.endBorder();
        return;
    }
    case K::InTbl: state.para.inTable = true; return;
    // \itap is clamped to the builder's maximum depth, and \ilvl to the nine levels 0..8.
    case K::Itap: state.para.itap = std::clamp(param, 0, StoryBuilder::kMaxTableDepth); return;
    case K::Ls: state.para.ls = param; return;
    case K::Ilvl: state.para.ilvl = std::clamp(param, 0, 8); return;

    default: break;
    }
    // Remaining words are tried in this order: formatting (unless the table definition takes it as
    // a border word), then section words, then note words, and the table definition gets the rest.
    if (isFormattingKeyword(keyword) && !m_tableDefinition.takesBorderWord(keyword)) {
        applyFormatting(keyword, param, hasParam);
        return;
    }
    if (m_section.word(keyword, param, top().story == 0) || m_stories.noteWord(keyword, param))
        return;
    onTableWord(keyword, param);
}

void RtfReader::replay(const std::vector<StoredWord> &words)
{
    for (const StoredWord &word : words)
        applyFormatting(word.keyword, word.param, word.hasParam);
}

void RtfReader::applyFormatting(RtfKeyword keyword, int param, bool hasParam)
{
    CharProps &chars = top().chars;
    if (keyword == K::Plain) {
        // \plain resets the characters to the document defaults but keeps the link, so a field
        // result stays linked after \plain.
        const QString href = chars.href;
        chars = CharProps{};
        chars.href = href;
        replay(m_styles.defaultCharacterWords());
        return;
    }
    rtf::applyFormatting(chars, top().para, keyword, param, hasParam, m_colors);
}

void RtfReader::onTableWord(RtfKeyword keyword, int param)
{
    GroupState &state = top();
    // Rows of nested tables are defined in \nesttableprops, after their cells.
    const int depth = state.nestTableProps ? std::max(2, tableDepth(state.para)) : 1;
    m_tableDefinition.word(keyword, param, story(state.story).rowDef(depth), m_colors);
    // After a cell or row border word the paragraph's border sides are cleared, so the \brdr words
    // that follow go to the table.
    if (keyword >= K::ClBrdrT && keyword <= K::TrBrdrV)
        state.para.borderSides = 0; // the \brdr words after it are the table's
}

// ---------------------------------------------------------------------------
// Control symbols and text

void RtfReader::onControlSymbol(const RtfToken &token)
{
    // \* only sets a flag for the next control word; any other symbol or text clears it.
    const char symbol = token.name.isEmpty() ? '\0' : token.name.front();
    if (symbol == '*') {
        m_ignorable = true;
        return;
    }
    m_ignorable = false;
    GroupState &state = top();
    if (state.destination == Destination::Skip)
        return;
    switch (symbol) {
    case '\'':
        // With a negative param nothing is added.
        if (token.param < 0)
            return;
        if (state.destination == Destination::LevelText) {
            m_lists.levelTextUnit(char16_t(token.param), true);
            return;
        }
        // In a picture \'hh is not data; only hex text and \bin are.
        if (state.destination == Destination::Picture)
            return;
        // \'hh bytes join the pending text bytes, so a double-byte character written as two
        // escapes decodes as one character in flushText.
        m_pending.append(char(token.param));
        return;
    case '\\':
    case '{':
    case '}':
        if (state.destination == Destination::LevelText) {
            m_lists.levelTextUnit(char16_t(uchar(symbol)), true);
            return;
        }
        m_pending.append(symbol);
        return;
    default: break;
    }
    // The remaining symbols give characters of their own, so pending bytes are decoded first to
    // keep the order.
    flushText();
    switch (symbol) {
    case '~': routeText(QString(QChar(0x00A0))); return;
    case '-': routeText(QString(QChar(0x00AD))); return;
    case '_': routeText(QString(QChar(0x2011))); return;
    case '\n':
    case '\r':
        // A backslash before a line end is \par.
        if (state.destination == Destination::Body)
            endParagraph(ParagraphEnd::Par);
        return;
    case '\t': routeText(QStringLiteral("\t")); return;
    default: return; // \: \| and unknown symbols
    }
}

void RtfReader::onText(QByteArrayView data)
{
    m_ignorable = false;
    if (m_ucSkip > 0) {
        const qsizetype skipped = std::min<qsizetype>(m_ucSkip, data.size());
        m_ucSkip -= int(skipped);
        data = data.sliced(skipped);
        if (data.isEmpty())
            return;
    }
    GroupState &state = top();
    switch (state.destination) {
    case Destination::Picture: pictureHexText(m_picture, data); return;
    case Destination::LevelText:
        for (const char byte : data)
            m_lists.levelTextUnit(char16_t(uchar(byte)), true);
        return;
    case Destination::Body:
        // Each control byte other than tab counts as garbage, and m_firstGarbage keeps the offset
        // of the first token that holds one.
        m_bodyTextBytes += data.size();
        for (const char byte : data) {
            const uchar c = uchar(byte);
            if (c < 0x20 && c != '\t') {
                if (m_firstGarbage < 0)
                    m_firstGarbage = m_tokenOffset;
                ++m_garbageBytes;
            }
        }
        m_pending.append(data);
        return;
    case Destination::FontTable:
    case Destination::ColorTable:
    case Destination::Title:
    // Font names, color text, titles and field instructions also wait in m_pending, so they are
    // decoded in the code page before routing.
    case Destination::FieldInstruction: m_pending.append(data); return;
    case Destination::StyleSheet:
    case Destination::Info:
    case Destination::ListTable:
    case Destination::ListOverrideTable:
    case Destination::Defaults:
    case Destination::Container:
    case Destination::Skip: return;
    }
}

void RtfReader::onBinary(QByteArrayView data)
{
    if (top().destination == Destination::Picture)
        pictureBinary(m_picture, data);
}

void RtfReader::flushText()
{
    // Pending bytes are decoded in one go under the current group's font, which is why braces,
    // control words and symbols flush first.
    if (m_pending.isEmpty())
        return;
    QString text;
    const SymbolFont symbol = symbolFontNow();
    // A symbol font maps each byte on its own rather than through the code page.
    if (symbol != SymbolFont::None) {
        text.reserve(m_pending.size());
        for (const char byte : std::as_const(m_pending))
            text.append(symbolFontChar(symbol, char16_t(uchar(byte))));
    } else {
        text = decodeCodePage(codePageNow(), m_pending);
    }
    m_pending.clear();
    routeText(text);
}

void RtfReader::routeText(const QString &text)
{
    GroupState &state = top();
    switch (state.destination) {
    case Destination::Body: appendBodyText(text); return;
    case Destination::Title: m_info.titleText(text); return;
    case Destination::FieldInstruction: m_fields.instructionText(state.fieldDepth, text); return;
    case Destination::FontTable: m_fonts.text(text); return;
    case Destination::ColorTable: m_colors.text(text); return;
    case Destination::LevelText:
        for (const QChar c : text)
            m_lists.levelTextUnit(c.unicode(), false);
        return;
    default: return;
    }
}

void RtfReader::appendBodyText(const QString &text)
{
    const GroupState &state = top();
    // Hidden text, and anything after the paragraph limit, is dropped.
    if (state.chars.hidden || m_truncated)
        return;
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters other than tab, DEL and U+2029 are removed. Breaks reach the story
        // only through \par, \line and the other break words.
        if ((u < 0x20 && u != u'\t') || u == 0x7F || u == QChar::ParagraphSeparator)
            continue;
        clean.append(c);
    }
    story(state.story).paragraph().append(clean, charFormat(state.chars));
}

void RtfReader::appendFieldPlaceholder(const GroupState &state, FieldKind kind)
{
    if (state.chars.hidden || m_truncated || state.destination != Destination::Body)
        return;
    QTextCharFormat format = charFormat(state.chars);
    format.setProperty(kFieldKindProperty, int(kind));
    // The field becomes the text "1", marked with its kind in kFieldKindProperty.
    story(state.story).paragraph().append(QStringLiteral("1"), format);
}

// The mark of a note: its number is the document's to format (\ftnnrlc ...),
// and in the text outside notes it anchors the note to its page.
void RtfReader::appendNoteMark(const GroupState &state)
{
    if (state.chars.hidden || m_truncated || state.destination != Destination::Body)
        return;
    // Notes are numbered from 0, so the mark shows note + 1: the third note shows 3.
    const int note = m_stories.noteIndex(state.story);
    QTextCharFormat format = charFormat(state.chars);
    format.setProperty(kNoteMarkProperty, note);
    const StoryKind kind = m_stories.kind(state.story);
    // Only a mark in body text or a text box anchors the note. A mark inside the note itself is
    // only a label.
    if (kind == StoryKind::Body || kind == StoryKind::TextBox) {
        format.setProperty(kNoteAnchorProperty, note);
        m_stories.setNextNoteAnchored();
    }
    story(state.story).paragraph().append(QString::number(note + 1), format);
}

// ---------------------------------------------------------------------------
// Paragraphs, lists, fields and pictures

void RtfReader::endParagraph(ParagraphEnd how)
{
    GroupState &state = top();
    if (state.destination != Destination::Body || m_truncated)
        return;
    // Past the table limits, a cell end becomes a tab in the same paragraph and a row end a plain
    // paragraph end, so the remaining tables read as tab-separated lines.
    if (how != ParagraphEnd::Par && (m_cells >= kMaxTableCells || m_tables >= kMaxTables)) {
        warn(QStringLiteral("The document has more than %1 tables or %2 table cells; the rest is shown as text.")
                 .arg(kMaxTables)
                 .arg(kMaxTableCells));
        if (how == ParagraphEnd::Cell || how == ParagraphEnd::NestCell) {
            appendBodyText(QStringLiteral("\t"));
            return;
        }
        how = ParagraphEnd::Par;
    }
    if (how == ParagraphEnd::Cell || how == ParagraphEnd::NestCell) {
        const int depth = std::max(how == ParagraphEnd::Cell ? 1 : 2, tableDepth(state.para));
        // Cells are weighted by depth: one at depth 1 counts 1 and one at depth 3 counts 4, so
        // deep nesting reaches kMaxTableCells sooner.
        m_cells += 1 << (depth - 1);
    }
    // Once the count passes kMaxBlocks, m_truncated stops all further text, pictures and
    // paragraphs, and read warns at the end.
    if (++m_blocks > kMaxBlocks) {
        m_truncated = true;
        return;
    }
    StoryBuilder &builder = story(state.story);
    const int depth = tableDepth(state.para);
    const int openBefore = builder.openTableDepth();
    switch (how) {
    case ParagraphEnd::Par:
        prepareParagraph(builder.paragraph(), state);
        builder.endParagraph(depth);
        break;
    case ParagraphEnd::Cell:
        prepareParagraph(builder.paragraph(), state);
        builder.endCell(std::max(1, depth));
        break;
    case ParagraphEnd::NestCell:
        prepareParagraph(builder.paragraph(), state);
        builder.endCell(std::max(2, depth));
        break;
    case ParagraphEnd::Row:
    case ParagraphEnd::NestRow:
        // Text waiting before a row end gets its paragraph format; an empty paragraph is left to
        // endRow.
        if (!builder.paragraph().isEmpty())
            prepareParagraph(builder.paragraph(), state);
        builder.endRow(how == ParagraphEnd::Row ? 1 : std::max(2, depth));
        break;
    }
    // Tables opened by this end are counted from the rise in open depth.
    m_tables += std::max(0, builder.openTableDepth() - openBefore);
    m_stories.placeTextBoxes(state.story, builder.openTableDepth());
}

void RtfReader::prepareParagraph(Paragraph &paragraph, const GroupState &state)
{
    const ParaProps &para = state.para;
    // The paragraph's formats come from the state at its end, since RTF paragraph properties apply
    // to the whole paragraph.
    paragraph.format = makeBlockFormat(para, m_colors);
    paragraph.markFormat = charFormat(state.chars);
    paragraph.spaceBefore = para.sb;
    paragraph.spaceAfter = para.sa;
    paragraph.style = para.style;
    paragraph.contextualSpace = para.contextualSpace;
    // When the border box differs from the previous paragraph's, the old box's reach below (only
    // if it was in the same story) and the new box's reach above are added to the space before.
    if (const BoxRun box = BoxRun::of(para, state.story); !(box == m_lastBox)) {
        if (m_lastBox.story == state.story)
            paragraph.spaceBefore += m_lastBox.bottomReach();
        paragraph.spaceBefore += box.topReach();
        m_lastBox = box;
    }
    // A pending page or column break goes on the first body paragraph ended after it.
    if (state.story == 0 && m_pageBreakPending) {
        paragraph.format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pageBreakPending = false;
    }
    if (state.story == 0 && m_columnBreakPending) {
        paragraph.format.setProperty(kColumnBreakProperty, true);
        m_columnBreakPending = false;
    }
    // A list paragraph gets its number from the list tables unless \listtext already gave one. The
    // prefix goes in front as its own run, taking the first run's format, or the mark format when
    // the paragraph is empty.
    if (para.ls > 0 && !paragraph.numbered) {
        const QString prefix = m_lists.nextPrefix(para.ls, para.ilvl, m_fonts, m_codePage);
        if (!prefix.isEmpty()) {
            const QTextCharFormat format =
                paragraph.runs.empty() ? paragraph.markFormat : paragraph.runs.front().format;
            paragraph.text.prepend(prefix);
            paragraph.runs.insert(paragraph.runs.begin(), FormatRun{int(prefix.size()), format});
        }
        paragraph.numbered = true;
    }
    settleDecimalTabs(paragraph.format, paragraph.text);
}

void RtfReader::finishField(const GroupState &ended)
{
    // Only a field with a known kind in a header or footer leaves a placeholder. Elsewhere, the
    // result text read in the group stands.
    const std::optional<FieldState> field = m_fields.end(ended.fieldDepth);
    if (field && field->kind != FieldKind::None && m_stories.kind(ended.story) == StoryKind::HeaderFooter
        && ended.destination == Destination::Body) {
        appendFieldPlaceholder(ended, field->kind);
    }
}

// ---------------------------------------------------------------------------
// Formats

QTextCharFormat RtfReader::charFormat(const CharProps &chars)
{
    // A small ring cache of recent CharProps and their formats, searched linearly. On a miss the
    // new pair overwrites index m_formatCacheNext, which then moves on by one and wraps to 0, so
    // the oldest entry goes first.
    for (int i = 0; i < m_formatCacheUsed; ++i) {
        if (m_formatCache[size_t(i)].first == chars)
            return m_formatCache[size_t(i)].second;
    }
    QTextCharFormat format = makeCharFormat(chars, m_fonts, m_colors);
    m_formatCache[size_t(m_formatCacheNext)] = {chars, format};
    m_formatCacheNext = (m_formatCacheNext + 1) % kFormatCacheSize;
    m_formatCacheUsed = std::min(m_formatCacheUsed + 1, kFormatCacheSize);
    return format;
}

// ---------------------------------------------------------------------------

bool looksLikeRtf(QByteArrayView bytes)
{
    // A UTF-8 byte order mark and leading whitespace may come before {\rtf.
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.sliced(i).startsWith("{\\rtf");
}

QString describeNonRtf(QByteArrayView bytes)
{
    const QString start = QStringLiteral("It does not start with \"{\\rtf\"");
    if (bytes.isEmpty())
        return QStringLiteral("The file is empty.");
    if (bytes.startsWith("%PDF"))
        return start + QStringLiteral("; it looks like a PDF document.");
    // Only the first 64 KiB of a ZIP archive are searched for "word/".
    if (bytes.startsWith("PK\x03\x04")) {
        if (bytes.first(std::min<qsizetype>(bytes.size(), 65536)).indexOf("word/") >= 0)
            return start + QStringLiteral("; it looks like a Word document (.docx), which is a ZIP archive.");
        return start + QStringLiteral("; it looks like a ZIP archive (.docx, .odt or .zip).");
    }
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return start + QStringLiteral("; it looks like an OLE2 compound file, such as a Word 97-2003 .doc.");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return start + QStringLiteral("; it is UTF-16 text, and RTF is 7-bit text.");
    if (bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG") || bytes.startsWith("GIF8")
        || bytes.startsWith("BM"))
        return start + QStringLiteral("; it looks like a picture.");
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // At most 4096 leading whitespace bytes are skipped; then up to 64 bytes are lowercased and
    // compared.
    while (i < bytes.size() && i < 4096 && QChar(bytes[i]).isSpace())
        ++i;
    const QByteArray head = bytes.sliced(i).first(std::min<qsizetype>(bytes.size() - i, 64)).toByteArray().toLower();
    if (head.startsWith("<!doctype html") || head.startsWith("<html"))
        return start + QStringLiteral("; it looks like an HTML page.");
    if (head.startsWith("<?xml"))
        return start + QStringLiteral("; it looks like an XML file.");
    return start + u'.';
}

model::Result<RtfDocument> readRtf(const QByteArray &bytes)
{
    // Bytes that do not look like RTF fail with a description of what they seem to be. The read
    // itself runs inside model::guarded with the out-of-memory message.
    if (!looksLikeRtf(bytes))
        return Error(ErrorCode::NotRtf, {}, describeNonRtf(bytes));
    return model::guarded(QStringLiteral("The document does not fit in memory."),
                          [&] { return RtfReader(bytes).read(); });
}

model::Result<RtfDocument> readRtf(QIODevice &device)
{
    // An unreadable device fails with its own error string; otherwise the whole device is read
    // into memory at once.
    if (!device.isReadable())
        return Error(ErrorCode::PathFileAccessError, {}, device.errorString());
    return readRtf(device.readAll());
}

} // namespace quillary::readers::rtf

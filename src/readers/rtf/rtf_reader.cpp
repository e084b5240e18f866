#include "readers/rtf/rtf_reader.h"

#include "readers/common/guarded.h"
#include "readers/rtf/rtf_code_page.h"
#include "readers/rtf/rtf_keyword.h"
#include "readers/rtf/rtf_picture.h"
#include "readers/rtf/rtf_story_builder.h"
#include "readers/rtf/rtf_text_builder.h"
#include "readers/rtf/rtf_tokenizer.h"

#include <QHash>
#include <QList>
#include <QTextOption>

#include <array>
#include <optional>

// How the reader works: RtfTokenizer cuts the bytes into tokens; RtfReader
// keeps a stack of group states (character and paragraph properties, the
// destination the group's text goes to, the story it belongs to) and acts
// on each control word for the current destination; text is decoded in the
// code page of the current font (or the document's) when something other
// than text comes. Finished paragraphs go to a StoryBuilder per story (the
// body, each header, footer, footnote and text box), which nests them into
// tables by \itap; buildTextDocument turns each story into a QTextDocument.
namespace quillary::readers::rtf {

namespace {

using model::Error;
using model::ErrorCode;
using K = RtfKeyword;

// Limits that keep hostile files bounded; real documents stay far below.
constexpr int kMaxGroupDepth = 1024; // deeper groups are read as skipped
constexpr int kMaxBlocks = 100000;   // paragraphs and cells of a document; the rest is cut
// Qt takes about a tenth of a millisecond to lay out a table cell, and
// twice that for each table the cell's table is nested in (it lays nested
// tables out again per level). Cells count that way: past this many, tables
// go on as text (cells split by tabs, rows by paragraphs).
constexpr int kMaxTableCells = 30000;
constexpr int kMaxTables = 5000;
constexpr int kMaxTableEntries = 32768; // fonts, colours, styles, lists
constexpr int kMaxStyleWords = 512;     // formatting words recorded for one style
constexpr int kMaxFieldDepth = 64;      // fields inside field results
constexpr int kMaxTabStops = 64;
constexpr int kMaxStories = 20000; // headers, footers and footnotes
constexpr int kMaxStyleChain = 8;  // \sbasedon links followed
constexpr int kMaxTitleLength = 4096;
constexpr int kMaxFontNameLength = 256;
constexpr qint64 kMaxPicturePixels = 16'000'000;
constexpr qint64 kMaxDocumentPixels = 64'000'000;
// 22 inches, the largest page side Word accepts; lengths are clamped to twice that.
constexpr int kMaxTwips = 31680;
constexpr int kMaxLength = 2 * kMaxTwips;

int clampTwips(int value)
{
    return std::clamp(value, -kMaxLength, kMaxLength);
}

double px(int twips)
{
    return twips * kPixelsPerTwip;
}

enum class Destination : quint8 {
    Body, // text of the current story
    Skip, // nothing in the group counts
    FontTable,
    ColorTable,
    StyleSheet,
    Info, // \info: only \title is read
    Title,
    Picture, // hexadecimal or \bin picture data
    FieldInstruction,
    ListTable,
    ListOverrideTable,
    LevelText, // \leveltext: bytes are kept raw
    Defaults,  // \defchp, \defpap: formatting words are recorded
    Container, // \object, \upr, \shp: text dropped until \result, \ud or \shprslt
};

// What has to happen when a group ends.
enum GroupEnd : quint16 {
    EndsPicture = 1 << 0,
    EndsField = 1 << 1,
    EndsStyle = 1 << 2,
    EndsFontEntry = 1 << 3,
    EndsList = 1 << 4,
    EndsListLevel = 1 << 5,
    EndsListOverride = 1 << 6,
    EndsLfoLevel = 1 << 7,
    EndsStory = 1 << 8,
    EndsDefaults = 1 << 9,
};

enum class Underline : quint8 { None, Single, Dotted, Dashed, DashDot, Double, Wave };

struct CharProps
{
    int font = -1; // -1: the default font (\deff)
    int halfPoints = 24;
    bool bold = false, italic = false, strike = false, caps = false, smallCaps = false, hidden = false;
    Underline underline = Underline::None;
    int vertical = 0; // 1 \super, -1 \sub
    int raise = 0;    // half points: \up positive, \dn negative
    int color = 0;    // colour table index; 0 is automatic
    int background = 0;
    int expand = 0; // twips
    int scaleX = 100;
    QString href; // set by a HYPERLINK field's result

    bool operator==(const CharProps &) const = default;
};

enum class TabKind : quint8 { Left, Right, Center, Decimal };

struct TabStop
{
    int position = 0;
    TabKind kind = TabKind::Left;
    bool operator==(const TabStop &) const = default;
};

struct ParaProps
{
    int alignment = 0; // 0 left, 1 right, 2 centre, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slMult = false;
    bool pageBreakBefore = false;
    bool inTable = false;
    int itap = 0;
    int ls = 0, ilvl = 0;
    int style = 0;
    int shading = 0; // \cbpat colour index
    QList<TabStop> tabs;
    TabKind pendingTab = TabKind::Left;
};

struct GroupState
{
    Destination destination = Destination::Body;
    Destination resume = Destination::Body; // where \result, \ud and \shprslt go back to
    CharProps chars;
    ParaProps para;
    int ucSkip = 1;
    int story = 0;
    int fieldDepth = 0;
    bool nestTableProps = false;
    quint16 ends = 0;
};

struct FontDef
{
    QString name;
    int charset = 0;
    int codePage = 0; // from \fcharset or \cpg; 0: the document's
    QFont::StyleHint hint = QFont::AnyStyle;
    bool nameDone = false;
};

struct StoredWord
{
    RtfKeyword keyword;
    int param;
    bool hasParam;
};

struct StyleDef
{
    int basedOn = -1;
    std::vector<StoredWord> words;
};

struct LevelTextUnit
{
    char16_t value;
    bool raw; // from text or \'hh (a byte) rather than \u
};

struct ListLevelDef
{
    int nfc = 0;
    int startAt = 1;
    int follow = 0;
    int font = -1;
    std::vector<LevelTextUnit> text;
};

struct ListDef
{
    std::array<ListLevelDef, 9> levels;
};

struct ListOverrideDef
{
    int listId = 0;
    std::array<std::optional<ListLevelDef>, 9> levels;
    std::array<std::optional<int>, 9> startAt;
};

struct ListCounters
{
    std::array<int, 9> value{};
    std::array<bool, 9> started{};
};

struct FieldState
{
    QString instruction;
    FieldKind kind = FieldKind::None;
    bool placeholder = false;
    bool parsed = false;
    QString href;
};

struct PictureState
{
    PictureFormat format = PictureFormat::Unknown;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    QByteArray data;
    int highNibble = -1;
};

enum class StoryKind : quint8 { Body, HeaderFooter, Footnote, TextBox };

enum class BorderTarget : quint8 { None, Cell, Row };

enum class ParagraphEnd : quint8 { Par, Cell, NestCell, Row, NestRow };

// Roman numerals for list numbers (levelnfc 1 and 2).
QString roman(int value)
{
    if (value <= 0 || value >= 4000)
        return QString::number(value);
    static const std::pair<int, const char *> kParts[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                          {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                          {5, "V"},    {4, "IV"},   {1, "I"}};
    QString text;
    for (const auto &[amount, letters] : kParts) {
        while (value >= amount) {
            text += QLatin1String(letters);
            value -= amount;
        }
    }
    return text;
}

// A, B, ... Z, AA, BB, ... as word processors letter their lists.
QString letters(int value)
{
    if (value <= 0)
        return QString::number(value);
    const QChar letter(char16_t(u'A' + (value - 1) % 26));
    return QString((value - 1) / 26 + 1, letter);
}

QString formatListNumber(int value, int nfc)
{
    switch (nfc) {
    case 1: return roman(value);
    case 2: return roman(value).toLower();
    case 3: return letters(value);
    case 4: return letters(value).toLower();
    case 22: return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
    case 23:
    case 255: return {};
    default: return QString::number(value);
    }
}

// Word lists a font once per script it was used with: "Times New Roman
// CYR", "Arial CE", "Times New Roman (Arabic)". The font is the base name.
QString baseFontName(const QString &name)
{
    static const char *const kSuffixes[] = {" CYR",    " CE",       " Greek",    " Tur",
                                            " Baltic", " (Hebrew)", " (Arabic)", " (Vietnamese)"};
    for (const char *suffix : kSuffixes) {
        const QLatin1String ending(suffix);
        if (name.size() > ending.size() && name.endsWith(ending, Qt::CaseInsensitive))
            return name.left(name.size() - ending.size());
    }
    return name;
}

class RtfReader
{
public:
    explicit RtfReader(QByteArrayView input) : m_input(input), m_tokenizer(input)
    {
        m_pictures = std::make_shared<PictureStore>();
        m_stories.push_back(std::make_unique<StoryBuilder>());
        m_storyKinds.push_back(StoryKind::Body);
        m_storyFootnote.push_back(0);
        m_headerFooterStory.fill(-1);
    }

    RtfDocument read();

private:
    GroupState &top() { return m_stack.back(); }
    StoryBuilder &story(int index) { return *m_stories[size_t(index)]; }

    void onGroupStart();
    void onGroupEnd();
    void onControlWord(const RtfToken &token);
    void onControlSymbol(const RtfToken &token);
    void onText(QByteArrayView data);
    void onBinary(QByteArrayView data);
    void finishGroup(const GroupState &ended);

    bool onDestination(RtfKeyword keyword);
    void onStructure(RtfKeyword keyword, int param, bool hasParam);
    void applyFormatting(RtfKeyword keyword, int param, bool hasParam);
    void applyStyle(int number, int depth);
    void replay(const std::vector<StoredWord> &words);
    void onFontTableWord(RtfKeyword keyword, int param, bool hasParam);
    void onListWord(RtfKeyword keyword, int param);
    void onPictureWord(RtfKeyword keyword, int param);
    void onTableWord(RtfKeyword keyword, int param);
    BorderSpec *borderTarget();

    void flushText();
    void routeText(const QString &text);
    void appendBodyText(const QString &text);
    void appendFieldPlaceholder(const GroupState &state, FieldKind kind);
    void endParagraph(ParagraphEnd how);
    void placeTextBoxes(int anchorStory, int depth);
    void prepareParagraph(Paragraph &paragraph, const GroupState &state);
    QString listPrefix(const ParaProps &para);
    QString levelText(const ListLevelDef &level, const std::array<int, 9> &counters, int levelIndex,
                      const std::array<const ListLevelDef *, 9> &levels);
    void parseField(FieldState &field);
    void finishPicture(const GroupState &ended);
    void finishField(const GroupState &ended);
    int newStory(StoryKind kind);

    int codePageNow() const;
    SymbolFont symbolFontNow() const;
    const FontDef *fontDef(int number) const;
    QColor color(int index) const;
    QTextCharFormat charFormat(const CharProps &chars);
    QTextCharFormat makeCharFormat(const CharProps &chars) const;
    QTextBlockFormat blockFormat(const ParaProps &para) const;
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
    int m_defaultFont = 0;
    QHash<int, FontDef> m_fonts;
    int m_fontEntry = -1;
    std::vector<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
    QHash<int, StyleDef> m_styles;
    StyleDef m_styleBeingRead;
    int m_styleNumber = 0;
    bool m_styleIsParagraph = true;
    std::vector<StoredWord> m_defChp, m_defPap;
    std::vector<StoredWord> *m_defaultsTarget = nullptr;

    QHash<int, ListDef> m_lists;
    QHash<int, ListOverrideDef> m_overrides;
    QHash<int, ListCounters> m_listCounters;
    ListDef m_listBeingRead;
    int m_listId = 0;
    ListLevelDef m_levelBeingRead;
    int m_levelIndex = 0;
    bool m_inListLevel = false;
    ListOverrideDef m_overrideBeingRead;
    int m_overrideLs = 0;
    int m_lfoIndex = 0;
    bool m_inListOverride = false;

    std::vector<std::unique_ptr<StoryBuilder>> m_stories;
    std::vector<StoryKind> m_storyKinds;
    std::vector<int> m_storyFootnote; // a footnote story's number
    std::vector<int> m_footnoteStories;
    std::array<int, kHeaderFooterKinds> m_headerFooterStory;
    int m_footnoteCount = 0;

    struct TextBox
    {
        int anchorStory;
        int story;
    };
    std::vector<TextBox> m_textBoxes; // read, waiting for the end of their anchor's paragraph
    std::vector<FieldState> m_fields;
    PictureState m_picture;
    std::shared_ptr<PictureStore> m_pictures;

    BorderTarget m_borderTarget = BorderTarget::None;
    Side m_borderSide = Side::Top;
    int m_rowBorder = 0;
    CellDef m_cellBeingRead;

    RtfPageSetup m_setup;
    RtfPageSetup m_sectionSetup; // the first section's own values
    int m_sectionIndex = 0;
    bool m_pageBreakPending = false;

    QString m_title;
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

void RtfReader::warn(const QString &warning)
{
    if (m_warnings.size() < 100 && !m_warnings.contains(warning))
        m_warnings.append(warning);
}

const FontDef *RtfReader::fontDef(int number) const
{
    auto found = m_fonts.constFind(number < 0 ? m_defaultFont : number);
    if (found == m_fonts.constEnd() && number >= 0)
        found = m_fonts.constFind(m_defaultFont);
    return found == m_fonts.constEnd() ? nullptr : &found.value();
}

QColor RtfReader::color(int index) const
{
    if (index <= 0 || index >= int(m_colors.size()))
        return {};
    return m_colors[size_t(index)];
}

int RtfReader::codePageNow() const
{
    const GroupState &state = m_stack.back();
    if (state.destination == Destination::FontTable) {
        const auto entry = m_fonts.constFind(m_fontEntry);
        if (entry != m_fonts.constEnd() && entry->codePage)
            return entry->codePage;
        return m_codePage;
    }
    const FontDef *font = fontDef(state.chars.font);
    return font && font->codePage ? font->codePage : m_codePage;
}

SymbolFont RtfReader::symbolFontNow() const
{
    const GroupState &state = m_stack.back();
    if (state.destination != Destination::Body)
        return SymbolFont::None;
    const FontDef *font = fontDef(state.chars.font);
    return font ? symbolFontForName(font->name, font->charset) : SymbolFont::None;
}

int RtfReader::tableDepth(const ParaProps &para) const
{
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
    m_stack.push_back(GroupState{});
    for (;;) {
        m_tokenizer.setDbcsCodePage(m_skipDepth > 0 ? 0 : codePageNow());
        const RtfToken token = m_tokenizer.next();
        m_tokenOffset = token.offset;
        if (token.type == RtfToken::Type::End)
            break;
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
    if (!body.paragraph().isEmpty())
        endParagraph(ParagraphEnd::Par);
    for (const TextBox &box : m_textBoxes)
        story(box.anchorStory).addBlocks(std::move(story(box.story).story().blocks), 0);
    body.finish();
    for (auto &builder : m_stories)
        builder->finish();

    RtfDocument document;
    document.title = m_title.simplified();
    document.pageSetup = m_setup;
    document.pictures = m_pictures;
    auto firstSection = [](std::optional<int> &value, const std::optional<int> &section) {
        if (section)
            value = section;
    };
    firstSection(document.pageSetup.paperWidth, m_sectionSetup.paperWidth);
    firstSection(document.pageSetup.paperHeight, m_sectionSetup.paperHeight);
    firstSection(document.pageSetup.marginLeft, m_sectionSetup.marginLeft);
    firstSection(document.pageSetup.marginRight, m_sectionSetup.marginRight);
    firstSection(document.pageSetup.marginTop, m_sectionSetup.marginTop);
    firstSection(document.pageSetup.marginBottom, m_sectionSetup.marginBottom);
    document.pageSetup.landscape = m_setup.landscape || m_sectionSetup.landscape;

    TextBuildOptions options;
    options.pictures = m_pictures;
    options.defaultTabTwips = m_setup.defaultTab;
    std::vector<const Story *> notes;
    for (int index : m_footnoteStories)
        notes.push_back(&story(index).story());
    document.body = buildTextDocument(story(0).story(), notes, options);
    for (int kind = 0; kind < kHeaderFooterKinds; ++kind) {
        const int index = m_headerFooterStory[size_t(kind)];
        if (index >= 0)
            document.headerFooters[size_t(kind)] = buildTextDocument(story(index).story(), {}, options);
    }
    if (m_truncated)
        warn(QStringLiteral("The document has more than %1 paragraphs; the rest is left out.").arg(kMaxBlocks));
    document.warnings = m_warnings;
    return document;
}

void RtfReader::onGroupStart()
{
    const GroupState &parent = top();
    if (parent.destination == Destination::Skip) {
        ++m_skipDepth;
        return;
    }
    if (m_stack.size() >= size_t(kMaxGroupDepth)) {
        warn(QStringLiteral("Groups nest deeper than %1; the deeper ones are left out.").arg(kMaxGroupDepth));
        ++m_skipDepth;
        return;
    }
    GroupState child = parent;
    child.ends = 0;
    m_stack.push_back(std::move(child));
    GroupState &state = top();
    // Each group directly inside the font table or style sheet is one entry.
    const GroupState &outer = m_stack[m_stack.size() - 2];
    if (state.destination == Destination::StyleSheet && !(outer.ends & EndsStyle)) {
        state.ends |= EndsStyle;
        m_styleBeingRead = StyleDef{};
        m_styleNumber = 0;
        m_styleIsParagraph = true;
    } else if (state.destination == Destination::FontTable && !(outer.ends & EndsFontEntry)) {
        state.ends |= EndsFontEntry;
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
    GroupState ended = std::move(m_stack.back());
    m_stack.pop_back();
    if (ended.ends)
        finishGroup(ended);
}

void RtfReader::finishGroup(const GroupState &ended)
{
    if (ended.ends & EndsPicture)
        finishPicture(ended);
    if (ended.ends & EndsField)
        finishField(ended);
    if (ended.ends & EndsStyle) {
        if (m_styleIsParagraph && m_styles.size() < kMaxTableEntries)
            m_styles.insert(m_styleNumber, std::move(m_styleBeingRead));
        m_styleBeingRead = StyleDef{};
    }
    if (ended.ends & EndsFontEntry)
        m_fontEntry = -1;
    if (ended.ends & EndsListLevel) {
        m_inListLevel = false;
        if (m_inListOverride) {
            if (m_lfoIndex >= 0 && m_lfoIndex < 9)
                m_overrideBeingRead.levels[size_t(m_lfoIndex)] = m_levelBeingRead;
        } else if (m_levelIndex < 9) {
            m_listBeingRead.levels[size_t(m_levelIndex)] = m_levelBeingRead;
            ++m_levelIndex;
        }
    }
    if (ended.ends & EndsLfoLevel)
        ++m_lfoIndex;
    if (ended.ends & EndsList) {
        if (m_lists.size() < kMaxTableEntries)
            m_lists.insert(m_listId, m_listBeingRead);
    }
    if (ended.ends & EndsListOverride) {
        m_inListOverride = false;
        if (m_overrides.size() < kMaxTableEntries)
            m_overrides.insert(m_overrideLs, m_overrideBeingRead);
    }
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
        if (m_storyKinds[size_t(ended.story)] == StoryKind::TextBox)
            m_textBoxes.push_back({top().story, ended.story});
    }
    if (ended.ends & EndsDefaults) {
        replay(m_defaultsTarget == &m_defChp ? m_defChp : m_defPap);
        m_defaultsTarget = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Control words

void RtfReader::onControlWord(const RtfToken &token)
{
    flushText();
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
    case Destination::FontTable: onFontTableWord(keyword, param, hasParam); return;
    case Destination::ColorTable:
        if (keyword == K::Red)
            m_red = std::clamp(param, 0, 255);
        else if (keyword == K::Green)
            m_green = std::clamp(param, 0, 255);
        else if (keyword == K::Blue)
            m_blue = std::clamp(param, 0, 255);
        return;
    case Destination::StyleSheet:
        switch (keyword) {
        case K::S:
            m_styleNumber = param;
            m_styleIsParagraph = true;
            return;
        case K::Cs:
        case K::Ds:
        case K::Ts:
            m_styleNumber = param;
            m_styleIsParagraph = false;
            return;
        case K::SBasedOn: m_styleBeingRead.basedOn = param; return;
        default:
            if (isFormattingKeyword(keyword) && keyword != K::Plain
                && m_styleBeingRead.words.size() < size_t(kMaxStyleWords))
                m_styleBeingRead.words.push_back({keyword, param, hasParam});
            return;
        }
    case Destination::Defaults:
        if (m_defaultsTarget && isFormattingKeyword(keyword) && keyword != K::Plain
            && m_defaultsTarget->size() < size_t(kMaxStyleWords))
            m_defaultsTarget->push_back({keyword, param, hasParam});
        return;
    case Destination::ListTable:
    case Destination::ListOverrideTable: onListWord(keyword, param); return;
    case Destination::Picture: onPictureWord(keyword, param); return;
    case Destination::Body: onStructure(keyword, param, hasParam); return;
    case Destination::Title:
    case Destination::FieldInstruction:
    case Destination::LevelText:
        // Characters written as control words still belong to the text.
        if (keyword == K::Tab || keyword == K::EmDash || keyword == K::EnDash || keyword == K::LQuote
            || keyword == K::RQuote || keyword == K::LDblQuote || keyword == K::RDblQuote || keyword == K::Bullet
            || keyword == K::EmSpace || keyword == K::EnSpace)
            onStructure(keyword, param, hasParam);
        else if (keyword == K::F && state.destination == Destination::LevelText && m_inListLevel)
            m_levelBeingRead.font = param;
        return;
    case Destination::Info:
    case Destination::Container:
    case Destination::Skip: return;
    }
}

// Destination words: true when `keyword` was one (and was handled).
bool RtfReader::onDestination(RtfKeyword keyword)
{
    GroupState &state = top();
    const bool inBody = state.destination == Destination::Body;
    switch (keyword) {
    case K::Rtf: return true;
    case K::FontTable: state.destination = Destination::FontTable; return true;
    case K::ColorTable:
        state.destination = Destination::ColorTable;
        m_red = m_green = m_blue = -1;
        return true;
    case K::StyleSheet: state.destination = Destination::StyleSheet; return true;
    case K::Info: state.destination = Destination::Info; return true;
    case K::Title:
        state.destination = state.destination == Destination::Info ? Destination::Title : Destination::Skip;
        return true;
    case K::ListTable: state.destination = Destination::ListTable; return true;
    case K::ListOverrideTable: state.destination = Destination::ListOverrideTable; return true;
    case K::Pict:
        if (!inBody) {
            state.destination = Destination::Skip;
            return true;
        }
        state.destination = Destination::Picture;
        state.ends |= EndsPicture;
        m_picture = PictureState{};
        return true;
    case K::ShpPict: return true; // the \pict inside is the picture to show
    case K::Field:
        if (inBody && m_fields.size() < size_t(kMaxFieldDepth)) {
            m_fields.push_back(FieldState{});
            state.fieldDepth = int(m_fields.size());
            state.ends |= EndsField;
        }
        return true;
    case K::FldInst:
        if (state.fieldDepth > 0 && state.fieldDepth <= int(m_fields.size()) && inBody)
            state.destination = Destination::FieldInstruction;
        else
            state.destination = Destination::Skip;
        return true;
    case K::FldRslt: {
        if (!inBody || state.fieldDepth <= 0 || state.fieldDepth > int(m_fields.size()))
            return true;
        FieldState &field = m_fields[size_t(state.fieldDepth - 1)];
        parseField(field);
        if (field.kind != FieldKind::None && m_storyKinds[size_t(state.story)] == StoryKind::HeaderFooter) {
            // The result is the number when the file was saved; each page shows its own.
            field.placeholder = true;
            state.destination = Destination::Skip;
        } else if (!field.href.isEmpty()) {
            state.chars.href = field.href;
        }
        return true;
    }
    case K::Header:
    case K::HeaderL:
    case K::HeaderR:
    case K::HeaderF:
    case K::Footer:
    case K::FooterL:
    case K::FooterR:
    case K::FooterF: {
        const int kind = int(keyword) - int(K::Header);
        // Only the first section's headers and footers are used.
        if (!inBody || m_headerFooterStory[size_t(kind)] >= 0 || m_storyKinds[size_t(state.story)] != StoryKind::Body) {
            state.destination = Destination::Skip;
            return true;
        }
        const int index = newStory(StoryKind::HeaderFooter);
        if (index < 0) {
            state.destination = Destination::Skip;
            return true;
        }
        m_headerFooterStory[size_t(kind)] = index;
        state.story = index;
        state.ends |= EndsStory;
        state.para = ParaProps{};
        return true;
    }
    case K::Footnote: {
        const int index = inBody ? newStory(StoryKind::Footnote) : -1;
        if (index < 0) {
            state.destination = Destination::Skip;
            return true;
        }
        m_storyFootnote[size_t(index)] = ++m_footnoteCount;
        m_footnoteStories.push_back(index);
        state.story = index;
        state.ends |= EndsStory;
        state.para = ParaProps{};
        return true;
    }
    case K::ListText:
    case K::PnText:
        if (inBody)
            story(state.story).paragraph().numbered = true;
        return true;
    case K::Object:
    case K::Upr:
    case K::Shp:
    case K::ShpInst:
        if (state.destination != Destination::Container)
            state.resume = state.destination;
        state.destination = Destination::Container;
        return true;
    case K::ShpTxt: {
        // A text box: its paragraphs go after the paragraph the shape is anchored in.
        const int index = state.destination == Destination::Container && state.resume == Destination::Body
                              ? newStory(StoryKind::TextBox)
                              : -1;
        if (index < 0) {
            state.destination = Destination::Skip;
            return true;
        }
        state.destination = Destination::Body;
        state.story = index;
        state.ends |= EndsStory;
        state.para = ParaProps{};
        return true;
    }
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
        m_defaultsTarget = keyword == K::DefChp ? &m_defChp : &m_defPap;
        m_defaultsTarget->clear();
        state.ends |= EndsDefaults;
        return true;
    case K::List:
        if (state.destination == Destination::ListTable) {
            state.ends |= EndsList;
            m_listBeingRead = ListDef{};
            m_listId = 0;
            m_levelIndex = 0;
        }
        return true;
    case K::ListLevel:
        if (state.destination == Destination::ListTable || state.destination == Destination::ListOverrideTable) {
            state.ends |= EndsListLevel;
            m_levelBeingRead = ListLevelDef{};
            m_inListLevel = true;
        }
        return true;
    case K::ListOverride:
        if (state.destination == Destination::ListOverrideTable) {
            state.ends |= EndsListOverride;
            m_overrideBeingRead = ListOverrideDef{};
            m_overrideLs = 0;
            m_lfoIndex = 0;
            m_inListOverride = true;
        }
        return true;
    case K::LfoLevel:
        if (state.destination == Destination::ListOverrideTable)
            state.ends |= EndsLfoLevel;
        return true;
    case K::LevelText:
        state.destination = m_inListLevel ? Destination::LevelText : Destination::Skip;
        if (m_inListLevel)
            m_levelBeingRead.text.clear();
        return true;
    default: break;
    }
    return false;
}

int RtfReader::newStory(StoryKind kind)
{
    if (m_stories.size() >= size_t(kMaxStories))
        return -1;
    m_stories.push_back(std::make_unique<StoryBuilder>());
    m_storyKinds.push_back(kind);
    m_storyFootnote.push_back(0);
    return int(m_stories.size() - 1);
}

void RtfReader::onFontTableWord(RtfKeyword keyword, int param, bool hasParam)
{
    if (keyword == K::F) {
        if (m_fonts.size() >= kMaxTableEntries && !m_fonts.contains(param))
            return;
        m_fontEntry = param;
        m_fonts[param] = FontDef{};
        return;
    }
    auto entry = m_fonts.find(m_fontEntry);
    if (entry == m_fonts.end())
        return;
    switch (keyword) {
    case K::FCharset:
        entry->charset = param;
        if (!entry->codePage || !hasParam)
            entry->codePage = codePageForCharset(param);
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

void RtfReader::onListWord(RtfKeyword keyword, int param)
{
    switch (keyword) {
    case K::LevelNfc:
    case K::LevelNfcN:
        if (m_inListLevel)
            m_levelBeingRead.nfc = param;
        break;
    case K::LevelStartAt:
        if (m_inListLevel)
            m_levelBeingRead.startAt = std::clamp(param, -1000000, 1000000);
        else if (m_inListOverride && m_lfoIndex >= 0 && m_lfoIndex < 9)
            m_overrideBeingRead.startAt[size_t(m_lfoIndex)] = std::clamp(param, -1000000, 1000000);
        break;
    case K::LevelFollow:
        if (m_inListLevel)
            m_levelBeingRead.follow = param;
        break;
    case K::F:
        if (m_inListLevel)
            m_levelBeingRead.font = param;
        break;
    case K::ListId:
        if (m_inListOverride)
            m_overrideBeingRead.listId = param;
        else
            m_listId = param;
        break;
    case K::Ls:
        if (m_inListOverride)
            m_overrideLs = param;
        break;
    default: break;
    }
}

void RtfReader::onPictureWord(RtfKeyword keyword, int param)
{
    const int length = std::clamp(param, 0, kMaxLength);
    switch (keyword) {
    case K::PngBlip: m_picture.format = PictureFormat::Png; break;
    case K::JpegBlip: m_picture.format = PictureFormat::Jpeg; break;
    case K::WMetafile: m_picture.format = PictureFormat::Wmf; break;
    case K::EmfBlip: m_picture.format = PictureFormat::Emf; break;
    case K::DiBitmap: m_picture.format = PictureFormat::Dib; break;
    case K::WBitmap:
    case K::MacPict:
    case K::PmMetafile: m_picture.format = PictureFormat::Other; break;
    case K::PicW: m_picture.picw = length; break;
    case K::PicH: m_picture.pich = length; break;
    case K::PicWGoal: m_picture.goalw = length; break;
    case K::PicHGoal: m_picture.goalh = length; break;
    case K::PicScaleX: m_picture.scalex = std::clamp(param, 1, 1000); break;
    case K::PicScaleY: m_picture.scaley = std::clamp(param, 1, 1000); break;
    default: break;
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
    case K::Deff: m_defaultFont = param; return;
    case K::DefTab: m_setup.defaultTab = std::clamp(param, 20, kMaxTwips); return;

    // Page setup: the document's, then the first section's.
    case K::PaperW: m_setup.paperWidth = param; return;
    case K::PaperH: m_setup.paperHeight = param; return;
    case K::MargL: m_setup.marginLeft = param; return;
    case K::MargR: m_setup.marginRight = param; return;
    case K::MargT: m_setup.marginTop = param; return;
    case K::MargB: m_setup.marginBottom = param; return;
    case K::Landscape: m_setup.landscape = true; return;
    case K::FacingP: m_setup.facingPages = true; return;
    case K::PgWSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.paperWidth = param;
        return;
    case K::PgHSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.paperHeight = param;
        return;
    case K::MargLSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.marginLeft = param;
        return;
    case K::MargRSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.marginRight = param;
        return;
    case K::MargTSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.marginTop = param;
        return;
    case K::MargBSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.marginBottom = param;
        return;
    case K::LndscpSxn:
        if (m_sectionIndex == 0)
            m_sectionSetup.landscape = true;
        return;
    case K::TitlePg:
        if (m_sectionIndex == 0)
            m_setup.titlePage = true;
        return;
    case K::HeaderY:
        if (m_sectionIndex == 0)
            m_setup.headerY = std::clamp(param, 0, kMaxTwips);
        return;
    case K::FooterY:
        if (m_sectionIndex == 0)
            m_setup.footerY = std::clamp(param, 0, kMaxTwips);
        return;
    case K::PgnStarts:
        if (m_sectionIndex == 0)
            m_setup.firstPageNumber = std::clamp(param, 0, 1000000);
        return;
    case K::Sectd: return;
    case K::Sect:
        if (!story(state.story).paragraph().isEmpty())
            endParagraph(ParagraphEnd::Par);
        if (state.story == 0) {
            ++m_sectionIndex;
            m_pageBreakPending = true;
        }
        return;
    case K::SbkNone:
    case K::SbkCol: m_pageBreakPending = false; return;
    case K::SbkPage:
    case K::SbkEven:
    case K::SbkOdd: return;

    // Breaks.
    case K::Par: endParagraph(ParagraphEnd::Par); return;
    case K::Cell: endParagraph(ParagraphEnd::Cell); return;
    case K::NestCell: endParagraph(ParagraphEnd::NestCell); return;
    case K::Row: endParagraph(ParagraphEnd::Row); return;
    case K::NestRow: endParagraph(ParagraphEnd::NestRow); return;
    case K::Page:
        if (state.story != 0) {
            endParagraph(ParagraphEnd::Par);
            return;
        }
        if (!story(0).paragraph().isEmpty())
            endParagraph(ParagraphEnd::Par);
        m_pageBreakPending = true;
        return;
    case K::Line:
    case K::Column: routeText(QString(QChar::LineSeparator)); return;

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
        // \uN: a signed 16-bit number; some writers give code points past U+FFFF directly.
        qint64 value = param;
        if (value < 0)
            value += 65536;
        if (value >= 0 && value <= 0x10FFFF) {
            QString text;
            if (value > 0xFFFF) {
                const char32_t codePoint = char32_t(value);
                text = QString::fromUcs4(&codePoint, 1);
            } else {
                QChar c{char16_t(value)};
                const SymbolFont symbol = symbolFontNow();
                if (symbol != SymbolFont::None)
                    c = symbolFontChar(symbol, c.unicode());
                if (state.destination == Destination::LevelText) {
                    if (m_levelBeingRead.text.size() < 64)
                        m_levelBeingRead.text.push_back({c.unicode(), false});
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
    case K::Chftn: {
        const int number = m_storyKinds[size_t(state.story)] == StoryKind::Footnote
                               ? m_storyFootnote[size_t(state.story)]
                               : m_footnoteCount + 1;
        routeText(QString::number(number));
        return;
    }

    // Styles.
    case K::S:
        state.para.style = param;
        applyStyle(param, 0);
        return;
    case K::Cs: return;

    // Paragraph words that are not formatting.
    case K::Pard: {
        state.para = ParaProps{};
        replay(m_defPap);
        m_borderTarget = BorderTarget::None;
        return;
    }
    case K::InTbl: state.para.inTable = true; return;
    case K::Itap: state.para.itap = std::clamp(param, 0, StoryBuilder::kMaxTableDepth); return;
    case K::Ls: state.para.ls = param; return;
    case K::Ilvl: state.para.ilvl = std::clamp(param, 0, 8); return;

    default: break;
    }
    if (isFormattingKeyword(keyword)) {
        applyFormatting(keyword, param, hasParam);
        return;
    }
    onTableWord(keyword, param);
}

void RtfReader::applyStyle(int number, int depth)
{
    const auto found = m_styles.constFind(number);
    if (found == m_styles.constEnd() || depth >= kMaxStyleChain)
        return;
    if (found->basedOn >= 0 && found->basedOn != number)
        applyStyle(found->basedOn, depth + 1);
    replay(found->words);
}

void RtfReader::replay(const std::vector<StoredWord> &words)
{
    for (const StoredWord &word : words)
        applyFormatting(word.keyword, word.param, word.hasParam);
}

void RtfReader::applyFormatting(RtfKeyword keyword, int param, bool hasParam)
{
    CharProps &chars = top().chars;
    ParaProps &para = top().para;
    // A toggle word without a parameter (or with a non-zero one) turns on.
    const bool on = !hasParam || param != 0;
    switch (keyword) {
    case K::F: chars.font = param; return;
    case K::Plain: {
        const QString href = chars.href;
        chars = CharProps{};
        chars.href = href;
        replay(m_defChp);
        return;
    }
    case K::B: chars.bold = on; return;
    case K::I: chars.italic = on; return;
    case K::Ul:
    case K::UlTh:
    case K::UlW: chars.underline = on ? Underline::Single : Underline::None; return;
    case K::UlD: chars.underline = on ? Underline::Dotted : Underline::None; return;
    case K::UlDash: chars.underline = on ? Underline::Dashed : Underline::None; return;
    case K::UlDashD:
    case K::UlDashDD: chars.underline = on ? Underline::DashDot : Underline::None; return;
    case K::UlDb: chars.underline = on ? Underline::Double : Underline::None; return;
    case K::UlWave: chars.underline = on ? Underline::Wave : Underline::None; return;
    case K::UlNone: chars.underline = Underline::None; return;
    case K::Strike:
    case K::StrikeD: chars.strike = on; return;
    case K::Super: chars.vertical = 1; return;
    case K::Sub: chars.vertical = -1; return;
    case K::NoSuperSub:
        chars.vertical = 0;
        chars.raise = 0;
        return;
    case K::Up: chars.raise = std::clamp(hasParam ? param : 6, -3276, 3276); return;
    case K::Dn: chars.raise = -std::clamp(hasParam ? param : 6, -3276, 3276); return;
    case K::Caps: chars.caps = on; return;
    case K::Scaps: chars.smallCaps = on; return;
    case K::V: chars.hidden = on; return;
    case K::Fs: chars.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24; return;
    case K::Cf: chars.color = std::max(0, param); return;
    case K::Cb:
    case K::Highlight:
    case K::ChCbPat: chars.background = std::max(0, param); return;
    case K::Expnd: chars.expand = std::clamp(param, -2000, 2000) * 5; return; // quarter points
    case K::ExpndTw: chars.expand = std::clamp(param, -10000, 10000); return;
    case K::CharScaleX: chars.scaleX = hasParam ? std::clamp(param, 1, 600) : 100; return;

    case K::Ql: para.alignment = 0; return;
    case K::Qr: para.alignment = 1; return;
    case K::Qc: para.alignment = 2; return;
    case K::Qj:
    case K::Qd: para.alignment = 3; return;
    case K::Li:
    case K::Lin: para.li = clampTwips(param); return;
    case K::Ri:
    case K::Rin: para.ri = clampTwips(param); return;
    case K::Fi: para.fi = clampTwips(param); return;
    case K::Sb: para.sb = std::clamp(param, 0, kMaxTwips); return;
    case K::Sa: para.sa = std::clamp(param, 0, kMaxTwips); return;
    case K::Sl: para.sl = hasParam ? std::clamp(param, -kMaxTwips, kMaxTwips) : 0; return;
    case K::SlMult: para.slMult = on; return;
    case K::Tqr: para.pendingTab = TabKind::Right; return;
    case K::Tqc: para.pendingTab = TabKind::Center; return;
    case K::Tqdec: para.pendingTab = TabKind::Decimal; return;
    case K::Tx:
        if (para.tabs.size() < kMaxTabStops)
            para.tabs.append(TabStop{std::clamp(param, 0, kMaxTwips), para.pendingTab});
        para.pendingTab = TabKind::Left;
        return;
    case K::Tb: para.pendingTab = TabKind::Left; return; // a bar, not a stop
    case K::Keep:
    case K::KeepN: return;
    case K::PageBB: para.pageBreakBefore = on; return;
    case K::CbPat: para.shading = std::max(0, param); return;
    default: return;
    }
}

BorderSpec *RtfReader::borderTarget()
{
    switch (m_borderTarget) {
    case BorderTarget::Cell: return &m_cellBeingRead.borders[size_t(m_borderSide)];
    case BorderTarget::Row: {
        const int depth = top().nestTableProps ? std::max(2, tableDepth(top().para)) : 1;
        return &story(top().story).rowDef(depth).borders[size_t(m_rowBorder)];
    }
    case BorderTarget::None: return nullptr;
    }
    return nullptr;
}

void RtfReader::onTableWord(RtfKeyword keyword, int param)
{
    GroupState &state = top();
    // Rows of nested tables are defined in \nesttableprops, after their cells.
    const int depth = state.nestTableProps ? std::max(2, tableDepth(state.para)) : 1;
    RowDef &row = story(state.story).rowDef(depth);
    switch (keyword) {
    case K::Trowd:
        row = RowDef{};
        m_cellBeingRead = CellDef{};
        m_borderTarget = BorderTarget::None;
        return;
    case K::TrLeft: row.left = clampTwips(param); return;
    case K::TrGaph: row.gap = std::clamp(param, 0, kMaxTwips); return;
    case K::TrPaddT:
    case K::TrPaddL:
    case K::TrPaddB:
    case K::TrPaddR: {
        const Side side = keyword == K::TrPaddT   ? Side::Top
                          : keyword == K::TrPaddL ? Side::Left
                          : keyword == K::TrPaddB ? Side::Bottom
                                                  : Side::Right;
        row.padding[size_t(side)] = std::clamp(param, 0, kMaxTwips);
        return;
    }
    case K::TrPaddFT:
    case K::TrPaddFL:
    case K::TrPaddFB:
    case K::TrPaddFR: {
        // The unit: 3 is twips; 0 means the value is not used.
        const Side side = keyword == K::TrPaddFT   ? Side::Top
                          : keyword == K::TrPaddFL ? Side::Left
                          : keyword == K::TrPaddFB ? Side::Bottom
                                                   : Side::Right;
        row.paddingSet[size_t(side)] = param == 3;
        return;
    }
    case K::TrQl: row.alignment = 0; return;
    case K::TrQc: row.alignment = 1; return;
    case K::TrQr: row.alignment = 2; return;
    case K::TrHdr: row.header = true; return;
    case K::Cellx:
        if (row.cells.size() < size_t(StoryBuilder::kMaxCellsPerRow)) {
            m_cellBeingRead.right = clampTwips(param);
            row.cells.push_back(m_cellBeingRead);
        }
        m_cellBeingRead = CellDef{};
        m_borderTarget = BorderTarget::None;
        return;
    case K::ClMgf: m_cellBeingRead.mergeFirst = true; return;
    case K::ClMrg: m_cellBeingRead.merged = true; return;
    case K::ClVmgf: m_cellBeingRead.vMergeFirst = true; return;
    case K::ClVmrg: m_cellBeingRead.vMerged = true; return;
    case K::ClCbPat: m_cellBeingRead.background = color(param); return;
    case K::ClCfPat: m_cellBeingRead.foreground = color(param); return;
    case K::ClShdng: m_cellBeingRead.shading = std::clamp(param, 0, 10000); return;
    case K::ClVertAlT: m_cellBeingRead.verticalAlignment = Qt::AlignTop; return;
    case K::ClVertAlC: m_cellBeingRead.verticalAlignment = Qt::AlignVCenter; return;
    case K::ClVertAlB: m_cellBeingRead.verticalAlignment = Qt::AlignBottom; return;
    case K::ClBrdrT:
    case K::ClBrdrL:
    case K::ClBrdrB:
    case K::ClBrdrR:
        m_borderTarget = BorderTarget::Cell;
        m_borderSide = Side(int(keyword) - int(K::ClBrdrT));
        m_cellBeingRead.borders[size_t(m_borderSide)] = BorderSpec{BorderSpec::Style::Solid, 0, {}};
        return;
    case K::TrBrdrT:
    case K::TrBrdrL:
    case K::TrBrdrB:
    case K::TrBrdrR:
    case K::TrBrdrH:
    case K::TrBrdrV:
        m_borderTarget = BorderTarget::Row;
        m_rowBorder = int(keyword) - int(K::TrBrdrT);
        row.borders[size_t(m_rowBorder)] = BorderSpec{BorderSpec::Style::Solid, 0, {}};
        return;
    case K::BrdrT:
    case K::BrdrL:
    case K::BrdrB:
    case K::BrdrR:
    case K::Box:
    case K::BrdrBtw:
    case K::BrdrBar:
        // Paragraph borders are not drawn; their \brdr words must not land on a cell.
        m_borderTarget = BorderTarget::None;
        return;
    default: break;
    }
    BorderSpec *border = borderTarget();
    if (!border)
        return;
    switch (keyword) {
    case K::BrdrS:
    case K::BrdrTh:
    case K::BrdrHair: border->style = BorderSpec::Style::Solid; return;
    case K::BrdrDb: border->style = BorderSpec::Style::Double; return;
    case K::BrdrDot: border->style = BorderSpec::Style::Dotted; return;
    case K::BrdrDash: border->style = BorderSpec::Style::Dashed; return;
    case K::BrdrNone:
    case K::BrdrNil:
    case K::BrdrTbl: border->style = BorderSpec::Style::None; return;
    case K::BrdrW: border->widthTwips = std::clamp(param, 0, 1440); return;
    case K::BrdrCf: border->color = color(param); return;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Control symbols and text

void RtfReader::onControlSymbol(const RtfToken &token)
{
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
        if (token.param < 0)
            return;
        if (state.destination == Destination::LevelText) {
            if (m_levelBeingRead.text.size() < 64)
                m_levelBeingRead.text.push_back({char16_t(token.param), true});
            return;
        }
        if (state.destination == Destination::Picture)
            return;
        m_pending.append(char(token.param));
        return;
    case '\\':
    case '{':
    case '}':
        if (state.destination == Destination::LevelText) {
            m_levelBeingRead.text.push_back({char16_t(uchar(symbol)), true});
            return;
        }
        m_pending.append(symbol);
        return;
    default: break;
    }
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
    case Destination::Picture:
        for (const char byte : data) {
            int value;
            if (byte >= '0' && byte <= '9')
                value = byte - '0';
            else if (byte >= 'a' && byte <= 'f')
                value = byte - 'a' + 10;
            else if (byte >= 'A' && byte <= 'F')
                value = byte - 'A' + 10;
            else
                continue;
            if (m_picture.highNibble < 0) {
                m_picture.highNibble = value;
            } else {
                m_picture.data.append(char(m_picture.highNibble * 16 + value));
                m_picture.highNibble = -1;
            }
        }
        return;
    case Destination::LevelText:
        for (const char byte : data) {
            if (m_levelBeingRead.text.size() < 64)
                m_levelBeingRead.text.push_back({char16_t(uchar(byte)), true});
        }
        return;
    case Destination::Body:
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
    if (top().destination == Destination::Picture) {
        m_picture.data.append(data);
        m_picture.highNibble = -1;
    }
}

void RtfReader::flushText()
{
    if (m_pending.isEmpty())
        return;
    QString text;
    const SymbolFont symbol = symbolFontNow();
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
    case Destination::Title:
        if (m_title.size() < kMaxTitleLength)
            m_title += text.left(kMaxTitleLength - m_title.size());
        return;
    case Destination::FieldInstruction:
        if (state.fieldDepth > 0 && state.fieldDepth <= int(m_fields.size())) {
            QString &instruction = m_fields[size_t(state.fieldDepth - 1)].instruction;
            if (instruction.size() < 4096)
                instruction += text;
        }
        return;
    case Destination::FontTable: {
        auto entry = m_fonts.find(m_fontEntry);
        if (entry == m_fonts.end())
            return;
        for (const QChar c : text) {
            if (c == u';') {
                entry->nameDone = true;
                entry->name = baseFontName(entry->name.trimmed());
            } else if (!entry->nameDone && entry->name.size() < kMaxFontNameLength) {
                entry->name += c;
            }
        }
        return;
    }
    case Destination::ColorTable:
        for (const QChar c : text) {
            if (c != u';' || m_colors.size() >= size_t(kMaxTableEntries))
                continue;
            m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                                   ? QColor()
                                   : QColor(std::max(0, m_red), std::max(0, m_green), std::max(0, m_blue)));
            m_red = m_green = m_blue = -1;
        }
        return;
    case Destination::LevelText:
        for (const QChar c : text)
            if (m_levelBeingRead.text.size() < 64)
                m_levelBeingRead.text.push_back({c.unicode(), false});
        return;
    default: return;
    }
}

void RtfReader::appendBodyText(const QString &text)
{
    const GroupState &state = top();
    if (state.chars.hidden || m_truncated)
        return;
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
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
    story(state.story).paragraph().append(QStringLiteral("1"), format);
}

// ---------------------------------------------------------------------------
// Paragraphs, lists, fields and pictures

void RtfReader::endParagraph(ParagraphEnd how)
{
    GroupState &state = top();
    if (state.destination != Destination::Body || m_truncated)
        return;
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
        m_cells += 1 << (depth - 1);
    }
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
        if (!builder.paragraph().isEmpty())
            prepareParagraph(builder.paragraph(), state);
        builder.endRow(how == ParagraphEnd::Row ? 1 : std::max(2, depth));
        break;
    }
    m_tables += std::max(0, builder.openTableDepth() - openBefore);
    placeTextBoxes(state.story, builder.openTableDepth());
}

void RtfReader::placeTextBoxes(int anchorStory, int depth)
{
    for (auto box = m_textBoxes.begin(); box != m_textBoxes.end();) {
        if (box->anchorStory != anchorStory) {
            ++box;
            continue;
        }
        story(anchorStory).addBlocks(std::move(story(box->story).story().blocks), depth);
        box = m_textBoxes.erase(box);
    }
}

void RtfReader::prepareParagraph(Paragraph &paragraph, const GroupState &state)
{
    const ParaProps &para = state.para;
    paragraph.format = blockFormat(para);
    paragraph.markFormat = charFormat(state.chars);
    paragraph.spaceBefore = para.sb;
    paragraph.spaceAfter = para.sa;
    if (state.story == 0 && m_pageBreakPending) {
        paragraph.format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pageBreakPending = false;
    }
    if (para.ls > 0 && !paragraph.numbered) {
        const QString prefix = listPrefix(para);
        if (!prefix.isEmpty()) {
            const QTextCharFormat format =
                paragraph.runs.empty() ? paragraph.markFormat : paragraph.runs.front().format;
            paragraph.text.prepend(prefix);
            paragraph.runs.insert(paragraph.runs.begin(), FormatRun{int(prefix.size()), format});
        }
        paragraph.numbered = true;
    }
}

QString RtfReader::listPrefix(const ParaProps &para)
{
    const auto override = m_overrides.constFind(para.ls);
    if (override == m_overrides.constEnd())
        return {};
    const auto list = m_lists.constFind(override->listId);
    std::array<const ListLevelDef *, 9> levels{};
    static const ListLevelDef kDefaultLevel;
    for (size_t i = 0; i < 9; ++i) {
        if (override->levels[i])
            levels[i] = &*override->levels[i];
        else if (list != m_lists.constEnd())
            levels[i] = &list->levels[i];
        else
            levels[i] = &kDefaultLevel;
    }
    const int level = std::clamp(para.ilvl, 0, 8);
    ListCounters &counters = m_listCounters[override->listId];
    if (counters.started[size_t(level)]) {
        ++counters.value[size_t(level)];
    } else {
        const std::optional<int> start = override->startAt[size_t(level)];
        counters.value[size_t(level)] = start ? *start : levels[size_t(level)]->startAt;
        counters.started[size_t(level)] = true;
    }
    for (int deeper = level + 1; deeper < 9; ++deeper)
        counters.started[size_t(deeper)] = false;
    return levelText(*levels[size_t(level)], counters.value, level, levels);
}

// The number text of a list level: \leveltext is a length, then characters
// where the values 0-8 stand for the numbers of those levels.
QString RtfReader::levelText(const ListLevelDef &level, const std::array<int, 9> &counters, int levelIndex,
                             const std::array<const ListLevelDef *, 9> &levels)
{
    QString text;
    const FontDef *font = level.font >= 0 ? fontDef(level.font) : nullptr;
    const SymbolFont symbol = font ? symbolFontForName(font->name, font->charset) : SymbolFont::None;
    const int codePage = font && font->codePage ? font->codePage : m_codePage;
    if (level.text.empty()) {
        text =
            level.nfc == 23 ? QString(QChar(0x2022)) : formatListNumber(counters[size_t(levelIndex)], level.nfc) + u'.';
    } else {
        const size_t length = std::min<size_t>(level.text.front().value, level.text.size() - 1);
        for (size_t i = 1; i <= length; ++i) {
            const LevelTextUnit unit = level.text[i];
            if (unit.raw && unit.value < 9) {
                const size_t other = unit.value;
                text += formatListNumber(counters[other], levels[other]->nfc);
            } else if (unit.raw && unit.value >= 0x80) {
                if (symbol != SymbolFont::None)
                    text += symbolFontChar(symbol, unit.value);
                else
                    text += decodeCodePage(codePage, QByteArray(1, char(unit.value)));
            } else if (symbol != SymbolFont::None) {
                text += symbolFontChar(symbol, unit.value);
            } else {
                text += QChar(unit.value);
            }
        }
    }
    if (text.isEmpty())
        return {};
    switch (level.follow) {
    case 1: return text + u' ';
    case 2: return text;
    default: return text + u'\t';
    }
}

void RtfReader::parseField(FieldState &field)
{
    if (field.parsed)
        return;
    field.parsed = true;
    const QString instruction = field.instruction.trimmed();
    const qsizetype end = instruction.indexOf(u' ');
    const QString name = (end < 0 ? instruction : instruction.left(end)).toUpper();
    if (name == QLatin1String("PAGE")) {
        field.kind = FieldKind::PageNumber;
    } else if (name == QLatin1String("NUMPAGES") || name == QLatin1String("SECTIONPAGES")) {
        field.kind = FieldKind::PageCount;
    } else if (name == QLatin1String("HYPERLINK")) {
        // HYPERLINK "url" \l "bookmark" \o "tooltip": the first argument that is not a switch.
        QString url;
        QString bookmark;
        qsizetype i = end < 0 ? instruction.size() : end;
        bool nextIsBookmark = false;
        bool skipNext = false;
        while (i < instruction.size()) {
            while (i < instruction.size() && instruction[i].isSpace())
                ++i;
            if (i >= instruction.size())
                break;
            QString argument;
            if (instruction[i] == u'"') {
                const qsizetype close = instruction.indexOf(u'"', i + 1);
                argument = instruction.mid(i + 1, close < 0 ? -1 : close - i - 1);
                i = close < 0 ? instruction.size() : close + 1;
            } else {
                qsizetype stop = i;
                while (stop < instruction.size() && !instruction[stop].isSpace())
                    ++stop;
                argument = instruction.mid(i, stop - i);
                i = stop;
                if (argument.startsWith(u'\\')) {
                    nextIsBookmark = argument == QLatin1String("\\l");
                    skipNext =
                        !nextIsBookmark && (argument == QLatin1String("\\o") || argument == QLatin1String("\\t"));
                    continue;
                }
            }
            if (skipNext) {
                skipNext = false;
            } else if (nextIsBookmark) {
                bookmark = argument;
                nextIsBookmark = false;
            } else if (url.isEmpty()) {
                url = argument;
            }
        }
        // Word doubles backslashes in file paths inside field instructions.
        url.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        if (!bookmark.isEmpty())
            url += u'#' + bookmark;
        field.href = url.trimmed();
    }
}

void RtfReader::finishField(const GroupState &ended)
{
    if (ended.fieldDepth <= 0 || ended.fieldDepth > int(m_fields.size()))
        return;
    FieldState field = m_fields[size_t(ended.fieldDepth - 1)];
    m_fields.resize(size_t(ended.fieldDepth - 1));
    parseField(field);
    if (field.kind != FieldKind::None && m_storyKinds[size_t(ended.story)] == StoryKind::HeaderFooter
        && ended.destination == Destination::Body) {
        appendFieldPlaceholder(ended, field.kind);
    }
}

void RtfReader::finishPicture(const GroupState &ended)
{
    if (ended.chars.hidden || m_truncated)
        return;
    PictureState &picture = m_picture;
    const qint64 budget = std::min(kMaxPicturePixels, kMaxDocumentPixels - m_pictures->pixelCount());
    const DecodedPicture image = budget > 0 ? decodePicture(picture.format, picture.data, budget) : DecodedPicture();
    // The size on the page: \picwgoal and \pichgoal in twips; failing those,
    // \picw and \pich (pixels for bitmaps, hundredths of a millimetre for metafiles).
    const bool metafile = picture.format == PictureFormat::Wmf || picture.format == PictureFormat::Emf;
    auto naturalTwips = [&](int goal, int pic, int pixels) -> double {
        if (goal > 0)
            return goal;
        if (pic > 0)
            return metafile ? pic * 1440.0 / 2540.0 : pic * 15.0;
        return pixels * 15.0;
    };
    double width = naturalTwips(picture.goalw, picture.picw, image.width()) * picture.scalex / 100.0;
    double height = naturalTwips(picture.goalh, picture.pich, image.height()) * picture.scaley / 100.0;
    if (width < 1 || height < 1) {
        warn(QStringLiteral("A picture without a size was left out."));
        return;
    }
    width = std::min(width, double(kMaxTwips));
    height = std::min(height, double(kMaxTwips));
    if (image.isNull())
        warn(QStringLiteral("A picture that could not be decoded is shown as an empty box."));
    const int id = m_pictures->add(image);
    QTextCharFormat format = charFormat(ended.chars);
    format.setObjectType(kPictureObjectType);
    format.setProperty(kPictureIdProperty, id);
    format.setProperty(kPictureWidthProperty, width / 20.0);
    format.setProperty(kPictureHeightProperty, height / 20.0);
    story(ended.story).paragraph().append(QString(QChar::ObjectReplacementCharacter), format);
    picture = PictureState{};
}

// ---------------------------------------------------------------------------
// Formats

QTextCharFormat RtfReader::charFormat(const CharProps &chars)
{
    for (int i = 0; i < m_formatCacheUsed; ++i) {
        if (m_formatCache[size_t(i)].first == chars)
            return m_formatCache[size_t(i)].second;
    }
    QTextCharFormat format = makeCharFormat(chars);
    m_formatCache[size_t(m_formatCacheNext)] = {chars, format};
    m_formatCacheNext = (m_formatCacheNext + 1) % kFormatCacheSize;
    m_formatCacheUsed = std::min(m_formatCacheUsed + 1, kFormatCacheSize);
    return format;
}

QTextCharFormat RtfReader::makeCharFormat(const CharProps &chars) const
{
    QTextCharFormat format;
    const FontDef *font = fontDef(chars.font);
    QString family = font && !font->name.isEmpty() ? font->name : QStringLiteral("Times New Roman");
    // A symbol font's glyph numbers are already turned into characters;
    // the font itself (or what stands in for it) would show them blank.
    if (font && symbolFontForName(font->name, font->charset) != SymbolFont::None) {
        const FontDef *text = fontDef(-1);
        family = text && symbolFontForName(text->name, text->charset) == SymbolFont::None && !text->name.isEmpty()
                     ? text->name
                     : QStringLiteral("Times New Roman");
    }
    format.setFontFamilies(QStringList{family});
    if (font && font->hint != QFont::AnyStyle)
        format.setFontStyleHint(font->hint);
    const double points = chars.halfPoints / 2.0;
    format.setFontPointSize(points);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    switch (chars.underline) {
    case Underline::None: break;
    case Underline::Single:
    case Underline::Double: format.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
    case Underline::Dotted: format.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case Underline::Dashed: format.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    case Underline::DashDot: format.setUnderlineStyle(QTextCharFormat::DashDotLine); break;
    case Underline::Wave: format.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    }
    if (chars.strike)
        format.setFontStrikeOut(true);
    if (chars.vertical > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.vertical < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (chars.raise != 0)
        format.setBaselineOffset(100.0 * chars.raise / chars.halfPoints);
    if (chars.caps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (chars.smallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    const QColor foreground = color(chars.color);
    if (foreground.isValid())
        format.setForeground(foreground);
    const QColor background = color(chars.background);
    if (background.isValid())
        format.setBackground(background);
    if (chars.expand != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(px(chars.expand));
    } else {
        // Word sets no ligatures ("fi", "ffi"); Qt drops them when a font
        // has letter spacing, and this much changes no width that shows.
        format.setFontLetterSpacingType(QFont::PercentageSpacing);
        format.setFontLetterSpacing(100.02);
    }
    if (chars.scaleX != 100)
        format.setFontStretch(chars.scaleX);
    if (!chars.href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(chars.href);
    }
    return format;
}

QTextBlockFormat RtfReader::blockFormat(const ParaProps &para) const
{
    QTextBlockFormat format;
    switch (para.alignment) {
    case 1: format.setAlignment(Qt::AlignRight); break;
    case 2: format.setAlignment(Qt::AlignHCenter); break;
    case 3: format.setAlignment(Qt::AlignJustify); break;
    default: format.setAlignment(Qt::AlignLeft); break;
    }
    // Word lets indents reach into the page margin; here they stop at it.
    const int left = std::max(0, para.li);
    const int firstLine = std::max(-left, para.fi);
    format.setLeftMargin(px(left));
    format.setRightMargin(px(std::max(0, para.ri)));
    format.setTextIndent(px(firstLine));
    if (para.sl != 0) {
        if (para.slMult && para.sl > 0)
            format.setLineHeight(std::clamp(para.sl * 100.0 / 240.0, 50.0, 500.0),
                                 QTextBlockFormat::ProportionalHeight);
        else if (para.sl > 0)
            format.setLineHeight(px(para.sl), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(px(-para.sl), QTextBlockFormat::FixedHeight);
    }
    // RTF measures tab stops from the page margin; Qt from where the line
    // starts. Measure from the first line's start, where tabs mostly are.
    const int origin = left + firstLine;
    QList<QTextOption::Tab> tabs;
    auto addTab = [&](int position, TabKind kind) {
        const int relative = position - origin;
        if (relative <= 0)
            return;
        QTextOption::Tab tab;
        tab.position = px(relative);
        switch (kind) {
        case TabKind::Left: tab.type = QTextOption::LeftTab; break;
        case TabKind::Right: tab.type = QTextOption::RightTab; break;
        case TabKind::Center: tab.type = QTextOption::CenterTab; break;
        case TabKind::Decimal:
            tab.type = QTextOption::DelimiterTab;
            tab.delimiter = u'.';
            break;
        }
        tabs.append(tab);
    };
    // A hanging indent is also a tab stop (list numbers line up on it).
    bool hangingStopAdded = firstLine >= 0;
    for (const TabStop &stop : para.tabs) {
        if (!hangingStopAdded && stop.position >= left) {
            if (stop.position > left)
                addTab(left, TabKind::Left);
            hangingStopAdded = true;
        }
        addTab(stop.position, stop.kind);
    }
    if (!hangingStopAdded)
        addTab(left, TabKind::Left);
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    const QColor shading = color(para.shading);
    if (shading.isValid())
        format.setBackground(shading);
    if (para.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return format;
}

} // namespace

// ---------------------------------------------------------------------------

bool looksLikeRtf(QByteArrayView bytes)
{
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
    if (!looksLikeRtf(bytes))
        return Error(ErrorCode::NotRtf, {}, describeNonRtf(bytes));
    return guarded(QStringLiteral("The document does not fit in memory."), [&] { return RtfReader(bytes).read(); });
}

model::Result<RtfDocument> readRtf(QIODevice &device)
{
    if (!device.isReadable())
        return Error(ErrorCode::PathFileAccessError, {}, device.errorString());
    return readRtf(device.readAll());
}

} // namespace quillary::readers::rtf

#pragma once

#include "readers/rtf/rtf_border.h"
#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_keyword.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>

// The state a group carries (where its text goes, its character and
// paragraph properties) and the limits every destination handler keeps.
namespace quillary::readers::rtf {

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

inline int clampTwips(int value)
{
    return std::clamp(value, -kMaxLength, kMaxLength);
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
    EndsShape = 1 << 10,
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
    TabLeader leader = TabLeader::None;
    bool operator==(const TabStop &) const = default;
};

// The paragraph's borders, by \brdrt, \brdrl, \brdrb, \brdrr, \brdrbtw.
enum class ParaBorderSide : quint8 { Top, Left, Bottom, Right, Between };
constexpr int kParaBorderSides = 5;

struct ParaProps
{
    int alignment = 0; // 0 left, 1 right, 2 centre, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slMult = false;
    bool pageBreakBefore = false;
    bool keep = false, keepNext = false; // \keep, \keepn
    bool contextualSpace = false;        // \contextualspace: no space between paragraphs of its style
    int widowControl = -1;               // \widctlpar 1, \nowidctlpar 0, -1 the document's (\widowctrl)
    bool inTable = false;
    int itap = 0;
    int ls = 0, ilvl = 0;
    int style = 0;
    int shading = 0;        // \cbpat colour index
    int pattern = 0;        // \cfpat colour index
    int shadingPercent = 0; // \shading, hundredths of a percent of \cfpat over \cbpat
    std::array<BorderSpec, kParaBorderSides> borders;
    quint8 borderSides = 0; // the sides (bits by ParaBorderSide) that \brdr words now describe
    QList<TabStop> tabs;
    TabKind pendingTab = TabKind::Left;
    TabLeader pendingLeader = TabLeader::None;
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

// A formatting word as written, kept to be replayed (styles, \defchp, \defpap).
struct StoredWord
{
    RtfKeyword keyword;
    int param;
    bool hasParam;
};

} // namespace quillary::readers::rtf

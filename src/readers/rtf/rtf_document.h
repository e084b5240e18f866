#pragma once

#include <QColor>
#include <QStringList>
#include <QTextDocument>
#include <QTextFormat>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace quillary::readers::rtf {

class PictureStore;

// Lengths in a QTextDocument made by the reader are pixels at 96 DPI, the
// unit Qt's text layout gives format lengths: lay the documents out on a
// 96-DPI device and scale by 72/96 to draw in points.
constexpr double kLayoutDpi = 96.0;
constexpr double kPixelsPerTwip = kLayoutDpi / 1440.0;
constexpr double kPixelsPerPoint = kLayoutDpi / 72.0;

// Page setup as the document gives it, in twips; unset values are the
// caller's to choose.
struct RtfPageSetup
{
    std::optional<int> paperWidth, paperHeight;                          // \paperw \paperh, \pgwsxn \pghsxn
    std::optional<int> marginLeft, marginRight, marginTop, marginBottom; // \margl ..., \marglsxn ...
    bool landscape = false;                                              // \landscape, \lndscpsxn
    int headerY = 720;         // \headery: the header's top, from the page's top edge
    int footerY = 720;         // \footery: the footer's bottom, from the page's bottom edge
    bool titlePage = false;    // \titlepg: the first page takes \headerf and \footerf
    bool facingPages = false;  // \facingp: odd pages take \headerr, even pages \headerl
    int firstPageNumber = 1;   // \pgnstarts
    int defaultTab = 720;      // \deftab
    bool widowControl = false; // \widowctrl
};

enum class HeaderFooterKind {
    Header,
    HeaderLeft,
    HeaderRight,
    HeaderFirst,
    Footer,
    FooterLeft,
    FooterRight,
    FooterFirst
};
constexpr int kHeaderFooterKinds = 8;

// Text in a header or footer that stands for a number known only when the
// pages are made: \chpgn and PAGE fields, NUMPAGES fields. The fragment's
// char format carries the kind in kFieldKindProperty.
enum class FieldKind { None, PageNumber, PageCount };
constexpr int kFieldKindProperty = QTextFormat::UserProperty + 1;

// A table whose cells have borders: they are in the cell formats
// (kCellBordersProperty), for the page painter to draw after the text;
// Qt's own collapsed borders are too slow.
constexpr int kTableBordersProperty = QTextFormat::UserProperty + 5;

// A note's reference mark (\chftn): the note's index among the document's
// notes in reading order; the builder writes the note's label in its place.
constexpr int kNoteMarkProperty = QTextFormat::UserProperty + 6;
// The characters of the body that a note belongs to (its reference mark):
// the note's index. The note goes to the foot of the page they are on.
constexpr int kNoteAnchorProperty = QTextFormat::UserProperty + 7;

// Pagination: a paragraph kept on the page of the next one (\keepn); widow
// and orphan control of a paragraph (\widctlpar true, \nowidctlpar false;
// unset: the document's \widowctrl); a table row not broken across pages
// (\trkeep, on its cells' formats).
constexpr int kKeepWithNextProperty = QTextFormat::UserProperty + 8;
constexpr int kWidowControlProperty = QTextFormat::UserProperty + 9;
constexpr int kRowKeepProperty = QTextFormat::UserProperty + 10;
// A paragraph kept whole on one page (\keep). Not Qt's non-breakable
// lines: those are never wrapped, and run off the page's edge.
constexpr int kKeepTogetherProperty = QTextFormat::UserProperty + 24;

// Where a section starts (\sbknone ... \sbkodd).
enum class SectionBreak : quint8 { Page, None, Column, Even, Odd };
// How a page-number field shows the number (\pgndec ... \pgnlcltr).
enum class PageNumberFormat : quint8 { Decimal, UpperRoman, LowerRoman, UpperLetter, LowerLetter };

// Also the numbers of foot- and endnotes in these forms.
QString formatPageNumber(int number, PageNumberFormat format);

// A block that starts a new column (\column), in a block format.
constexpr int kColumnBreakProperty = QTextFormat::UserProperty + 11;

// One section of the body (\sect ends one): its own page setup, columns
// and headers and footers.
struct RtfSection
{
    RtfPageSetup pageSetup;
    SectionBreak sectionBreak = SectionBreak::Page;
    int columns = 1;                 // \cols
    int columnSpace = 720;           // \colsx, twips
    bool lineBetweenColumns = false; // \linebetcol
    bool restartPageNumbers = false; // \pgnrestart; the first section always starts at its \pgnstarts
    PageNumberFormat pageNumberFormat = PageNumberFormat::Decimal;
    std::shared_ptr<QTextDocument> body;
    // By HeaderFooterKind: the section's own, else the one the section
    // before used; \header and \footer stand in for \headerr and \footerr.
    std::array<std::shared_ptr<QTextDocument>, kHeaderFooterKinds> headerFooters;
};

// A paragraph's borders and shading (\brdrt ... \box, \brdrbtw, \shading,
// \cfpat, \cbpat), on its block format as a ParagraphBox: the page painter
// draws one box around neighbouring paragraphs with equal boxes and indents.
constexpr int kParagraphBoxProperty = QTextFormat::UserProperty + 20;
// What fills the gap before a tab stop: \tldot, \tlhyph, \tlul, \tlth, \tleq.
enum class TabLeader : quint8 { None, Dots, Hyphens, Underline, ThickLine, Equals };
// The leaders of a block's tab stops: a QList<int> of TabLeader values,
// one per stop of its tabPositions(), for the page painter to draw.
constexpr int kTabLeadersProperty = QTextFormat::UserProperty + 21;
// The farthest right, centre or decimal tab stop of a block, in pixels
// from where its first line starts: Qt moves text for a stop past the
// line's end onto a new line, where word processors let it reach the stop.
constexpr int kTabReachProperty = QTextFormat::UserProperty + 22;

// The style of a border, as RTF's border style words name it (\brdrs,
// \brdrth, \brdrdb, \brdrdot, \brdrdash, \brdrhair; \brdrnone and \brdrtbl
// are None). Unset: no word gave the side a border.
enum class BorderStyle : quint8 { Unset, None, Single, Thick, Double, Dotted, Dashed, Hairline };

// A border line of a paragraph or table cell; lengths in pixels. Its style
// is None, Single, Double, Dotted or Dashed: a thick line and a hairline
// are single lines of their width.
struct BorderEdge
{
    using Style = BorderStyle;
    Style style = Style::None;
    double width = 0;
    QColor color;     // invalid: automatic (black)
    double space = 0; // between the text and the line

    bool isDrawn() const { return style != Style::None && width > 0; }
    bool operator==(const BorderEdge &) const = default;
};

struct ParagraphBox
{
    enum Edge { Top, Left, Bottom, Right, Between, EdgeCount };
    std::array<BorderEdge, EdgeCount> edges;
    QColor shading; // invalid: none

    bool operator==(const ParagraphBox &) const = default;
};

// The borders of a cell of a bordered table (kTableBordersProperty), on
// its format as a CellBorders. One property, not Qt's twelve: Qt copies a
// cell's format each time it asks for it, and its layout asks often. A
// double line's width is that of each of its strokes.
constexpr int kCellBordersProperty = QTextFormat::UserProperty + 23;

struct CellBorders
{
    enum Side { Top, Left, Bottom, Right, SideCount };
    std::array<BorderEdge, SideCount> sides;

    bool operator==(const CellBorders &) const = default;
};

struct RtfDocument
{
    QString title;                       // \info{\title}
    RtfPageSetup pageSetup;              // the first section's
    std::shared_ptr<QTextDocument> body; // the first section's text; endnotes follow the last section's
    std::vector<RtfSection> sections;    // at least one; sections[0].body is `body`
    // \ftnrstpg: the labels of a page's footnotes 1, 2 ..., which replace
    // the document-wide ones; empty when the numbers run on.
    std::vector<QString> pageNoteLabels;
    // The notes printed at the foot of the page of their reference, one
    // after another; null if none.
    std::shared_ptr<QTextDocument> footnotes;
    // By note index (kNoteAnchorProperty): the number of the note's first
    // block in `footnotes`, -1 for a note that is not there.
    std::vector<int> footnoteBlocks;
    bool footnotesBeneathText = false; // \ftntj: right below the page's text, not at its foot
    std::array<std::shared_ptr<QTextDocument>, kHeaderFooterKinds>
        headerFooters; // the first section's own; null if none
    std::shared_ptr<const PictureStore> pictures;
    QStringList warnings; // what was skipped or repaired, for a log
};

} // namespace quillary::readers::rtf

Q_DECLARE_METATYPE(quillary::readers::rtf::ParagraphBox)
Q_DECLARE_METATYPE(quillary::readers::rtf::CellBorders)

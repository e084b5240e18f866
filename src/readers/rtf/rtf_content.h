#pragma once

#include "readers/rtf/rtf_border.h"

#include <QColor>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <array>
#include <memory>
#include <variant>
#include <vector>

// What the reader collects before it becomes a QTextDocument: paragraphs
// and tables in reading order. Tables are kept apart until their last row
// is read, because their column grid depends on every row's \cellx.
namespace quillary::readers::rtf {

// A run of characters sharing one format.
struct FormatRun
{
    int length = 0;
    QTextCharFormat format;
};

struct Paragraph
{
    QString text;                // \line is U+2028, pictures are U+FFFC
    std::vector<FormatRun> runs; // cover `text` exactly
    QTextBlockFormat format;
    QTextCharFormat markFormat; // the paragraph mark's format: the height of an empty paragraph
    int spaceBefore = 0;        // \sb and \sa in twips, added up between paragraphs
    int spaceAfter = 0;
    int style = 0; // \s: \contextualspace drops the space between paragraphs of one style
    bool contextualSpace = false;
    bool numbered = false; // has its list number already (\listtext, \pntext, or made from the list table)

    bool isEmpty() const { return text.isEmpty(); }
    void append(const QString &more, const QTextCharFormat &format)
    {
        if (more.isEmpty())
            return;
        text += more;
        if (!runs.empty() && runs.back().format == format)
            runs.back().length += int(more.size());
        else
            runs.push_back({int(more.size()), format});
    }
    // Gives the last character `property`, in a run of its own.
    void markLast(int property, int value)
    {
        if (runs.empty() || runs.back().length < 1)
            return;
        QTextCharFormat format = runs.back().format;
        format.setProperty(property, value);
        if (--runs.back().length == 0)
            runs.pop_back();
        runs.push_back({1, format});
    }
};

enum class Side { Top, Left, Bottom, Right };

// A cell's definition in a row: properties written before its \cellx.
struct CellDef
{
    int right = 0;                                  // \cellxN: the cell's right edge, twips from the left margin
    bool mergeFirst = false, merged = false;        // \clmgf, \clmrg (horizontal)
    bool vMergeFirst = false, vMerged = false;      // \clvmgf, \clvmrg
    std::array<BorderSpec, 4> borders;              // indexed by Side
    QColor background;                              // \clcbpat; invalid: none
    QColor foreground;                              // \clcfpat; invalid: automatic
    int shading = 0;                                // \clshdngN, in hundredths of a percent
    Qt::Alignment verticalAlignment = Qt::AlignTop; // \clvertalt, \clvertalc, \clvertalb
    // The cell's own padding (\clpad*, Side order) where its unit word says
    // twips; otherwise the row's.
    std::array<int, 4> padding{};
    std::array<bool, 4> paddingSet{};
};

// A row's definition: \trowd and what follows it.
struct RowDef
{
    int left = 0; // \trleftN
    int gap = 0;  // \trgaphN: half the space between cells
    // \trpaddl, \trpaddt, \trpaddr, \trpaddb (Side order) when their unit
    // word (\trpaddfl3 ...) says twips; otherwise \trgaph left and right.
    std::array<int, 4> padding{};
    std::array<bool, 4> paddingSet{};
    int alignment = 0;                 // 0 left, 1 centre, 2 right (\trql, \trqc, \trqr)
    bool header = false;               // \trhdr
    bool keep = false;                 // \trkeep
    std::array<BorderSpec, 6> borders; // \trbrdrt, l, b, r, h, v
    std::vector<CellDef> cells;
};

struct Table;
using Block = std::variant<Paragraph, std::unique_ptr<Table>>;

struct Cell
{
    std::vector<Block> blocks;
};

struct Row
{
    std::vector<Cell> cells;
    RowDef def;
};

struct Table
{
    std::vector<Row> rows;
};

// A sequence of blocks: the body, a header or footer, or one footnote.
struct Story
{
    std::vector<Block> blocks;
};

} // namespace quillary::readers::rtf

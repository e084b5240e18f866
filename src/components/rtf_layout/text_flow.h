#pragma once

#include "components/rtf_layout/paragraph_decorations.h"
#include "components/rtf_layout/rtf_table_borders.h"

#include <QPointF>
#include <QTextBlock>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextDocument;

namespace quillary::components {

// Each block's rectangle in a laid-out text, looked up once: Qt finds a
// block in a table by walking the frames around it, on every call.
class BlockRects
{
public:
    explicit BlockRects(const QTextDocument &document);

    QRectF rect(const QTextBlock &block) const { return m_rects[size_t(block.blockNumber())]; }
    // Where the block's lines are placed from. Qt's block rectangle starts
    // at the layout's position, left of its lines' indent.
    QPointF lineOrigin(const QTextBlock &block) const
    {
        return rect(block).topLeft() - QPointF(0, block.layout()->boundingRect().top());
    }
    // The top of the block's first line.
    double firstLineTop(const QTextBlock &block) const;

private:
    std::vector<QRectF> m_rects;
};

// Where a laid-out text without pages of its own (its page height unset)
// may be cut into pages: above any line that no other line (of a table's
// other cells) runs across, preferably where no rule of keeping together
// is broken, and at forced breaks. Lengths in the document's units.
class TextFlow
{
public:
    // An interval the text should not be cut inside when a page allows.
    struct Span
    {
        double top, bottom;
    };

    // A place to cut: the page before ends at `end` (the bottom of the
    // lines above), the next page starts at `next` (the top of the line
    // below); the space between shows on neither.
    struct Cut
    {
        double end, next;
    };

    TextFlow(const QTextDocument &document, const BlockRects &rects);

    // The lowest cut after `from` whose page ends at or above `limit`, a
    // forced break first; none when nothing fits.
    std::optional<Cut> cut(double from, double limit) const;
    // The first cut after `from`, however far: the text must go on.
    Cut nextCut(double from) const;
    // The bottom of the text.
    double end() const { return m_end; }

    // Adds spans to keep whole and places to break at; call finish() after.
    void keep(Span span) { m_keeps.push_back(span); }
    // A place to cut besides the tops of lines (the top of a table row).
    void place(double y) { m_places.push_back(y); }
    void forceBreak(double at) { m_forced.push_back(at); }
    void finish();

private:
    std::vector<Cut> m_cuts;                // sorted by `next`
    std::vector<unsigned char> m_ok;        // by cut: 1 no line across it, 2 also no kept span
    std::vector<unsigned char> m_forcedCut; // by cut
    std::vector<Span> m_lines;
    std::vector<Span> m_keeps;
    std::vector<double> m_places;
    std::vector<double> m_forced;
    double m_end = 0;
};

// A laid-out text drawn in bands (its pages' parts), each line of it on
// exactly one band. Qt's text layout, asked to draw the lines that meet a
// clip, also draws the line just above it, with its words in the PDF's text
// though clipped away; so the paragraphs that run across a band's edge are
// drawn here line by line, each line on the band that holds its middle.
class TextSlices
{
public:
    TextSlices() = default;
    TextSlices(QTextDocument &document, std::shared_ptr<const BlockRects> rects,
               std::vector<std::pair<double, double>> bands);

    int count() const { return int(m_bands.size()); }
    const std::pair<double, double> &band(int index) const { return m_bands[size_t(index)]; }
    // The band holding `y`'s line (the one holding its middle).
    int bandOf(double top, double bottom) const;
    // Draws band `index` with its top-left corner (the text's left edge) at
    // `at`; `left` and `width` give the part of the paper it may reach.
    void draw(QPainter &painter, int index, QPointF at, double left, double width) const;
    // Draws the part from `from` to `to` again elsewhere (a table's header
    // rows): a part no paragraph crosses the edges of.
    void drawRange(QPainter &painter, double from, double to, QPointF at, double left, double width) const;

private:
    QTextDocument *m_document = nullptr;
    std::shared_ptr<const BlockRects> m_rects;
    std::vector<std::pair<double, double>> m_bands;
    std::vector<std::vector<QTextBlock>> m_edgeBlocks;   // by band
    std::vector<std::pair<double, double>> m_shownBands; // by band: the band and the lines it holds
    std::vector<std::vector<BorderLine>> m_borders;      // by band
    std::vector<BorderLine> m_allBorders;
    std::vector<ParagraphDecorations> m_decorations; // by band
};

} // namespace quillary::components

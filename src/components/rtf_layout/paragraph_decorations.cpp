/*
 * Turns the paragraph borders, shading and tab leaders of a laid-out QTextDocument into fills and
 * lines, sorted by band. paragraphDecorations walks the blocks in order. A block carrying leader
 * stops gets its leaders added straight to the band of each tab's line. Consecutive boxed blocks
 * that sameBox accepts are gathered into one BoxGroup together with the spans of their lines. When
 * a run of boxed blocks ends, addGroup finds the bands its lines touch, and drawGroupOnBand draws
 * the group's part on each, closing the box only on its first and last band. Every position comes
 * from BlockRects and the blocks' QTextLayout, so the document must already be laid out.
 */
#include "components/rtf_layout/paragraph_decorations.h"

#include "components/rtf_layout/text_flow.h"
#include "readers/rtf/rtf_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>

namespace quillary::components {

namespace {

using readers::rtf::BorderEdge;
using readers::rtf::ParagraphBox;
using readers::rtf::TabLeader;

// A drawn line of a block: its band and its top and bottom.
struct LineSpan
{
    // Layout coordinates in pixels: the block's line origin plus the line's y. band is what bandOf
    // gave for this top and bottom.
    double top, bottom;
    int band;
};

// Paragraphs sharing a box, with their lines.
struct BoxGroup
{
    // The first paragraph's box; sameBox compares each later paragraph with this one, not with its
    // direct neighbour.
    ParagraphBox box;
    // These start at the first paragraph's edges and widen to the outermost edges of every
    // paragraph added, so the box spans the widest one.
    double left = 0, right = 0;                // the text's edges (the indents)
    // A paragraph with no visible layout has an empty list, which suppresses the between line on
    // both its sides.
    std::vector<std::vector<LineSpan>> blocks; // by paragraph
};

// Appends the stroke or strokes for one edge along `line`; an edge that is not drawn adds nothing.
// Flat caps keep each stroke from running past the line's ends.
void addEdgeLine(std::vector<BorderLine> &lines, const QLineF &line, const BorderEdge &edge)
{
    if (!edge.isDrawn())
        return;
    const QColor color = edge.color.isValid() ? edge.color : QColor(Qt::black);
    QPen pen(color, edge.width, Qt::SolidLine, Qt::FlatCap);
    switch (edge.style) {
    case BorderEdge::Style::Dotted: pen.setStyle(Qt::DotLine); break;
    case BorderEdge::Style::Dashed: pen.setStyle(Qt::DashLine); break;
    case BorderEdge::Style::Double: {
        // Two strokes of the width, the width apart; `line` runs between them.
        const QPointF normal = line.normalVector().unitVector().p2() - line.p1();
        // For a horizontal line at y = 10 and width 1, the strokes land at y = 9 and y = 11,
        // leaving a gap of one width between them.
        lines.push_back({line.translated(normal * edge.width), pen});
        lines.push_back({line.translated(-normal * edge.width), pen});
        return;
    }
    default: break;
    }
    lines.push_back({line, pen});
}

// How far a border reaches out from the text: its space and its width.
double reach(const BorderEdge &edge)
{
    // An undrawn edge still keeps its space, so the shading and the other edges stay the same
    // distance out.
    if (!edge.isDrawn())
        return edge.space;
    // A double edge takes three widths (stroke, gap, stroke): space 2 and width 1 reach 5, while a
    // single edge reaches 3.
    return edge.space + (edge.style == BorderEdge::Style::Double ? 3 * edge.width : edge.width);
}

// The middle of a border's stroke, `reach(edge)` out from the text.
double inset(const BorderEdge &edge)
{
    // Measured in from the box's outer edge. A single stroke of width 2 is centred 1 in. A double
    // edge is centred 1.5 widths in, between its two strokes, which addEdgeLine then puts one
    // width to either side.
    return edge.style == BorderEdge::Style::Double ? 1.5 * edge.width : edge.width / 2;
}

// The part of `group` on `band`: shading, the sides, the lines between its
// paragraphs; no top or bottom line where the band cuts the box.
void drawGroupOnBand(ParagraphDecorations &out, const BoxGroup &group, int band, int firstBand, int lastBand)
{
    // Sentinels: if no line of the group lies on this band, top stays above bottom and nothing is
    // drawn.
    double top = 1e300, bottom = -1e300;
    for (const auto &lines : group.blocks)
        for (const LineSpan &line : lines)
            if (line.band == band) {
                top = std::min(top, line.top);
                bottom = std::max(bottom, line.bottom);
            }
    if (top > bottom)
        return;
    const auto &edges = group.box.edges;
    const BorderEdge &topEdge = edges[ParagraphBox::Top];
    const BorderEdge &bottomEdge = edges[ParagraphBox::Bottom];
    const BorderEdge &leftEdge = edges[ParagraphBox::Left];
    const BorderEdge &rightEdge = edges[ParagraphBox::Right];
    // A band after the group's first band (or before its last) continues the box, so that side
    // gets neither the edge's reach nor a line.
    const bool openAbove = band != firstBand;
    const bool openBelow = band != lastBand;
    const double boxTop = openAbove ? top : top - reach(topEdge);
    const double boxBottom = openBelow ? bottom : bottom + reach(bottomEdge);
    const double boxLeft = group.left - reach(leftEdge);
    const double boxRight = group.right + reach(rightEdge);
    // The shading widens by the edges' spaces only, not their widths, so it fills the inside of
    // the strokes. On an open side it stops at the text.
    if (group.box.shading.isValid())
        out.fills.push_back(
            {QRectF(QPointF(group.left - leftEdge.space, openAbove ? top : top - topEdge.space),
                    QPointF(group.right + rightEdge.space, openBelow ? bottom : bottom + bottomEdge.space)),
             group.box.shading});
    if (!openAbove)
        addEdgeLine(out.lines, QLineF(boxLeft, boxTop + inset(topEdge), boxRight, boxTop + inset(topEdge)), topEdge);
    if (!openBelow)
        addEdgeLine(out.lines, QLineF(boxLeft, boxBottom - inset(bottomEdge), boxRight, boxBottom - inset(bottomEdge)),
                    bottomEdge);
    addEdgeLine(out.lines, QLineF(boxLeft + inset(leftEdge), boxTop, boxLeft + inset(leftEdge), boxBottom), leftEdge);
    addEdgeLine(out.lines, QLineF(boxRight - inset(rightEdge), boxTop, boxRight - inset(rightEdge), boxBottom),
                rightEdge);
    // Between two paragraphs whose facing lines are both on this band.
    const BorderEdge &between = edges[ParagraphBox::Between];
    // A pair of neighbouring paragraphs gets a line only when the last line of the upper one and
    // the first line of the lower one both fall on this band. A pair split by the band's edge gets
    // none.
    for (size_t i = 0; i + 1 < group.blocks.size(); ++i) {
        const auto &above = group.blocks[i];
        const auto &below = group.blocks[i + 1];
        if (above.empty() || below.empty() || above.back().band != band || below.front().band != band)
            continue;
        // The line goes halfway down the gap: an upper paragraph ending at 200 and a lower one
        // starting at 212 put it at 206. It runs across the full box width, including the side
        // edges' reach.
        const double y = (above.back().bottom + below.front().top) / 2;
        addEdgeLine(out.lines, QLineF(boxLeft, y, boxRight, y), between);
    }
}

std::vector<LineSpan> lineSpans(const QTextBlock &block, const BlockRects &rects, const BandOf &bandOf)
{
    std::vector<LineSpan> spans;
    const QTextLayout *layout = block.layout();
    // A hidden block, or one without a layout, contributes no lines and so is drawn on no band.
    if (!block.isVisible() || !layout)
        return spans;
    const double origin = rects.lineOrigin(block).y();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const double top = origin + line.y();
        spans.push_back({top, top + line.height(), bandOf(top, top + line.height())});
    }
    return spans;
}

// The text's left and right edges: the paragraph's indents.
std::pair<double, double> textEdges(const QTextBlock &block, const BlockRects &rects)
{
    const QTextLayout *layout = block.layout();
    // When there are no lines, the block's rectangle gives the edges.
    if (!layout || layout->lineCount() < 1) {
        const QRectF rect = rects.rect(block);
        return {rect.left(), rect.right()};
    }
    const QTextLine first = layout->lineAt(0);
    const double indent = block.blockFormat().textIndent();
    const double x = rects.lineOrigin(block).x() + first.x();
    // A positive first-line indent is taken back off, so the left edge is the paragraph's, not the
    // first line's: origin x 96, line x 24 and indent 24 give 96. A negative (hanging) indent
    // leaves the first line's x, which already lies further left.
    return {x - std::max(0.0, indent), x + first.width()};
}

QTextFrame *frameOf(const QTextBlock &block)
{
    // Paragraphs in different frames, such as one inside a table and one outside it, compare
    // unequal here and so never share a box.
    return QTextCursor(block).currentFrame();
}

bool sameBox(const QTextBlock &previous, const QTextBlock &next, const ParagraphBox &box)
{
    const QTextBlockFormat a = previous.blockFormat();
    const QTextBlockFormat b = next.blockFormat();
    // The next block must carry a box equal to the group's, the same left and right margins as the
    // block before it, and the same frame. Any difference starts a new group.
    return b.hasProperty(readers::rtf::kParagraphBoxProperty)
           && b.property(readers::rtf::kParagraphBoxProperty).value<ParagraphBox>() == box
           && a.leftMargin() == b.leftMargin() && a.rightMargin() == b.rightMargin()
           && frameOf(previous) == frameOf(next);
}

void addGroup(std::vector<ParagraphDecorations> &bands, const BoxGroup &group)
{
    // -1 means no line has been seen yet. A group whose blocks have no lines keeps last at -1, so
    // the loop below draws nothing.
    int first = -1, last = -1;
    for (const auto &lines : group.blocks)
        for (const LineSpan &line : lines) {
            first = first < 0 ? line.band : std::min(first, line.band);
            last = std::max(last, line.band);
        }
    // Bands outside 0..bandCount-1 are skipped, while first and last still tell drawGroupOnBand
    // where the box is closed.
    for (int band = std::max(0, first); band <= last && band < int(bands.size()); ++band)
        drawGroupOnBand(bands[size_t(band)], group, band, first, last);
}

// The pen and height (from the baseline, up) of a leader in a font of `size` pixels.
void addLeader(std::vector<BorderLine> &lines, TabLeader leader, double x1, double x2, double baseline, double size,
               const QColor &color)
{
    // Keeps a gap of 15% of the font size at each end. A 16-pixel font pads 2.4 on each side and
    // draws nothing when less than 4.8 is left.
    const double pad = size * 0.15;
    x1 += pad;
    x2 -= pad;
    if (x2 - x1 < size * 0.3)
        return;
    // Never thinner than half a pixel: 0.96 for 16 pixels, and 0.5 for any size under about 8.3.
    const double thin = std::max(0.5, size * 0.06);
    auto line = [&](double y, double width, Qt::PenStyle style, Qt::PenCapStyle cap, QList<qreal> dashes = {}) {
        QPen pen(color, width, style, cap);
        if (!dashes.isEmpty())
            pen.setDashPattern(dashes);
        lines.push_back({QLineF(x1, y, x2, y), pen});
    };
    switch (leader) {
    case TabLeader::None: return;
    case TabLeader::Dots: {
        // Round dots a quarter of an em apart, drawn as dashes of no length.
        const double dot = std::max(0.75, size * 0.08);
        // Qt dash patterns count in pen widths, hence the division. At 16 pixels a dot is 1.28
        // wide and the gap is 3.375 widths, or 4.32 pixels, which is 0.27 of the size. Round caps
        // turn the near-zero dashes into dots as wide as the pen.
        line(baseline - dot / 2, dot, Qt::CustomDashLine, Qt::RoundCap, {0.001, size * 0.27 / dot});
        return;
    }
    case TabLeader::Hyphens:
        // Dashes are 0.3 of the size long with gaps of 0.2, again in pen widths, drawn a quarter
        // of the size above the baseline.
        line(baseline - size * 0.25, thin, Qt::CustomDashLine, Qt::FlatCap, {size * 0.3 / thin, size * 0.2 / thin});
        return;
    // Positive offsets go down from the baseline, negative ones up.
    case TabLeader::Underline: line(baseline + size * 0.1, thin, Qt::SolidLine, Qt::FlatCap); return;
    case TabLeader::ThickLine: line(baseline + size * 0.1, thin * 2.5, Qt::SolidLine, Qt::FlatCap); return;
    case TabLeader::Equals:
        line(baseline - size * 0.18, thin, Qt::SolidLine, Qt::FlatCap);
        line(baseline - size * 0.36, thin, Qt::SolidLine, Qt::FlatCap);
        return;
    }
}

// Leaders in the gaps that the block's tabs leave before stops that have one.
void addLeaders(std::vector<ParagraphDecorations> &bands, const QTextBlock &block, const BlockRects &rects,
                const BandOf &bandOf)
{
    const QTextBlockFormat format = block.blockFormat();
    const QList<int> leaders = format.property(readers::rtf::kTabLeadersProperty).value<QList<int>>();
    const QList<QTextOption::Tab> stops = format.tabPositions();
    const QTextLayout *layout = block.layout();
    if (leaders.isEmpty() || !layout || !block.isVisible())
        return;
    const QPointF origin = rects.lineOrigin(block);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QString text = fragment.text();
        for (qsizetype i = text.indexOf(u'\t'); i >= 0; i = text.indexOf(u'\t', i + 1)) {
            const int position = fragment.position() - block.position() + int(i);
            const QTextLine line = layout->lineForTextPosition(position);
            if (!line.isValid())
                continue;
            const double from = line.cursorToX(position);
            const double to = line.cursorToX(position + 1);
            // The stop Qt moved to: the first one past where the tab starts,
            // measured from the line's start.
            const double relative = from - line.x();
            qsizetype stop = 0;
            while (stop < stops.size() && stops[stop].position <= relative + 0.01)
                ++stop;
            // Leaders are indexed like the stops, so the i-th leader belongs to the i-th stop. A
            // tab past the last stop or leader, or one whose leader is None, draws nothing. Stops
            // at 72 and 144 with a tab starting at 80 pick index 1.
            if (stop >= stops.size() || stop >= leaders.size() || leaders[stop] == int(TabLeader::None))
                continue;
            const QTextCharFormat chars = fragment.charFormat();
            // Without a point size, the leader is sized for a 16-pixel font.
            const double size =
                chars.fontPointSize() > 0 ? chars.fontPointSize() * readers::rtf::kPixelsPerPoint : 16.0;
            // Only a solid foreground brush gives the leader its colour; any other brush falls
            // back to black.
            const QColor color =
                chars.foreground().style() == Qt::SolidPattern ? chars.foreground().color() : QColor(Qt::black);
            const double top = origin.y() + line.y();
            const int band = bandOf(top, top + line.height());
            // A line that bandOf places on no valid band is dropped.
            if (band < 0 || band >= int(bands.size()))
                continue;
            addLeader(bands[size_t(band)].lines, TabLeader(leaders[stop]), origin.x() + from, origin.x() + to,
                      top + line.ascent(), size, color);
        }
    }
}

} // namespace

std::vector<ParagraphDecorations> paragraphDecorations(const QTextDocument &document, const BlockRects &rects,
                                                       int bandCount, const BandOf &bandOf)
{
    // One entry per band. A zero or negative bandCount gives an empty result without looking at
    // the document.
    std::vector<ParagraphDecorations> bands(size_t(std::max(0, bandCount)));
    if (bands.empty())
        return bands;
    std::optional<BoxGroup> group;
    QTextBlock last;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // Leaders do not depend on boxes: any block with leader stops gets them, boxed or not.
        if (format.hasProperty(readers::rtf::kTabLeadersProperty))
            addLeaders(bands, block, rects, bandOf);
        // A block without a box ends any open group, so a box never reaches across an unboxed
        // paragraph.
        if (!format.hasProperty(readers::rtf::kParagraphBoxProperty)) {
            if (group)
                addGroup(bands, *group);
            group.reset();
            continue;
        }
        const ParagraphBox box = format.property(readers::rtf::kParagraphBoxProperty).value<ParagraphBox>();
        // `last` is the previous boxed block; sameBox compares its margins and frame with this
        // block's.
        if (group && !sameBox(last, block, group->box)) {
            addGroup(bands, *group);
            group.reset();
        }
        const auto [left, right] = textEdges(block, rects);
        if (!group)
            group = BoxGroup{box, left, right, {}};
        group->left = std::min(group->left, left);
        group->right = std::max(group->right, right);
        group->blocks.push_back(lineSpans(block, rects, bandOf));
        last = block;
    }
    // The document may end inside a group, which is drawn here.
    if (group)
        addGroup(bands, *group);
    return bands;
}

} // namespace quillary::components

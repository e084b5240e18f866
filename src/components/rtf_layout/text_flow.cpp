/*
 * Finds where a laid-out text may be cut into pages and draws it in bands. BlockRects caches each
 * block's rectangle by block number for TextFlow and TextSlices. A TextFlow records every visible
 * line's span when it is built; keep spans, extra places and forced breaks are added next;
 * finish() then turns all of them into cuts sorted by where the next page starts, which cut() and
 * nextCut() search. TextSlices, given the bands, works out beforehand which blocks cross band
 * edges and which borders and decorations fall on each band. While drawing it hides those blocks
 * in the shared document and then shows them again.
 */
#include "components/rtf_layout/text_flow.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillary::components {

namespace {

// Positions closer than this are taken as the same place.
constexpr double kEpsilon = 0.01;
// Raises the bottom of the layout's clip so that a line starting just above a band's bottom edge
// is left to the next band.
constexpr double kBottomInset = 3;
// Room around a block's rectangle within which Qt may still draw it, so the block is treated as
// crossing a band's edge.
constexpr double kNearClip = 8;
constexpr double kDecorationReach = 48; // half an inch

// For each place (sorted), whether no span runs across it.
std::vector<bool> clearOf(std::vector<TextFlow::Span> spans, const std::vector<double> &places)
{
    // `spans` is a copy, so sorting it leaves the caller's spans in their order. `places` must
    // already be sorted, since the sweep only moves forward.
    std::sort(spans.begin(), spans.end(), [](const auto &a, const auto &b) { return a.top < b.top; });
    std::vector<bool> clear(places.size(), true);
    double reach = -1e300;
    size_t next = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        while (next < spans.size() && spans[next].top < places[i] - kEpsilon)
            reach = std::max(reach, spans[next++].bottom);
        // reach is the lowest bottom of the spans starting above the place. With one span from 10
        // to 30, place 20 is not clear (reach 30 > 20.01) and place 30 is.
        clear[i] = reach <= places[i] + kEpsilon;
    }
    return clear;
}

} // namespace

BlockRects::BlockRects(const QTextDocument &document)
{
    m_rects.reserve(size_t(document.blockCount()));
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        m_rects.push_back(layout->blockBoundingRect(block));
}

double BlockRects::firstLineTop(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    // A block with no lines falls back to its rectangle's top.
    if (!layout || layout->lineCount() < 1)
        return rect(block).top();
    return lineOrigin(block).y() + layout->lineAt(0).y();
}

TextFlow::TextFlow(const QTextDocument &document, const BlockRects &rects)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        // Hidden blocks and blocks without lines give no spans, so no cut is placed at them.
        if (!block.isVisible() || !layout || layout->lineCount() < 1)
            continue;
        const double origin = rects.lineOrigin(block).y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double top = origin + line.y();
            m_lines.push_back({top, top + line.height()});
            m_end = std::max(m_end, top + line.height());
        }
    }
}

void TextFlow::finish()
{
    std::vector<double> places;
    places.reserve(m_lines.size() + 1);
    for (const Span &line : m_lines)
        places.push_back(line.top);
    places.push_back(m_end);
    // Extra places only count strictly inside the text; one at 0 or at the end would give an empty
    // page.
    for (const double y : m_places)
        if (y > 0 && y < m_end)
            places.push_back(y);
    std::sort(places.begin(), places.end());
    places.erase(
        std::unique(places.begin(), places.end(), [](double a, double b) { return std::abs(a - b) <= kEpsilon; }),
        places.end());
    const std::vector<bool> lineClear = clearOf(m_lines, places);
    const std::vector<bool> keepClear = clearOf(m_keeps, places);

    // Where each page ends: the lowest bottom of the lines above the place.
    std::vector<Span> byTop = m_lines;
    std::sort(byTop.begin(), byTop.end(), [](const auto &a, const auto &b) { return a.top < b.top; });
    std::sort(m_forced.begin(), m_forced.end());
    double reach = 0;
    size_t line = 0;
    size_t forced = 0;
    m_cuts.reserve(places.size());
    m_ok.reserve(places.size());
    m_forcedCut.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        while (line < byTop.size() && byTop[line].top < places[i] - kEpsilon)
            reach = std::max(reach, byTop[line++].bottom);
        m_cuts.push_back({std::min(reach, places[i]), places[i]});
        m_ok.push_back(lineClear[i] ? (keepClear[i] ? 2 : 1) : 0);
        bool isForced = false;
        // Every forced break at or above this place is consumed here, but only one within kEpsilon
        // of the place marks its cut as forced.
        while (forced < m_forced.size() && m_forced[forced] <= places[i] + kEpsilon) {
            isForced = isForced || m_forced[forced] >= places[i] - kEpsilon;
            ++forced;
        }
        m_forcedCut.push_back(isForced);
    }
    // The inputs are dropped once the cuts are built, so every keep, place and forceBreak call
    // must come before finish().
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_keeps.clear();
    m_places.clear();
    m_forced.clear();
}

std::optional<TextFlow::Cut> TextFlow::cut(double from, double limit) const
{
    // Both the places and the ends only grow from cut to cut, so a binary search on `next` finds
    // the first cut past `from`. The loop then stops at the first cut whose page would end below
    // `limit`.
    auto i = size_t(std::upper_bound(m_cuts.begin(), m_cuts.end(), from + kEpsilon,
                                     [](double y, const Cut &cut) { return y < cut.next; })
                    - m_cuts.begin());
    std::optional<Cut> kept, unkept;
    for (; i < m_cuts.size() && m_cuts[i].end <= limit + kEpsilon; ++i) {
        if (m_forcedCut[i])
            return m_cuts[i];
        // The lowest fitting cut that breaks no keep wins over the lowest one that does. Cuts with
        // a line across them (m_ok 0) are never chosen. With limit 100 and cuts {12,14} kept,
        // {38,40} unkept, {88,90} kept and {108,110}, the result is {88,90}.
        if (m_ok[i] == 2)
            kept = m_cuts[i];
        else if (m_ok[i] == 1)
            unkept = m_cuts[i];
    }
    return kept ? kept : unkept;
}

TextFlow::Cut TextFlow::nextCut(double from) const
{
    auto i = size_t(std::upper_bound(m_cuts.begin(), m_cuts.end(), from + kEpsilon,
                                     [](double y, const Cut &cut) { return y < cut.next; })
                    - m_cuts.begin());
    for (; i < m_cuts.size(); ++i)
        if (m_ok[i] || m_forcedCut[i])
            return m_cuts[i];
    // Past the last usable cut the text ends, so the page runs to m_end.
    return {m_end, m_end};
}

TextSlices::TextSlices(QTextDocument &document, std::shared_ptr<const BlockRects> rects,
                       std::vector<std::pair<double, double>> bands)
    : m_document(&document), m_rects(std::move(rects)), m_bands(std::move(bands))
{
    m_edgeBlocks.resize(m_bands.size());
    // Each band's shown range starts as the band itself and is widened below to cover the lines
    // assigned to it, which may reach past its edges.
    m_shownBands = m_bands;
    m_borders.resize(m_bands.size());
    if (m_bands.empty())
        return;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!block.isVisible() || !lines || lines->lineCount() < 1)
            continue;
        const double origin = m_rects->lineOrigin(block).y();
        const QTextLine firstLine = lines->lineAt(0);
        const QTextLine lastLine = lines->lineAt(lines->lineCount() - 1);
        const double top = origin + firstLine.y();
        const double bottom = origin + lastLine.y() + lastLine.height();
        // The block's own rectangle counts too, with some room: Qt draws a
        // block that merely comes near a clip (a picture just below a
        // page's last line, found on the page above it as well).
        const QRectF rect = m_rects->rect(block);
        const int first = bandOf(top, top);
        const int last = bandOf(bottom, bottom);
        const int rectFirst = bandOf(rect.top() - kNearClip, rect.top() - kNearClip);
        const int rectLast = bandOf(rect.bottom() + kNearClip, rect.bottom() + kNearClip);
        // A block wholly inside one band, its padded rectangle included, is left to the layout's
        // own drawing.
        if (first == last && rectFirst == first && rectLast == first)
            continue;
        // An edge block is listed in every band it touches, so each of them hides it from the
        // layout and draws its own lines of it.
        const int from = std::min({first, rectFirst});
        const int to = std::max({last, rectLast});
        for (int band = from; band <= to; ++band)
            m_edgeBlocks[size_t(band)].push_back(block);
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double lineTop = origin + line.y();
            const double lineBottom = lineTop + line.height();
            auto &[shownFrom, shownTo] = m_shownBands[size_t(bandOf(lineTop, lineBottom))];
            shownFrom = std::min(shownFrom, lineTop);
            shownTo = std::max(shownTo, lineBottom);
        }
    }
    m_decorations = paragraphDecorations(document, *m_rects, int(m_bands.size()),
                                         [this](double top, double bottom) { return bandOf(top, bottom); });
    // Cell borders, on the bands they cross.
    m_allBorders = tableBorderLines(document, *m_rects);
    for (const BorderLine &border : m_allBorders) {
        // Widened by the pen width, so a border lying on a band's edge is drawn on both
        // neighbouring bands.
        const double from = std::min(border.line.y1(), border.line.y2()) - border.pen.widthF();
        const double to = std::max(border.line.y1(), border.line.y2()) + border.pen.widthF();
        for (size_t band = 0; band < m_bands.size(); ++band)
            if (from < m_bands[band].second && to > m_bands[band].first)
                m_borders[band].push_back(border);
    }
}

int TextSlices::bandOf(double top, double bottom) const
{
    // Bands are taken as sorted and back to back: a line is in the first band whose bottom lies
    // below its middle. Positions past the last band are clamped into it. With bands [0, 100) and
    // [100, 200), a middle of 150 gives 1 and a middle of 250 also gives 1.
    const double middle = (top + bottom) / 2;
    const auto found = std::upper_bound(m_bands.begin(), m_bands.end(), middle,
                                        [](double y, const auto &band) { return y < band.second; });
    return std::clamp(int(found - m_bands.begin()), 0, int(m_bands.size()) - 1);
}

void TextSlices::draw(QPainter &painter, int index, QPointF at, double left, double width) const
{
    const auto [from, to] = m_bands[size_t(index)];
    const auto [shownFrom, shownTo] = m_shownBands[size_t(index)];
    if (shownTo - shownFrom <= 0)
        return;
    painter.save();
    // Shifts the band's top, `from`, onto `at`.
    painter.translate(at.x(), at.y() - from);
    const ParagraphDecorations &decorations = m_decorations[size_t(index)];
    // Paragraph boxes reach a little past their lines; they are cut at the band's edges already.
    const QRectF decorationClip(left, from - kDecorationReach, width, to - from + 2 * kDecorationReach);
    // Fills go first so that the text is drawn over them.
    if (!decorations.fills.empty()) {
        painter.setClipRect(decorationClip);
        for (const auto &[rect, color] : decorations.fills)
            painter.fillRect(rect, color);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    // The layout skips lines outside the context's clip but draws a line that merely touches it, or comes
    // within a fraction of a pixel of it (a picture's line): a line starting on the band's edge belongs to the
    // neighbouring band. So the band is a little inside; no line drawn whole is a few pixels high.
    context.clip = QRectF(left, from + 0.5, width, std::max(0.0, to - from - 0.5 - kBottomInset));
    // A little past the band: the borders on its edges are drawn whole.
    painter.setClipRect(QRectF(left, shownFrom - 2, width, shownTo - shownFrom + 4));
    const std::vector<QTextBlock> &edgeBlocks = m_edgeBlocks[size_t(index)];
    // The blocks are hidden only for this draw call, then shown again, so the document is changed
    // for a while during drawing. A band at most one unit high skips the layout's drawing.
    if (to - from > 1) {
        for (QTextBlock block : edgeBlocks)
            block.setVisible(false);
        m_document->documentLayout()->draw(&painter, context);
        for (QTextBlock block : edgeBlocks)
            block.setVisible(true);
    }
    for (const QTextBlock &block : edgeBlocks) {
        const QPointF origin = m_rects->lineOrigin(block);
        const QBrush background = block.blockFormat().background();
        if (background.style() != Qt::NoBrush) {
            const QRectF rect = m_rects->rect(block);
            // A block's background is cut to the band, because the block's other lines belong to
            // other bands.
            painter.fillRect(rect.intersected(QRectF(rect.left(), from, rect.width(), to - from)), background);
        }
        painter.setPen(Qt::black);
        const QTextLayout *lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double top = origin.y() + line.y();
            // The same middle rule as in the constructor decides which band owns each line, so
            // every line of an edge block is drawn on one band only.
            if (bandOf(top, top + line.height()) == index)
                line.draw(&painter, origin);
        }
    }
    for (const BorderLine &border : m_borders[size_t(index)]) {
        painter.setPen(border.pen);
        painter.drawLine(border.line);
    }
    if (!decorations.lines.empty()) {
        // setClipRect replaces the text clip, so decoration lines may reach outside the shown
        // lines, up to kDecorationReach beyond the band.
        painter.setClipRect(decorationClip);
        for (const BorderLine &line : decorations.lines) {
            painter.setPen(line.pen);
            painter.drawLine(line.line);
        }
    }
    painter.restore();
}

void TextSlices::drawRange(QPainter &painter, double from, double to, QPointF at, double left, double width) const
{
    // Unlike draw, no blocks are hidden here, so the range must not cut through a paragraph. Every
    // border within 2 units of the range is drawn.
    if (to - from <= 1)
        return;
    painter.save();
    painter.translate(at.x(), at.y() - from);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(left, from + 0.5, width, to - from - 0.5 - kBottomInset);
    painter.setClipRect(QRectF(left, from - 2, width, to - from + 2));
    m_document->documentLayout()->draw(&painter, context);
    for (const BorderLine &border : m_allBorders) {
        if (std::max(border.line.y1(), border.line.y2()) < from - 2
            || std::min(border.line.y1(), border.line.y2()) > to + 2)
            continue;
        painter.setPen(border.pen);
        painter.drawLine(border.line);
    }
    painter.restore();
}

} // namespace quillary::components

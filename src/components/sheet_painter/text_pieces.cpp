#include "components/sheet_painter/text_pieces.h"

#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/cell_style.h"
#include "model/cell_alignment.h"
#include "painting/text_guard.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace quillary::components {

namespace {

// Room kept between hidden text and the paper's edge, and the least room
// a hidden stretch is shrunk into (points).
constexpr double kPaperGap = 0.1;
constexpr double kLeastRoom = 0.5;
// A stretch narrowed to a share of its width keeps at most this many
// times that share of its height: text readers take a letter drawn closer
// than a tenth of its height after the one before for an overprinted
// repeat (a bold made by printing twice) and drop it. Narrowed little, a
// stretch keeps its height, so readers keep it on one line with the rest.
constexpr double kMostNarrowing = 1.5;
// A line that does not wrap is as long as its text.
constexpr double kUnbounded = 1e6;

// A point moved into `rect` (half-open at its far edges, as pages meet).
QPointF clampInto(QPointF point, const QRectF &rect)
{
    constexpr double kInside = 1e-3;
    return {std::clamp(point.x(), rect.left(), std::max(rect.left(), rect.right() - kInside)),
            std::clamp(point.y(), rect.top(), std::max(rect.top(), rect.bottom() - kInside))};
}

bool holds(const QRectF &keep, QPointF point)
{
    return point.x() >= keep.left() && point.x() < keep.right() && point.y() >= keep.top() && point.y() < keep.bottom();
}

// Where a character or line lies against the clip, along one direction.
enum class Side { Before, Shown, After };

Side sideOf(double middle, double from, double to)
{
    return middle < from ? Side::Before : middle >= to ? Side::After : Side::Shown;
}

// A stretch along one direction: where it starts and how much it is shrunk.
struct Stretch
{
    double start;
    double factor = 1;

    double map(double at, double naturalStart) const { return start + (at - naturalStart) * factor; }
};

// Where a stretch of `length` from `start`, hidden on `side` of the clip,
// is drawn so that it lies within [low, high] (the paper): it keeps the end
// that faces the clip and is shrunk towards the paper's edge where it
// would pass it. Shown stretches stay.
Stretch placeHidden(Side side, double start, double length, double low, double high)
{
    if (length <= 0 || side == Side::Shown)
        return {start};
    if (side == Side::After) {
        const double from = std::clamp(start, low, std::max(low, high - kLeastRoom));
        return {from, std::min(1.0, (high - from) / length)};
    }
    const double end = std::clamp(start + length, std::min(low + kLeastRoom, high), high);
    const double factor = std::min(1.0, (end - low) / length);
    return {end - length * factor, factor};
}

// The characters `from` to `to` of `text` in their run formats, their
// baseline's start at `origin`, scaled by `scale`.
void drawStretch(QPainter &painter, const QString &text, const QList<QTextLayout::FormatRange> &formats, int from,
                 int to, QPointF origin, QSizeF scale)
{
    QList<QTextLayout::FormatRange> own;
    for (const QTextLayout::FormatRange &range : formats) {
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, to);
        if (start < end)
            own.append({start - from, end - start, range.format});
    }
    QTextLayout layout(text.mid(from, to - from), painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(own);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(kUnbounded);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (!line.isValid())
        return;
    painter.save();
    painter.translate(origin);
    painter.scale(scale.width(), scale.height());
    painting::drawLayout(painter, layout, QPointF(0, -line.ascent()));
    painter.restore();
}

} // namespace

const QTextLayout *TextPieces::Layouts::find(const Key &key) const
{
    for (const auto &[kept, layout] : m_kept) {
        if (kept == key)
            return layout.get();
    }
    return nullptr;
}

const QTextLayout &TextPieces::Layouts::keep(const Key &key, std::unique_ptr<QTextLayout> layout)
{
    const qsizetype size = layout->text().size();
    if (m_characters + size > kMostCharacters) {
        m_kept.clear();
        m_characters = 0;
    }
    m_characters += size;
    m_kept.emplace_back(key, std::move(layout));
    return *m_kept.back().second;
}

void TextPieces::paint(QPainter &painter, const QRectF &rect, const model::Cell &cell, const model::CellFormat &format,
                       const QRectF &clip, const QRectF &keep, const QRectF &paper,
                       std::span<const model::TextRun> runs) const
{
    if (cell.text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QRectF visible = clip.intersected(keep);
    const bool turned = format.rotation != 0;
    if (turned || format.horizontal == model::HorizontalAlignment::Fill || cell.text.isRightToLeft()) {
        // Drawn whole, once: on the page that holds the middle of the text's
        // cells.
        if (holds(keep, clampInto(rect.center(), clip))) {
            painter.save();
            painter.setClipRect(keep, Qt::IntersectClip);
            CellPainter(m_pixel, m_meter).paintText(painter, rect, cell, format, clip, runs);
            painter.restore();
        }
        return;
    }

    const TextWidthMeter::Face &face = m_meter.face(format.font);
    QRectF inner = rect.adjusted(CellPainter::kHorizontalPadding * m_pixel, CellPainter::kVerticalPadding * m_pixel,
                                 -CellPainter::kHorizontalPadding * m_pixel, -CellPainter::kVerticalPadding * m_pixel);
    const Qt::Alignment horizontal = horizontalAlignmentOf(cell.kind, format);
    const Qt::Alignment vertical = verticalAlignmentOf(format);
    const double indent = std::clamp(format.indent, 0, 15) * face.indentWidth() * m_pixel;
    if (horizontal == Qt::AlignLeft)
        inner.setLeft(std::min(inner.left() + indent, inner.right()));
    else if (horizontal == Qt::AlignRight)
        inner.setRight(std::max(inner.right() - indent, inner.left()));

    const bool wraps = wrapsText(format);
    // As the cell painter lays it out: line ends break lines only where the
    // text wraps; one character for one keeps the positions.
    QString text = cell.text;
    text.replace(u'\n', wraps ? QChar(QChar::LineSeparator) : QChar(u' '));
    const QList<QTextLayout::FormatRange> formats = runFormats(cell, runs);
    painter.save();
    painter.setFont(face.font());
    const auto layOut = [&] {
        auto made = std::make_unique<QTextLayout>(text, face.font(), painter.device());
        QTextOption option;
        option.setWrapMode(wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
        made->setTextOption(option);
        made->setFormats(formats);
        double y = 0;
        made->beginLayout();
        for (QTextLine line = made->createLine(); line.isValid(); line = made->createLine()) {
            line.setLineWidth(wraps ? std::max(inner.width(), 1.0) : kUnbounded);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        made->endLayout();
        return made;
    };
    std::unique_ptr<QTextLayout> own;
    const QTextLayout *found = nullptr;
    const Layouts::Key key{&cell, inner.width(), wraps, painter.device()};
    if (m_layouts && text.size() >= Layouts::kLongText) {
        found = m_layouts->find(key);
        if (!found)
            found = &m_layouts->keep(key, layOut());
    } else {
        own = layOut();
        found = own.get();
    }
    const QTextLayout &layout = *found;
    double height = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        height += layout.lineAt(i).height();

    double top = inner.top();
    if (vertical & Qt::AlignBottom)
        top = inner.bottom() - height;
    else if (vertical & Qt::AlignVCenter)
        top = inner.top() + (inner.height() - height) / 2;

    // Where no character runs right to left, x grows along each line.
    const bool leftToRight = std::none_of(text.begin(), text.end(), [](QChar ch) {
        const QChar::Direction direction = ch.direction();
        return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirRLE
               || direction == QChar::DirRLO || direction == QChar::DirRLI;
    });
    const QRectF room = paper.adjusted(kPaperGap, kPaperGap, -kPaperGap, -kPaperGap);
    // Lines hidden above the clip and those hidden below it, each a band
    // placed as one stretch down the page.
    const auto sideOfLine = [&](int i) {
        const QTextLine line = layout.lineAt(i);
        return sideOf(top + line.y() + line.height() / 2, clip.top(), clip.bottom());
    };
    const auto band = [&](Side side) {
        double from = 0;
        double to = 0;
        bool any = false;
        for (int i = 0; i < layout.lineCount(); ++i) {
            if (sideOfLine(i) != side)
                continue;
            const QTextLine line = layout.lineAt(i);
            from = any ? from : top + line.y();
            to = top + line.y() + line.height();
            any = true;
        }
        return std::pair{from, placeHidden(side, from, to - from, room.top(), room.bottom())};
    };
    const auto above = band(Side::Before);
    const auto below = band(Side::After);

    painter.setClipRect(visible, Qt::IntersectClip);
    painter.setPen(toQColor(textColourOf(&cell, format)));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const double width = line.naturalTextWidth();
        double left = inner.left();
        if (horizontal & Qt::AlignRight)
            left = inner.right() - width;
        else if (horizontal & Qt::AlignHCenter)
            left = inner.left() + (inner.width() - width) / 2;
        const double lineTop = top + line.y();
        const double middle = lineTop + line.height() / 2;
        const Side down = sideOfLine(i);
        double drawnTop = lineTop;
        double shrunk = 1;
        if (down != Side::Shown) {
            const auto &[from, stretch] = down == Side::Before ? above : below;
            drawnTop = stretch.map(lineTop, from);
            shrunk = stretch.factor;
        }
        const double baseline = drawnTop + line.ascent() * shrunk;
        // Stretches of characters on this page on one side of the clip,
        // each drawn as one. A shrunk line shrinks towards its start.
        const auto draw = [&](int from, int to, Side across) {
            const double start = left + line.cursorToX(from) * shrunk;
            const double length = (line.cursorToX(to) - line.cursorToX(from)) * shrunk;
            const Stretch placed = placeHidden(across, start, length, room.left(), room.right());
            const double narrowed = placed.factor * shrunk;
            drawStretch(painter, text, formats, from, to, QPointF(placed.start, baseline),
                        QSizeF(narrowed, std::min(shrunk, kMostNarrowing * narrowed)));
        };
        const int end = line.textStart() + line.textLength();
        // The line's characters (grapheme clusters) by where they start,
        // and where the last ends.
        std::vector<int> stops;
        for (int at = line.textStart(); at < end; at = std::clamp(layout.nextCursorPosition(at), at + 1, end))
            stops.push_back(at);
        const int count = static_cast<int>(stops.size());
        stops.push_back(end);
        const auto middleOf = [&](int k) {
            return left + (line.cursorToX(stops[size_t(k)]) + line.cursorToX(stops[size_t(k) + 1])) / 2;
        };
        const auto here = [&](double x) { return holds(keep, clampInto(QPointF(x, middle), clip)); };
        // Runs of characters that lie on this page on one side of the clip.
        std::vector<int> starts; // of stretches of characters alike, in `stops`
        if (leftToRight) {
            // The characters' middles grow along the line, so each of the
            // page's and the clip's edges is passed once: four searches,
            // each over a few positions (measuring one costs the line's
            // length), find where the runs change.
            const auto firstFrom = [&](auto passed) {
                int low = 0;
                int high = count;
                while (low < high) {
                    const int mid = low + (high - low) / 2;
                    if (passed(middleOf(mid)))
                        high = mid;
                    else
                        low = mid + 1;
                }
                return low;
            };
            const auto clampedX = [&](double x) { return clampInto(QPointF(x, middle), clip).x(); };
            std::vector<int> edges{0,
                                   count,
                                   firstFrom([&](double x) { return clampedX(x) >= keep.left(); }),
                                   firstFrom([&](double x) { return clampedX(x) >= keep.right(); }),
                                   firstFrom([&](double x) { return x >= clip.left(); }),
                                   firstFrom([&](double x) { return x >= clip.right(); })};
            std::sort(edges.begin(), edges.end());
            edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
            edges.pop_back(); // the end
            starts = std::move(edges);
        } else {
            for (int k = 0; k < count; ++k)
                starts.push_back(k);
        }
        int runStart = -1;
        Side runSide = Side::Shown;
        for (const int from : starts) {
            const double x = middleOf(from);
            const bool shown = here(x);
            const Side across = sideOf(x, clip.left(), clip.right());
            if (runStart >= 0 && (!shown || across != runSide)) {
                draw(stops[size_t(runStart)], stops[size_t(from)], runSide);
                runStart = -1;
            }
            if (shown && runStart < 0) {
                runStart = from;
                runSide = across;
            }
        }
        if (runStart >= 0)
            draw(stops[size_t(runStart)], end, runSide);
    }
    painter.restore();
}

} // namespace quillary::components

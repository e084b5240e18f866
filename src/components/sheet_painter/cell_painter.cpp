#include "components/sheet_painter/cell_painter.h"

#include "components/sheet_painter/cell_style.h"
#include "numfmt/number_format.h"
#include "painting/text_guard.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillary::components {

using model::BorderLine;

namespace {

// How a border line kind is drawn: width in pixels, dash pattern in units
// of the width (empty: solid), and its rank when two cells give one edge
// different lines (heavier lines win).
struct LineStyle
{
    double width;
    QList<qreal> dashes;
    int weight;
};

LineStyle lineStyleOf(BorderLine line)
{
    switch (line) {
    case BorderLine::None: return {0, {}, 0};
    case BorderLine::Hair: return {1, {1, 1}, 1};
    case BorderLine::Dotted: return {1, {1, 1}, 2};
    case BorderLine::DashDotDot: return {1, {3, 1, 1, 1, 1, 1}, 3};
    case BorderLine::DashDot: return {1, {3, 1, 1, 1}, 4};
    case BorderLine::Dashed: return {1, {3, 1}, 5};
    case BorderLine::Thin: return {1, {}, 6};
    case BorderLine::MediumDashDotDot: return {2, {3, 1, 1, 1, 1, 1}, 7};
    case BorderLine::SlantedDashDot: return {2, {3, 1, 1, 1}, 8};
    case BorderLine::MediumDashDot: return {2, {3, 1, 1, 1}, 9};
    case BorderLine::MediumDashed: return {2, {3, 1}, 10};
    case BorderLine::Medium: return {2, {}, 11};
    case BorderLine::Thick: return {3, {}, 12};
    case BorderLine::Double: return {1, {}, 13};
    }
    return {0, {}, 0};
}

// The edge of `rect` as a line, moved by `offset` towards the inside.
QLineF edgeLine(const QRectF &rect, CellPainter::Edge edge, double offset)
{
    switch (edge) {
    case CellPainter::Edge::Left: return {rect.left() + offset, rect.top(), rect.left() + offset, rect.bottom()};
    case CellPainter::Edge::Right: return {rect.right() - offset, rect.top(), rect.right() - offset, rect.bottom()};
    case CellPainter::Edge::Top: return {rect.left(), rect.top() + offset, rect.right(), rect.top() + offset};
    case CellPainter::Edge::Bottom: return {rect.left(), rect.bottom() - offset, rect.right(), rect.bottom() - offset};
    }
    return {};
}

QPen penOf(const LineStyle &style, const model::Border &border, double pixel)
{
    QPen pen(toQColor(border.colour), style.width * pixel);
    pen.setJoinStyle(Qt::MiterJoin);
    if (style.dashes.isEmpty()) {
        pen.setCapStyle(Qt::SquareCap); // solid lines meet at the corners
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(style.dashes);
    }
    return pen;
}

// Underlines that the painter draws itself (Qt's fonts underline once).
bool isDrawnUnderline(model::UnderlineStyle underline)
{
    return underline == model::UnderlineStyle::Double || underline == model::UnderlineStyle::SingleAccounting
           || underline == model::UnderlineStyle::DoubleAccounting;
}

// How much wider than its cell a number may measure before it shows as "#"
// signs, in pixels: column widths come in whole pixels on screen, so a
// column fitted to its texts may round half a pixel narrower.
constexpr double kNumberSlack = 0.5;

// One stretch of a cell's text in one font.
struct Piece
{
    int start;
    int end;
    model::Font font;
    bool ownFont; // a run's font, not the cell's
};

std::vector<Piece> piecesOf(const QString &text, const model::CellFormat &format, std::span<const model::TextRun> runs)
{
    const int length = static_cast<int>(text.size());
    std::vector<Piece> pieces;
    int start = 0;
    const model::Font *font = &format.font;
    bool own = false;
    for (const model::TextRun &run : runs) {
        const int next = std::clamp(run.start, start, length);
        if (next > start)
            pieces.push_back({start, next, *font, own});
        start = next;
        font = &run.font;
        own = true;
    }
    if (length > start)
        pieces.push_back({start, length, *font, own});
    return pieces;
}

// The text of a Fill-aligned cell: repeated as often as it fits whole
// (at least once, at most 1000 times).
QString filledText(const QString &text, double one, double width)
{
    if (one <= 0 || text.isEmpty())
        return text;
    const auto times = static_cast<qsizetype>(std::clamp(std::floor(width / one), 1.0, 1000.0));
    return text.repeated(times);
}

} // namespace

void CellPainter::paintFill(QPainter &painter, const QRectF &rect, const model::CellFormat &format) const
{
    if (format.fill)
        painter.fillRect(rect, toQColor(*format.fill));
}

const model::Border &CellPainter::strongerBorder(const model::Border &first, const model::Border &second)
{
    return lineStyleOf(second.line).weight > lineStyleOf(first.line).weight ? second : first;
}

void CellPainter::paintBorder(QPainter &painter, const QRectF &rect, Edge edge, const model::Border &border) const
{
    const LineStyle style = lineStyleOf(border.line);
    if (style.weight == 0)
        return;
    painter.save();
    painter.setPen(penOf(style, border, m_pixel));
    if (border.line == BorderLine::Double) {
        painter.drawLine(edgeLine(rect, edge, -m_pixel));
        painter.drawLine(edgeLine(rect, edge, m_pixel));
    } else {
        painter.drawLine(edgeLine(rect, edge, 0));
    }
    painter.restore();
}

void CellPainter::paintDiagonals(QPainter &painter, const QRectF &rect, const model::CellFormat &format) const
{
    if (format.diagonalDown.line == BorderLine::None && format.diagonalUp.line == BorderLine::None)
        return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    for (const bool down : {true, false}) {
        const model::Border &border = down ? format.diagonalDown : format.diagonalUp;
        const LineStyle style = lineStyleOf(border.line);
        if (style.weight == 0)
            continue;
        painter.setPen(penOf(style, border, m_pixel));
        const QLineF line =
            down ? QLineF(rect.topLeft(), rect.bottomRight()) : QLineF(rect.bottomLeft(), rect.topRight());
        if (border.line == BorderLine::Double) {
            // Two thin lines, one either side of the diagonal.
            const QLineF normal = line.normalVector().unitVector();
            const QPointF offset(normal.dx() * m_pixel, normal.dy() * m_pixel);
            painter.drawLine(line.translated(offset));
            painter.drawLine(line.translated(-offset));
        } else {
            painter.drawLine(line);
        }
    }
    painter.restore();
}

// Where the text of a cell goes: its area inside the padding and indent,
// how it aligns there, and how far it may show.
struct CellPainter::Box
{
    QRectF inner;
    QRectF clip;
    Qt::Alignment horizontal;
    Qt::Alignment vertical;
    bool wrap;
    bool shrink;
};

// Text in more than one font, with double or accounting underlines, or
// shrunk to fit: laid out by Qt's text layout, a format range per run.
void CellPainter::paintLayout(QPainter &painter, const Box &box, const model::Cell &cell,
                              const model::CellFormat &format, std::span<const model::TextRun> runs) const
{
    const std::vector<Piece> pieces = piecesOf(cell.text, format, runs);
    QString text = cell.text;
    // As drawText does: line breaks break lines only where the text wraps.
    text.replace(u'\n', box.wrap ? QChar(QChar::LineSeparator) : QChar(u' '));
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(box.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setAlignment(box.wrap ? box.horizontal : Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setFormats(runFormats(cell, runs));

    // A line that does not wrap is as long as its text.
    constexpr double kUnbounded = 1e6;
    double height = 0;
    double widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.wrap ? box.inner.width() : kUnbounded);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();

    // Shrinking to fit makes the text smaller, never larger.
    const double scale = box.shrink && widest > box.inner.width() ? box.inner.width() / widest : 1.0;
    const QSizeF size(box.wrap ? box.inner.width() : widest * scale, height * scale);
    QPointF origin = box.inner.topLeft();
    if (box.horizontal & Qt::AlignRight)
        origin.setX(box.inner.right() - size.width());
    else if (box.horizontal & Qt::AlignHCenter)
        origin.setX(box.inner.center().x() - size.width() / 2);
    if (box.vertical & Qt::AlignBottom)
        origin.setY(box.inner.bottom() - size.height());
    else if (box.vertical & Qt::AlignVCenter)
        origin.setY(box.inner.center().y() - size.height() / 2);
    if (size.width() > box.inner.width() + m_pixel || size.height() > box.inner.height())
        painter.setClipRect(box.clip, Qt::IntersectClip);
    painter.translate(origin);
    painter.scale(scale, scale);
    painting::drawLayout(painter, layout, QPointF(0, 0));

    // Double underlines run under the text; accounting ones sit lower, below
    // the descenders, and under a cell of one font run the cell's width.
    for (const Piece &piece : pieces) {
        const model::UnderlineStyle underline = piece.font.underline;
        if (!isDrawnUnderline(underline))
            continue;
        const QFontMetricsF metrics(piece.ownFont ? toQFont(piece.font) : painter.font(), painter.device());
        const double width = std::max(metrics.lineWidth(), m_pixel);
        const bool accounting = underline != model::UnderlineStyle::Double;
        // The lines' centres below the baseline; the lower one of an
        // accounting underline at the foot of the descenders.
        const double lowest = metrics.descent() - width / 2;
        const double first = underline == model::UnderlineStyle::Double             ? metrics.underlinePos()
                             : underline == model::UnderlineStyle::DoubleAccounting ? lowest - 2 * width
                                                                                    : lowest;
        std::optional<double> second;
        if (underline == model::UnderlineStyle::Double)
            second = first + 2 * width;
        else if (underline == model::UnderlineStyle::DoubleAccounting)
            second = lowest;
        painter.setPen(QPen(toQColor(cell.formatColour ? *cell.formatColour : piece.font.colour), width, Qt::SolidLine,
                            Qt::FlatCap));
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(piece.start, line.textStart());
            const int to = std::min(piece.end, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            double left = line.cursorToX(from);
            double right = line.cursorToX(to);
            if (accounting && runs.empty()) {
                left = (box.inner.left() - origin.x()) / scale;
                right = (box.inner.right() - origin.x()) / scale;
            }
            const double baseline = line.y() + line.ascent();
            painter.drawLine(QLineF(left, baseline + first, right, baseline + first));
            if (second)
                painter.drawLine(QLineF(left, baseline + *second, right, baseline + *second));
        }
    }
}

namespace {

bool isSpread(const model::CellFormat &format)
{
    return format.horizontal == model::HorizontalAlignment::Justify
           || format.horizontal == model::HorizontalAlignment::Distributed
           || format.vertical == model::VerticalAlignment::Justify
           || format.vertical == model::VerticalAlignment::Distributed;
}

} // namespace

// Text justified or distributed across its cell, or down it: broken into
// lines at the cell's width once, then each line laid out on its own with
// the room left over given to its spaces.
void CellPainter::paintSpread(QPainter &painter, const QRectF &inner, const QRectF &clip, const model::Cell &cell,
                              const model::CellFormat &format, std::span<const model::TextRun> runs) const
{
    QString text = cell.text;
    text.replace(u'\n', QChar(QChar::LineSeparator));
    const QList<QTextLayout::FormatRange> formats = runFormats(cell, runs);
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    struct Line
    {
        int start;
        int length;
        double width;
        double height;
        bool last; // of its paragraph
    };
    std::vector<Line> lines;
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(inner.width(), 1.0));
        int length = line.textLength();
        const int end = line.textStart() + length;
        const bool last = end >= text.size() || text.at(end - 1) == QChar(QChar::LineSeparator);
        while (length > 0 && text.at(line.textStart() + length - 1).isSpace())
            --length;
        lines.push_back({line.textStart(), length, line.naturalTextWidth(), line.height(), last});
        height += line.height();
    }
    layout.endLayout();

    const model::HorizontalAlignment across = format.horizontal;
    const Qt::Alignment horizontal = horizontalAlignmentOf(cell.kind, format);
    const model::VerticalAlignment down = format.vertical;
    const bool spreadDown = (down == model::VerticalAlignment::Justify || down == model::VerticalAlignment::Distributed)
                            && lines.size() > 1 && height < inner.height();
    const double gap = spreadDown ? (inner.height() - height) / static_cast<double>(lines.size() - 1) : 0;
    double y = inner.top();
    if (!spreadDown && (down == model::VerticalAlignment::Bottom))
        y = inner.bottom() - height;
    else if (!spreadDown && (down == model::VerticalAlignment::Centre || down == model::VerticalAlignment::Distributed))
        y = inner.center().y() - height / 2;

    painter.setClipRect(clip, Qt::IntersectClip);
    for (const Line &line : lines) {
        const QString part = text.mid(line.start, line.length);
        const auto spaces = static_cast<double>(part.count(u' '));
        const bool spread = (across == model::HorizontalAlignment::Distributed
                             || (across == model::HorizontalAlignment::Justify && !line.last))
                            && spaces > 0 && line.width < inner.width();
        QList<QTextLayout::FormatRange> lineFormats;
        for (const QTextLayout::FormatRange &range : formats) {
            const int from = std::max(range.start, line.start);
            const int to = std::min(range.start + range.length, line.start + line.length);
            if (from < to)
                lineFormats.append({from - line.start, to - from, range.format});
        }
        double x = inner.left();
        if (spread) {
            QTextCharFormat spacing;
            spacing.setFontWordSpacing((inner.width() - line.width) / spaces);
            lineFormats.append({0, static_cast<int>(part.size()), spacing});
        } else if (across == model::HorizontalAlignment::Distributed || (horizontal & Qt::AlignHCenter)) {
            x = inner.center().x() - line.width / 2;
        } else if (horizontal & Qt::AlignRight) {
            x = inner.right() - line.width;
        }
        QTextLayout one(part, painter.font(), painter.device());
        QTextOption noWrap;
        noWrap.setWrapMode(QTextOption::NoWrap);
        one.setTextOption(noWrap);
        one.setFormats(lineFormats);
        one.beginLayout();
        QTextLine drawn = one.createLine();
        if (drawn.isValid())
            drawn.setLineWidth(1e6);
        one.endLayout();
        painting::drawLayout(painter, one, QPointF(x, y));
        y += line.height + gap;
    }
}

void CellPainter::paintText(QPainter &painter, const QRectF &rect, const model::Cell &cell,
                            const model::CellFormat &format, const QRectF &clipArea,
                            std::span<const model::TextRun> runs) const
{
    if (cell.text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const TextWidthMeter::Face &face = m_meter.face(format.font);

    painter.save();
    painter.setFont(face.font());
    painter.setPen(toQColor(textColourOf(&cell, format)));
    const QRectF clip = clipArea.isNull() ? rect : clipArea;
    QRectF inner = rect.adjusted(kHorizontalPadding * m_pixel, kVerticalPadding * m_pixel,
                                 -kHorizontalPadding * m_pixel, -kVerticalPadding * m_pixel);
    const Qt::Alignment horizontal = horizontalAlignmentOf(cell.kind, format);
    const Qt::Alignment vertical = verticalAlignmentOf(format);
    // An indent level is three spaces wide, as cell formats define it; the
    // XF record's cIndent has 4 bits, so at most 15 levels.
    const double indent = std::clamp(format.indent, 0, 15) * face.indentWidth() * m_pixel;
    if (horizontal == Qt::AlignLeft || format.horizontal == model::HorizontalAlignment::Distributed)
        inner.setLeft(std::min(inner.left() + indent, inner.right()));
    if (horizontal == Qt::AlignRight || format.horizontal == model::HorizontalAlignment::Distributed)
        inner.setRight(std::max(inner.right() - indent, inner.left()));

    // The text's width in the painter's units, measured once when needed.
    std::optional<double> measured;
    const auto natural = [&] {
        if (!measured)
            measured = face.width(cell.text) * m_pixel;
        return *measured;
    };
    const bool wraps = wrapsText(format);

    // Rotation as the XF gives it: 1 to 90 degrees anticlockwise, 91 to 180
    // clockwise by (value - 90), 255 letters stacked downwards.
    const int rotation = format.rotation;
    if (rotation == 255) {
        painter.setClipRect(clip, Qt::IntersectClip);
        QString stacked;
        for (QChar ch : cell.text)
            stacked += stacked.isEmpty() ? QString(ch) : QStringLiteral("\n") + ch;
        painting::drawText(painter, inner, Qt::AlignHCenter | vertical, stacked);
    } else if (rotation > 0 && rotation <= 180) {
        const double degrees = rotation <= 90 ? -rotation : rotation - 90;
        painter.setClipRect(clip, Qt::IntersectClip);
        painter.translate(inner.center());
        painter.rotate(degrees);
        const bool upright = std::abs(degrees) >= 45;
        const QSizeF size = upright ? inner.size().transposed() : inner.size();
        painting::drawText(painter, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size),
                           Qt::AlignCenter | Qt::TextDontClip, cell.text);
    } else if (cell.kind == model::ValueKind::Number && !format.shrinkToFit
               && format.horizontal != model::HorizontalAlignment::CentreAcrossSelection
               && natural() > inner.width() + kNumberSlack * m_pixel) {
        // A General number that does not fit shows in fewer digits where
        // that fits; other numbers and dates (and General ones that cannot
        // shrink enough) show as "#" signs filling the cell.
        QString shown;
        if (format.numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            QString previous = cell.text;
            for (int width = numfmt::kGeneralWidth - 1; width >= 1 && shown.isEmpty(); --width) {
                QString fewer = numfmt::formatGeneral(cell.number, width);
                if (fewer != previous && face.width(fewer) * m_pixel <= inner.width() + kNumberSlack * m_pixel)
                    shown = fewer;
                previous = std::move(fewer);
            }
        }
        if (shown.isEmpty()) {
            const QString hash = QStringLiteral("#");
            shown = filledText(hash, face.width(hash) * m_pixel, inner.width());
        }
        painter.setClipRect(clip, Qt::IntersectClip);
        painting::drawText(painter, inner, horizontal | vertical | Qt::TextSingleLine | Qt::TextDontClip, shown);
    } else if (format.horizontal != model::HorizontalAlignment::Fill && isSpread(format)) {
        paintSpread(painter, inner, clip, cell, format, runs);
    } else if (format.horizontal != model::HorizontalAlignment::Fill
               && (!runs.empty() || isDrawnUnderline(format.font.underline)
                   || (format.shrinkToFit && !wraps && natural() > inner.width()))) {
        paintLayout(painter, Box{inner, clip, horizontal, vertical, wraps, format.shrinkToFit && !wraps}, cell, format,
                    runs);
    } else if (wraps) {
        // Qt clips text that wraps beyond its rectangle to it.
        painter.setClipRect(clip, Qt::IntersectClip);
        painting::drawText(painter, inner, horizontal | vertical | Qt::TextWordWrap, cell.text);
    } else {
        QString text = cell.text;
        // Widths measured at 96 DPI differ a little from the device's (hinting);
        // a pixel of slack errs towards clipping.
        double width = natural() + m_pixel;
        if (format.horizontal == model::HorizontalAlignment::Fill) {
            text = filledText(text, width, inner.width());
            width = (face.width(text) + 1) * m_pixel;
        }
        // A clip only where the text needs one keeps pages small.
        if (width > inner.width() || face.height() * m_pixel > inner.height())
            painter.setClipRect(clip, Qt::IntersectClip);
        painting::drawText(painter, inner, horizontal | vertical | Qt::TextSingleLine | Qt::TextDontClip, text);
    }
    painter.restore();
}

} // namespace quillary::components

#include "components/sheet_painter/cell_painter.h"

#include "components/sheet_painter/cell_style.h"

#include <QList>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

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
    QPen pen(toQColor(border.colour), style.width * m_pixel);
    pen.setJoinStyle(Qt::MiterJoin);
    if (style.dashes.isEmpty()) {
        pen.setCapStyle(Qt::SquareCap); // solid lines meet at the corners
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(style.dashes);
    }
    painter.save();
    painter.setPen(pen);
    if (border.line == BorderLine::Double) {
        painter.drawLine(edgeLine(rect, edge, -m_pixel));
        painter.drawLine(edgeLine(rect, edge, m_pixel));
    } else {
        painter.drawLine(edgeLine(rect, edge, 0));
    }
    painter.restore();
}

void CellPainter::paintText(QPainter &painter, const QRectF &rect, const model::Cell &cell,
                            const model::CellFormat &format, const QRectF &clipArea) const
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
    if (horizontal == Qt::AlignLeft)
        inner.setLeft(std::min(inner.left() + indent, inner.right()));
    else if (horizontal == Qt::AlignRight)
        inner.setRight(std::max(inner.right() - indent, inner.left()));

    // Rotation as the XF gives it: 1 to 90 degrees anticlockwise, 91 to 180
    // clockwise by (value - 90), 255 letters stacked downwards.
    const int rotation = format.rotation;
    if (rotation == 255) {
        painter.setClipRect(clip, Qt::IntersectClip);
        QString stacked;
        for (QChar ch : cell.text)
            stacked += stacked.isEmpty() ? QString(ch) : QStringLiteral("\n") + ch;
        painter.drawText(inner, Qt::AlignHCenter | vertical, stacked);
    } else if (rotation > 0 && rotation <= 180) {
        const double degrees = rotation <= 90 ? -rotation : rotation - 90;
        painter.setClipRect(clip, Qt::IntersectClip);
        painter.translate(inner.center());
        painter.rotate(degrees);
        const bool upright = std::abs(degrees) >= 45;
        const QSizeF size = upright ? inner.size().transposed() : inner.size();
        painter.drawText(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size),
                         Qt::AlignCenter | Qt::TextDontClip, cell.text);
    } else if (wrapsText(format)) {
        // Qt clips text that wraps beyond its rectangle to it.
        painter.setClipRect(clip, Qt::IntersectClip);
        painter.drawText(inner, horizontal | vertical | Qt::TextWordWrap, cell.text);
    } else {
        QString text = cell.text;
        // Widths measured at 96 DPI differ a little from the device's (hinting);
        // a pixel of slack errs towards clipping.
        double width = (face.width(text) + 1) * m_pixel;
        if (format.horizontal == model::HorizontalAlignment::Fill) {
            text = filledText(text, width, inner.width());
            width = (face.width(text) + 1) * m_pixel;
        }
        // A clip only where the text needs one keeps pages small.
        if (width > inner.width() || face.height() * m_pixel > inner.height())
            painter.setClipRect(clip, Qt::IntersectClip);
        painter.drawText(inner, horizontal | vertical | Qt::TextSingleLine | Qt::TextDontClip, text);
    }
    painter.restore();
}

} // namespace quillary::components

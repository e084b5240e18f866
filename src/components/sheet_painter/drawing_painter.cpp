/*
 * Paints the drawing objects anchored on a sheet: shapes, lines with arrowheads, arcs, buttons,
 * pictures, charts, groups and the text they carry. paintDrawings culls objects by paper and by
 * the visible rectangle, finds each anchor rectangle through the DrawingPlacement and hands it to
 * ObjectPainter. ObjectPainter::paint turns and flips the painter about the shape's centre,
 * dispatches on the object's kind, recurses into groups with a growing depth, then lays out any
 * text with QTextLayout. Each object's painting sits between a save and a restore, so transforms
 * and clips never leak into the next object.
 */
#include "components/sheet_painter/drawing_painter.h"

#include "components/chart_painter/chart_painter.h"
#include "components/sheet_painter/cell_style.h"
#include "model/chart.h"
#include "model/sheet.h"
#include "painting/text_guard.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillary::components {

using model::DrawingKind;
using model::DrawingObject;

namespace {

QColor colourOf(quint32 rgb, double opacity = 1)
{
    QColor colour = toQColor(rgb);
    // Opacity outside 0 to 1 is clamped, so a stored opacity of 1.5 paints fully opaque.
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// The rotation in [0, 360).
double normalised(double degrees)
{
    // A NaN or infinite rotation counts as none.
    if (!std::isfinite(degrees))
        return 0;
    const double turned = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -90 gives -90 and is then shifted to 270.
    return turned < 0 ? turned + 360 : turned;
}

// A shape turned by about a quarter keeps its anchor as the turned box:
// its own rectangle is the anchor's with width and height swapped.
QRectF unturned(const QRectF &anchor, double rotation)
{
    const double r = normalised(rotation);
    // For example, a 100 by 40 anchor at 90 degrees gives a 40 by 100 rectangle on the same
    // centre, which covers the anchor again once rotated.
    if ((r >= 45 && r < 135) || (r >= 225 && r < 315)) {
        const QPointF centre = anchor.center();
        return QRectF(centre.x() - anchor.height() / 2, centre.y() - anchor.width() / 2, anchor.height(),
                      anchor.width());
    }
    return anchor;
}

class ObjectPainter
{
public:
    ObjectPainter(QPainter &painter, const DrawingPlacement &placement, const DrawingPaintOptions &options)
        : m_painter(painter), m_placement(placement), m_options(options)
    {}

    void paint(const DrawingObject &object, const QRectF &anchorRect, int depth)
    {
        // The depth limit of 64 ends the recursion through nested groups; the paper test is
        // repeated here because group children reach paint without passing paintDrawings.
        if (!drawnOn(object, m_options.paper) || (m_options.skip && m_options.skip->count(&object))
            || (object.kind == DrawingKind::Chart && !object.chart) || depth > 64)
            return;
        const QRectF rect = unturned(anchorRect, object.rotationDegrees);
        // A non-finite width or height would poison the transforms below, so such an object is
        // dropped.
        if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()))
            return;
        m_painter.save();
        const QPointF centre = rect.center();
        // Translating to the centre, rotating, flipping and translating back pivots both the
        // rotation and the flips about the rectangle's centre rather than the painter's origin.
        if (object.rotationDegrees != 0 || object.flipHorizontal || object.flipVertical) {
            m_painter.translate(centre);
            m_painter.rotate(normalised(object.rotationDegrees));
            m_painter.scale(object.flipHorizontal ? -1 : 1, object.flipVertical ? -1 : 1);
            m_painter.translate(-centre);
        }
        switch (object.kind) {
        case DrawingKind::Group: paintGroup(object, rect, depth); break;
        case DrawingKind::Picture: paintPicture(object, rect); break;
        case DrawingKind::Line: paintLine(object, rect); break;
        case DrawingKind::Arc: paintArc(object, rect); break;
        case DrawingKind::Button: paintButton(object, rect); break;
        case DrawingKind::Other: break;
        case DrawingKind::Chart:
            paintChart(m_painter, *object.chart, rect, {m_placement.unitsPerPoint, m_options.textOwner});
            break;
        // Every kind without its own case, rectangles and ellipses among them, goes through
        // paintShape.
        default: paintShape(object, rect); break;
        }
        // A button's caption is drawn by paintButton with its own alignment and margins.
        if (object.text && object.kind != DrawingKind::Button)
            paintText(object, rect);
        m_painter.restore();
    }

private:
    void paintGroup(const DrawingObject &group, const QRectF &rect, int depth)
    {
        const QRectF space = group.groupSpace;
        // A group whose space has no size scales its children to nothing.
        const double sx = space.width() > 0 ? rect.width() / space.width() : 0;
        const double sy = space.height() > 0 ? rect.height() / space.height() : 0;
        for (const DrawingObject &child : group.children) {
            const QRectF r = child.childRect;
            // The child's rectangle is mapped from the group's own coordinates: with a 1000-wide
            // space on a 200-wide rectangle, sx is 0.2, so a child at 500 with width 100 lands 100
            // in from the left with width 20.
            const QRectF mapped(rect.left() + (r.left() - space.left()) * sx, rect.top() + (r.top() - space.top()) * sy,
                                r.width() * sx, r.height() * sy);
            paint(child, mapped, depth + 1);
        }
    }

    QPen pen(const model::ShapeLine &line) const
    {
        if (!line.shown)
            return Qt::NoPen;
        // A negative line width is treated as zero before being scaled from points to painter
        // units.
        QPen pen(colourOf(line.colour), std::max(line.widthPoints, 0.0) * m_placement.unitsPerPoint);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        switch (line.dash) {
        case model::LineDash::Solid: break;
        // Qt measures dash patterns in multiples of the pen width, so the dashes grow with the
        // line.
        case model::LineDash::Dash: pen.setDashPattern({4, 3}); break;
        case model::LineDash::Dot: pen.setDashPattern({1, 1}); break;
        case model::LineDash::DashDot: pen.setDashPattern({4, 3, 1, 3}); break;
        case model::LineDash::DashDotDot: pen.setDashPattern({4, 3, 1, 3, 1, 3}); break;
        case model::LineDash::LongDash: pen.setDashPattern({8, 3}); break;
        }
        // On screen a line narrower than one painter unit becomes a cosmetic one-pixel hairline so
        // it stays visible; on paper it keeps its true width.
        if (line.widthPoints * m_placement.unitsPerPoint < 1 && !m_options.paper)
            pen.setCosmetic(true), pen.setWidthF(1);
        return pen;
    }

    QBrush brush(const model::ShapeFill &fill) const
    {
        return fill.shown ? QBrush(colourOf(fill.colour, fill.opacity)) : QBrush(Qt::NoBrush);
    }

    void paintShape(const DrawingObject &object, const QRectF &rect)
    {
        m_painter.setPen(pen(object.line));
        m_painter.setBrush(brush(object.fill));
        switch (object.kind) {
        case DrawingKind::RoundRectangle: {
            // The corner radius is a sixth of the shorter side: a 60 by 120 shape gets 10.
            const double radius = std::min(rect.width(), rect.height()) / 6;
            m_painter.drawRoundedRect(rect, radius, radius);
            break;
        }
        case DrawingKind::Ellipse: m_painter.drawEllipse(rect); break;
        case DrawingKind::Polygon:
            if (!object.path.isEmpty() && object.pathSpace.width() > 0 && object.pathSpace.height() > 0) {
                // The transform applies its steps last to first: the path is moved to its space's
                // origin, scaled to the rectangle's size, then moved onto the rectangle.
                QTransform map;
                map.translate(rect.left(), rect.top());
                map.scale(rect.width() / object.pathSpace.width(), rect.height() / object.pathSpace.height());
                map.translate(-object.pathSpace.left(), -object.pathSpace.top());
                m_painter.drawPath(map.map(object.path));
                break;
            }
            // A polygon without a path or with an empty path space falls back to its rectangle.
            m_painter.drawRect(rect);
            break;
        default: m_painter.drawRect(rect); break;
        }
    }

    void paintArrow(const model::ArrowHead &head, QPointF tip, QPointF from, const model::ShapeLine &line)
    {
        if (head.style == model::ArrowHead::Style::None)
            return;
        const QLineF direction(tip, from);
        if (direction.length() <= 0)
            return;
        // Arrowheads use at least a 0.75 pt line, so hairlines still get a visible head.
        const double lineWidth = std::max(line.widthPoints, 0.75) * m_placement.unitsPerPoint;
        // With a 1 pt line at one unit per point and a head width of 1, the head is 1 × 3 × 1.5 =
        // 4.5 units across.
        const double width = lineWidth * (2 + head.width) * 1.5;
        const double length = lineWidth * (2 + head.length) * 1.5;
        // along is the unit vector from the tip back into the line and across is perpendicular to
        // it; base lies one head length back from the tip.
        const QPointF along = (from - tip) / direction.length();
        const QPointF across(-along.y(), along.x());
        const QPointF base = tip + along * length;
        m_painter.save();
        m_painter.setPen(QPen(colourOf(line.colour), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        m_painter.setBrush(colourOf(line.colour));
        switch (head.style) {
        case model::ArrowHead::Style::Open:
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPolyline(QPolygonF{base + across * width / 2, tip, base - across * width / 2});
            break;
        case model::ArrowHead::Style::Oval:
            // The oval is centred half a head length behind the tip, so its front touches the tip.
            m_painter.drawEllipse(tip + along * length / 2, length / 2, width / 2);
            break;
        case model::ArrowHead::Style::Diamond:
            m_painter.drawPolygon(QPolygonF{tip - along * length / 2, tip + across * width / 2,
                                            tip + along * length / 2, tip - across * width / 2});
            break;
        case model::ArrowHead::Style::Stealth:
            m_painter.drawPolygon(
                QPolygonF{tip, base + across * width / 2, tip + along * length * 0.6, base - across * width / 2});
            break;
        default: m_painter.drawPolygon(QPolygonF{tip, base + across * width / 2, base - across * width / 2}); break;
        }
        m_painter.restore();
    }

    void paintLine(const DrawingObject &object, const QRectF &rect)
    {
        if (!object.line.shown)
            return;
        m_painter.setPen(pen(object.line));
        // A line always runs from the top-left to the bottom-right corner; the flips set in paint
        // turn it onto the other diagonal.
        const QPointF start = rect.topLeft(), end = rect.bottomRight();
        m_painter.drawLine(start, end);
        // The start head points at the start corner and the end head at the end corner, each aimed
        // away from the other end.
        paintArrow(object.line.start, start, end, object.line);
        paintArrow(object.line.end, end, start, object.line);
    }

    // A quarter of the ellipse centred on the rectangle's bottom-left
    // corner, from its top to its right, as spreadsheets draw an arc.
    void paintArc(const DrawingObject &object, const QRectF &rect)
    {
        // The ellipse is twice the rectangle's size, so its centre falls on the rectangle's
        // bottom-left corner.
        const QRectF ellipse(rect.left() - rect.width(), rect.top(), 2 * rect.width(), 2 * rect.height());
        double sweep = object.arcEnd - object.arcStart;
        // Qt angles run counterclockwise, so a positive difference is turned into the clockwise
        // sweep: a start of 90 and an end of 0 sweep -90, from the top round to the right.
        if (sweep > 0)
            sweep -= 360;
        if (object.fill.shown) {
            QPainterPath pie;
            pie.moveTo(ellipse.center());
            pie.arcTo(ellipse, object.arcStart, sweep);
            // The fill is a pie from the centre, while the stroke below follows only the curved
            // edge.
            pie.closeSubpath();
            m_painter.fillPath(pie, brush(object.fill));
        }
        if (object.line.shown) {
            QPainterPath arc;
            arc.arcMoveTo(ellipse, object.arcStart);
            arc.arcTo(ellipse, object.arcStart, sweep);
            m_painter.strokePath(arc, pen(object.line));
        }
    }

    void paintButton(const DrawingObject &object, const QRectF &rect)
    {
        // Three quarters of a point, one pixel at 96 DPI, is used for the border width.
        const double px = m_placement.unitsPerPoint * 0.75;
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(colourOf(0xF0F0F0));
        m_painter.drawRect(rect);
        m_painter.setPen(QPen(colourOf(0x808080), px));
        m_painter.setBrush(Qt::NoBrush);
        // The border is inset by half its width so the stroke lies wholly inside the face.
        m_painter.drawRect(rect.adjusted(px / 2, px / 2, -px / 2, -px / 2));
        if (object.text) {
            // The caption is a copy, so centring and fixed 2 pt margins leave the object's own
            // text settings untouched.
            model::ShapeText caption = *object.text;
            caption.horizontal = model::HorizontalAlignment::Centre;
            caption.vertical = model::VerticalAlignment::Centre;
            caption.marginsPoints = QMarginsF(2, 2, 2, 2);
            paintText(caption, rect);
        }
    }

    void paintPicture(const DrawingObject &object, const QRectF &rect)
    {
        const model::Picture *picture = object.picture.get();
        if (picture && !picture->isNull() && rect.width() > 0 && rect.height() > 0) {
            const QMarginsF crop = object.crop;
            // Crop values are fractions of each side; with 0.1 cut on the left and 0.2 on the
            // right, 0.7 of the width is kept.
            const double keepX = 1 - crop.left() - crop.right(), keepY = 1 - crop.top() - crop.bottom();
            // Pictures cropped to under a thousandth of either side are not drawn, which also
            // keeps the divisions below away from zero.
            if (keepX > 0.001 && keepY > 0.001) {
                m_painter.save();
                m_painter.setClipRect(rect, Qt::IntersectClip);
                if (!picture->image.isNull()) {
                    const QSizeF size = picture->image.size();
                    // For a 200-pixel-wide image with those crops, the source starts at 20 and is
                    // 140 wide.
                    const QRectF source(size.width() * crop.left(), size.height() * crop.top(), size.width() * keepX,
                                        size.height() * keepY);
                    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    m_painter.drawImage(rect, picture->image, source);
                } else {
                    // A vector picture cannot be cut at its source, so it is drawn whole into a
                    // rectangle enlarged by the crop and shifted so the kept part lands on rect;
                    // the clip hides the rest.
                    const double w = rect.width() / keepX, h = rect.height() / keepY;
                    picture->vectorDrawing(m_painter,
                                           QRectF(rect.left() - crop.left() * w, rect.top() - crop.top() * h, w, h));
                }
                m_painter.restore();
            }
        }
        // The border is drawn even when there is no picture to show.
        if (object.line.shown) {
            m_painter.setPen(pen(object.line));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawRect(rect);
        }
    }

    void paintText(const DrawingObject &object, const QRectF &rect) { paintText(*object.text, rect); }

    void paintText(const model::ShapeText &text, const QRectF &shapeRect)
    {
        if (text.text.isEmpty() || !text.font)
            return;
        const double u = m_placement.unitsPerPoint;
        const QMarginsF margins(text.marginsPoints.left() * u, text.marginsPoints.top() * u,
                                text.marginsPoints.right() * u, text.marginsPoints.bottom() * u);
        QRectF box = shapeRect.marginsRemoved(margins);
        m_painter.save();
        // Only quarter turns of text are handled; the painter turns the opposite way to the stored
        // sign and the box swaps its width and height to match.
        if (text.rotation == 90 || text.rotation == -90) {
            const QPointF centre = box.center();
            m_painter.translate(centre);
            m_painter.rotate(text.rotation == 90 ? -90 : 90);
            m_painter.translate(-centre);
            box = QRectF(centre.x() - box.height() / 2, centre.y() - box.width() / 2, box.height(), box.width());
        }
        m_painter.setClipRect(shapeRect, Qt::IntersectClip);
        QString shown = text.text;
        // QTextLayout does not break lines at a plain newline, so newlines become line separators.
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, toQFont(*text.font), m_painter.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        switch (text.horizontal) {
        case model::HorizontalAlignment::Centre: option.setAlignment(Qt::AlignHCenter); break;
        case model::HorizontalAlignment::Right: option.setAlignment(Qt::AlignRight); break;
        case model::HorizontalAlignment::Justify:
        case model::HorizontalAlignment::Distributed: option.setAlignment(Qt::AlignJustify); break;
        default: option.setAlignment(Qt::AlignLeft); break;
        }
        layout.setTextOption(option);
        QList<QTextLayout::FormatRange> formats;
        for (size_t i = 0; i < text.runs.size(); ++i) {
            const model::TextRun &run = text.runs[i];
            // Each run reaches to the next run's start or to the text's end; a run that starts at
            // or after its end, or beyond the text, gets no range.
            const int end = i + 1 < text.runs.size() ? text.runs[i + 1].start : int(shown.size());
            if (run.start >= end || run.start >= shown.size())
                continue;
            QTextLayout::FormatRange range;
            range.start = run.start;
            range.length = std::min<int>(end, int(shown.size())) - run.start;
            range.format.setFont(toQFont(run.font));
            range.format.setForeground(toQColor(run.font.colour));
            formats.append(range);
        }
        layout.setFormats(formats);
        // Device pixels per painter unit: the layout measures in the
        // device's units.
        layout.beginLayout();
        double height = 0;
        // A width of at least 1 keeps the layout breaking lines even in a box of no width, and the
        // line cap below bounds the loop.
        const double width = std::max(box.width(), 1.0);
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid() || layout.lineCount() > 10000)
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        double top = box.top();
        if (text.vertical == model::VerticalAlignment::Centre)
            top += (box.height() - height) / 2;
        else if (text.vertical == model::VerticalAlignment::Bottom)
            top += box.height() - height;
        const QPointF origin(box.left(), top);
        m_painter.setPen(toQColor(text.font->colour));
        const bool glyphs = painting::textRoute(m_painter, toQFont(*text.font)) == painting::TextRoute::Glyphs;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF lineRect = line.naturalTextRect().translated(origin);
            // A line is drawn as real text only when the text route is Glyphs and ownsText accepts
            // the line's centre for this painter's text owner; otherwise it is filled as outlines.
            if (glyphs && owns(lineRect.center()))
                line.draw(&m_painter, origin);
            else
                fillOutlines(layout, line, origin, formats, toQColor(text.font->colour));
        }
        m_painter.restore();
    }

    bool owns(QPointF point) const { return painting::ownsText(m_painter, m_options.textOwner, point); }

    // A line's glyphs as filled outlines: what it shows without being text.
    void fillOutlines(const QTextLayout &, const QTextLine &line, QPointF origin,
                      const QList<QTextLayout::FormatRange> &formats, const QColor &colour)
    {
        const auto fill = [&](const QList<QGlyphRun> &runs, const QColor &c) {
            for (const QGlyphRun &run : runs) {
                const QRawFont font = run.rawFont();
                const QList<quint32> indexes = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                QPainterPath path;
                for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
                    path.addPath(font.pathForGlyph(indexes[g]).translated(positions[g]));
                m_painter.fillPath(path.translated(origin), c);
            }
        };
        // The format ranges come in run order, so one pass fills each gap before a range in the
        // default colour and each range in its own colour.
        const int start = line.textStart(), end = line.textStart() + line.textLength();
        int at = start;
        for (const QTextLayout::FormatRange &range : formats) {
            const int from = std::max(range.start, start), to = std::min(range.start + range.length, end);
            if (from >= to)
                continue;
            if (at < from)
                fill(line.glyphRuns(at, from - at), colour);
            fill(line.glyphRuns(from, to - from), range.format.foreground().color());
            at = to;
        }
        if (at < end)
            fill(line.glyphRuns(at, end - at), colour);
    }

    QPainter &m_painter;
    const DrawingPlacement &m_placement;
    const DrawingPaintOptions &m_options;
};

} // namespace

QRectF objectRect(const DrawingObject &object, const DrawingPlacement &placement)
{
    // Normalising gives a positive size even when the anchor's end lies above or left of its
    // start.
    return QRectF(placement.pointOf(object.anchor.from), placement.pointOf(object.anchor.to)).normalized();
}

QRectF objectBounds(const DrawingObject &object, const DrawingPlacement &placement)
{
    const QRectF anchor = objectRect(object, placement);
    // Arrowheads and wide lines reach a little past the rectangle.
    const double room = (object.line.widthPoints * 3 + 6) * placement.unitsPerPoint;
    if (object.rotationDegrees == 0)
        return anchor.adjusted(-room, -room, room, room);
    const QRectF rect = unturned(anchor, object.rotationDegrees);
    QTransform turn;
    turn.translate(rect.center().x(), rect.center().y());
    turn.rotate(normalised(object.rotationDegrees));
    turn.translate(-rect.center().x(), -rect.center().y());
    // A turned object is bounded by the box around its rotated rectangle, then widened by the same
    // room.
    return turn.mapRect(rect).adjusted(-room, -room, room, room);
}

void paintDrawings(QPainter &painter, const std::vector<DrawingObject> &objects, const DrawingPlacement &placement,
                   const DrawingPaintOptions &options)
{
    if (objects.empty())
        return;
    painter.save();
    // Antialiasing is set inside the save, so the caller's render hints come back afterwards.
    painter.setRenderHint(QPainter::Antialiasing);
    ObjectPainter objectPainter(painter, placement, options);
    for (const DrawingObject &object : objects) {
        if (!drawnOn(object, options.paper))
            continue;
        // An empty visible rectangle means no culling; otherwise objects whose bounds miss it are
        // skipped before any painting.
        if (!options.visible.isEmpty() && !objectBounds(object, placement).intersects(options.visible))
            continue;
        objectPainter.paint(object, objectRect(object, placement), 0);
    }
    painter.restore();
}

} // namespace quillary::components

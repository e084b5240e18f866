/*
 * Decides, for each draw call, whether text reaches the painter as glyphs, as filled outlines, or
 * not at all, judged by the size and shape of the font's em square on the device. The public draw
 * functions ask textRoute first, then either hand the text to QPainter or QTextLayout unchanged or
 * rebuild it as painter paths. Outlines come from a copy of the font at a fixed reference pixel
 * size and are scaled back by a transform. Layouts are filled in runs of characters sharing one
 * brush.
 */
#include "painting/text_guard.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillary::painting {

namespace {

// Outlines are taken from the font at this many pixels to the em and
// scaled: FreeType's outline points have 1/64 pixel steps, fine enough here,
// and no engine is made for a huge or tiny size.
constexpr int kOutlineEmPixels = 256;
// The width of a line that does not wrap.
constexpr double kUnbounded = 1e9;

// The font's em in the painter's logical units, as QPainter resolves it
// for its device.
double emInPainterUnits(const QPainter &painter, const QFont &font)
{
    // A pixel size is already in logical units and needs no DPI scaling.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QPaintDevice *device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 72;
    // Points are 1/72 inch, so 12 pt at 96 dpi gives an em of 16 units.
    return font.pointSizeF() * std::max(dpi, 1) / 72.0;
}

double stretchOf(const QFont &font)
{
    // A stretch of 0 counts as unset: 150 gives 1.5, and 0 gives 1.
    return font.stretch() > 0 ? font.stretch() / 100.0 : 1.0;
}

TextRoute worse(TextRoute a, TextRoute b)
{
    // This relies on the enum order Glyphs < Outlines < LeftOut, so the more restrictive route
    // wins.
    return int(a) > int(b) ? a : b;
}

QBrush brushOf(const QTextCharFormat &format, const QPainter &painter)
{
    const QBrush brush = format.foreground();
    // A format without its own foreground falls back to the painter's pen.
    return brush.style() == Qt::NoBrush ? painter.pen().brush() : brush;
}

void fillGlyphRuns(QPainter &painter, const QList<QGlyphRun> &runs, const QPointF &offset, const QBrush &brush)
{
    for (const QGlyphRun &run : runs) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QPainterPath path;
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            path.addPath(font.pathForGlyph(glyphs[i]).translated(offset + positions[i]));
        painter.fillPath(path, brush);
    }
}

// The layout's text as outlines: each format range in its own colour, the
// rest in the painter's pen.
void fillLayoutOutlines(QPainter &painter, const QTextLayout &layout, const QPointF &position)
{
    const int length = int(layout.text().size());
    std::vector<QBrush> brushes(size_t(length) + 1, painter.pen().brush());
    for (const QTextLayout::FormatRange &range : layout.formats()) {
        // Ranges are clamped to the text, and a later range overwrites the brushes of an earlier
        // one it overlaps.
        const int from = std::clamp(range.start, 0, length);
        const int to = std::clamp(range.start + range.length, from, length);
        std::fill(brushes.begin() + from, brushes.begin() + to, brushOf(range.format, painter));
    }
    // Each run of consecutive characters sharing a brush is filled once: "abc" with only "b" red
    // gives the runs [0,1), [1,2) and [2,3).
    for (int start = 0; start < length;) {
        int end = start + 1;
        while (end < length && brushes[size_t(end)] == brushes[size_t(start)])
            ++end;
        fillGlyphRuns(painter, layout.glyphRuns(start, end - start), position, brushes[size_t(start)]);
        start = end;
    }
}

} // namespace

QSizeF emOnDevice(const QPainter &painter, const QFont &font, double xScale)
{
    const double em = emInPainterUnits(painter, font);
    const double across = em * stretchOf(font) * xScale;
    const QTransform m = painter.combinedTransform();
    const QPaintDevice *device = painter.device();
    const double ratio = device ? device->devicePixelRatio() : 1.0;
    // The em square's baseline side maps to (m11, m12), its upright side to (m21, m22).
    const double width = (std::abs(m.m11() * across) + std::abs(m.m21() * em)) * ratio;
    const double height = (std::abs(m.m12() * across) + std::abs(m.m22() * em)) * ratio;
    return {width, height};
}

TextRoute textRoute(const QPainter &painter, const QFont &font, double xScale)
{
    const QSizeF em = emOnDevice(painter, font, xScale);
    // This limit is checked before the PDF case, so it holds for PDF painters too.
    if (!std::isfinite(em.width()) || !std::isfinite(em.height()) || em.width() > kMaxTextPixels
        || em.height() > kMaxTextPixels)
        return TextRoute::LeftOut;
    // A PDF keeps glyphs as text, never rendering them: there text stays text.
    const QPaintEngine *engine = painter.paintEngine();
    if (engine && engine->type() == QPaintEngine::Pdf)
        return TextRoute::Glyphs;
    // For example, an em 40 wide and 8 tall fails both tests (40 > 32) and goes to outlines, while
    // 40 x 10 passes the aspect test (40 <= 40).
    if (em.width() <= kMaxFlatGlyphWidth || em.width() <= kMaxGlyphAspect * em.height())
        return TextRoute::Glyphs;
    return TextRoute::Outlines;
}

void fillTextOutline(QPainter &painter, const QPointF &position, const QString &text, const QFont &font, double xScale)
{
    const double em = emInPainterUnits(painter, font);
    if (!(em > 0) || text.isEmpty())
        return;
    // For example, an em of 16 units gives a factor of 16, which the transform below divides back
    // out.
    const double toReference = kOutlineEmPixels / em;
    QFont reference = font;
    reference.setPixelSize(kOutlineEmPixels);
    // Stretch is reset here because the transform applies it instead, together with xScale.
    reference.setStretch(100);
    // Absolute spacings are in the font's units and must grow with the reference size; percentage
    // spacing needs no change.
    if (font.letterSpacingType() == QFont::AbsoluteSpacing)
        reference.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * toReference);
    reference.setWordSpacing(font.wordSpacing() * toReference);
    QPainterPath path;
    path.addText(QPointF(0, 0), reference, text);
    QTransform place;
    place.translate(position.x(), position.y());
    place.scale(stretchOf(font) * xScale / toReference, 1 / toReference);
    painter.fillPath(place.map(path), painter.pen().brush());
}

bool drawText(QPainter &painter, const QPointF &position, const QString &text)
{
    switch (textRoute(painter, painter.font())) {
    case TextRoute::Glyphs: painter.drawText(position, text); return true;
    case TextRoute::Outlines: fillTextOutline(painter, position, text, painter.font()); return true;
    case TextRoute::LeftOut: return false;
    }
    return false;
}

bool drawText(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    switch (textRoute(painter, painter.font())) {
    case TextRoute::Glyphs: painter.drawText(rect, flags, text); return true;
    case TextRoute::Outlines: break;
    case TextRoute::LeftOut: return false;
    }
    // Lines as QPainter::drawText makes them: a line break always breaks,
    // or makes a space on a single line.
    QString shown = text;
    // QTextLayout breaks lines only at LineSeparator, not at '\n'.
    shown.replace(u'\n', (flags & Qt::TextSingleLine) ? QChar(u' ') : QChar(QChar::LineSeparator));
    QTextLayout layout(shown, painter.font(), painter.device());
    QTextOption option;
    const bool wraps = (flags & Qt::TextWordWrap) && !(flags & Qt::TextSingleLine);
    option.setWrapMode(wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Lines that must not wrap get a width they never reach.
        line.setLineWidth(wraps ? rect.width() : kUnbounded);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    double top = rect.top();
    // Vertical alignment uses the total height of all laid-out lines.
    if (flags & Qt::AlignBottom)
        top = rect.bottom() - height;
    else if (flags & Qt::AlignVCenter)
        top = rect.center().y() - height / 2;
    painter.save();
    // The clip is intersected with any clip already set; restore removes it again.
    if (!(flags & Qt::TextDontClip))
        painter.setClipRect(rect, Qt::IntersectClip);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        double left = rect.left();
        if (flags & Qt::AlignRight)
            left = rect.right() - line.naturalTextWidth();
        else if (flags & Qt::AlignHCenter)
            left = rect.center().x() - line.naturalTextWidth() / 2;
        fillGlyphRuns(painter, line.glyphRuns(), QPointF(left, top), painter.pen().brush());
    }
    painter.restore();
    return true;
}

bool drawLayout(QPainter &painter, const QTextLayout &layout, const QPointF &position)
{
    TextRoute route = textRoute(painter, layout.font());
    for (const QTextLayout::FormatRange &range : layout.formats())
        route = worse(route, textRoute(painter, range.format.font().resolve(layout.font())));
    switch (route) {
    case TextRoute::Glyphs: layout.draw(&painter, position); return true;
    case TextRoute::Outlines: fillLayoutOutlines(painter, layout, position); return true;
    case TextRoute::LeftOut: return false;
    }
    return false;
}

bool ownsText(const QPainter &painter, const QRectF &owner, QPointF point)
{
    // An empty owner means every page writes its text as text.
    if (owner.isEmpty())
        return true;
    const QPointF device = painter.deviceTransform().map(point);
    // The rectangle is half-open, so a point on an edge shared by two pages belongs to only one of
    // them.
    return device.x() >= owner.left() && device.x() < owner.right() && device.y() >= owner.top()
           && device.y() < owner.bottom();
}

} // namespace quillary::painting

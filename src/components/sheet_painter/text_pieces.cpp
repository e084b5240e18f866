#include "components/sheet_painter/text_pieces.h"

#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/cell_style.h"
#include "model/cell_alignment.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace quillary::components {

namespace {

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

} // namespace

void TextPieces::paint(QPainter &painter, const QRectF &rect, const model::Cell &cell, const model::CellFormat &format,
                       const QRectF &clip, const QRectF &keep) const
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
            CellPainter(m_pixel, m_meter).paintText(painter, rect, cell, format, clip);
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
    // Line ends break lines where the text wraps, as drawText breaks them;
    // one character for one keeps the positions.
    QString text = cell.text;
    if (wraps)
        text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, face.font(), painter.device());
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wraps ? std::max(inner.width(), 1.0) : 1e9);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();

    double top = inner.top();
    if (vertical & Qt::AlignBottom)
        top = inner.bottom() - height;
    else if (vertical & Qt::AlignVCenter)
        top = inner.top() + (inner.height() - height) / 2;

    painter.save();
    painter.setClipRect(visible, Qt::IntersectClip);
    painter.setFont(face.font());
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
        const int end = line.textStart() + line.textLength();
        // Runs of characters that stay on this page, drawn one run at a time.
        int runStart = -1;
        auto flush = [&](int at) {
            if (runStart >= 0) {
                const double x = left + line.cursorToX(runStart);
                painter.drawText(QPointF(x, lineTop + line.ascent()), text.mid(runStart, at - runStart));
                runStart = -1;
            }
        };
        for (int at = line.textStart(); at < end;) {
            const int next = std::min(layout.nextCursorPosition(at), end);
            const double x = left + (line.cursorToX(at) + line.cursorToX(next > at ? next : at + 1)) / 2;
            if (holds(keep, clampInto(QPointF(x, middle), clip))) {
                if (runStart < 0)
                    runStart = at;
            } else {
                flush(at);
            }
            at = next > at ? next : at + 1;
        }
        flush(end);
    }
    painter.restore();
}

} // namespace quillary::components

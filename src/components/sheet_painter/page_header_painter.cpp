/*
 * Lays out and draws the left, centre and right sections of a page header or footer. linesOf turns
 * a section's runs into lines of pieces, splitting at newline characters, and gives each piece its
 * resolved font, colour, baseline shift and measured metrics. paint stacks those lines down from
 * the header's top or up from the footer's bottom, and places each line by its section's side. The
 * painter's device goes to every QFontMetricsF, so the widths match the device being drawn on.
 */
#include "components/sheet_painter/page_header_painter.h"

#include "components/sheet_painter/cell_style.h"
#include "painting/text_guard.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace quillary::components {

namespace {

// Superscript and subscript runs are drawn this much smaller, and raised
// or lowered by this share of the line's size.
constexpr double kScriptScale = 0.6;
constexpr double kScriptShift = 0.35;
// At most this many lines in one section: a header is a few lines; a
// damaged one must not fill the page with thousands.
constexpr int kMaxLines = 20;

// Text of one run that lies on one line, with its font and metrics in painter units.
struct Piece
{
    QString text;
    QFont font;
    QColor colour;
    double shift = 0; // up from the baseline, points
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

// Width is the sum of its pieces' widths; ascent and descent are the largest over its pieces,
// counting their shifts.
struct Line
{
    std::vector<Piece> pieces;
    double width = 0;
    double ascent = 0;
    double descent = 0;
};

// A font at its size scaled by `scale`.
QFont scaledFont(const model::Font &font, double scale)
{
    QFont result = toQFont(font);
    result.setPointSizeF(pointSizeOf(font) * scale);
    return result;
}

QFont fontOf(const model::HeaderRun &run, const model::Font &defaultFont, double scale)
{
    model::Font font = defaultFont;
    // A font name of "-" keeps the default font's name.
    if (!run.fontName.isEmpty() && run.fontName != QStringLiteral("-"))
        font.name = run.fontName;
    if (run.sizePoints)
        font.sizePoints = *run.sizePoints;
    // Bold and italic can only be added to the default font's; strike-out and underline come from
    // the run alone.
    font.bold = font.bold || run.bold;
    font.italic = font.italic || run.italic;
    font.strikeOut = run.strikeOut;
    font.underline = run.underline;
    // Script runs shrink to 60% of the size they would otherwise have, before the print scale is
    // applied.
    if (run.superscript || run.subscript)
        font.sizePoints = pointSizeOf(font) * kScriptScale;
    return scaledFont(font, scale);
}

std::vector<Line> linesOf(const std::vector<model::HeaderRun> &runs, const model::HeaderContext &context,
                          const model::Font &defaultFont, double scale, const QPaintDevice *device)
{
    std::vector<Line> lines(1);
    for (const model::HeaderRun &run : runs) {
        const QString text = model::headerRunText(run, context);
        const QFont font = fontOf(run, defaultFont, scale);
        const QFontMetricsF metrics(font, device);
        // Dividing by kScriptScale recovers the unshrunk size of a script run; it only matters for
        // script runs, since the shift is 0 for all others. With a 10-point font at scale 1, a
        // script run draws at 6 points, with size 10; a superscript is raised 3.5 points and a
        // subscript lowered 1.75.
        const double size = font.pointSizeF() / kScriptScale;
        const double shift = run.superscript ? size * kScriptShift : run.subscript ? -size * kScriptShift / 2 : 0;
        const QStringList parts = text.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                // At kMaxLines, the remaining parts are joined with spaces onto the last line as
                // one black piece; its width is measured in the pass below, and its ascent and
                // descent stay 0.
                if (lines.size() >= size_t(kMaxLines)) {
                    // The rest of a damaged header stays on its last line.
                    lines.back().pieces.push_back({parts.mid(i).join(u' '), font, QColor(Qt::black), shift, 0, 0, 0});
                    break;
                }
                lines.emplace_back();
            }
            Piece piece{parts[i],
                        font,
                        run.colour ? toQColor(*run.colour) : QColor(Qt::black),
                        shift,
                        metrics.horizontalAdvance(parts[i]),
                        metrics.ascent(),
                        metrics.descent()};
            lines.back().pieces.push_back(piece);
        }
    }
    for (Line &line : lines) {
        for (Piece &piece : line.pieces) {
            // Only the joined piece of a capped header arrives here unmeasured.
            if (piece.width == 0 && !piece.text.isEmpty())
                piece.width = QFontMetricsF(piece.font, device).horizontalAdvance(piece.text);
            line.width += piece.width;
            // A superscript's raise adds to the line's ascent; a subscript's negative shift adds
            // to its descent.
            line.ascent = std::max(line.ascent, piece.ascent + std::max(0.0, piece.shift));
            line.descent = std::max(line.descent, piece.descent - std::min(0.0, piece.shift));
        }
        // A line with no pieces, or with a measured height of zero, takes the default font's
        // height at the print scale.
        if (line.pieces.empty() || line.ascent == 0) {
            // An empty line keeps the default font's height.
            const QFontMetricsF metrics(scaledFont(defaultFont, scale), device);
            line.ascent = metrics.ascent();
            line.descent = metrics.descent();
        }
    }
    return lines;
}

} // namespace

void PageHeaderPainter::paint(QPainter &painter, QSizeF paper, const QMarginsF &margins,
                              const model::HeaderContext &context) const
{
    if (m_codes.isEmpty())
        return;
    painter.save();
    enum class Side { Left, Centre, Right };
    const std::pair<const std::vector<model::HeaderRun> *, Side> sections[] = {
        {&m_codes.left, Side::Left}, {&m_codes.centre, Side::Centre}, {&m_codes.right, Side::Right}};
    for (const auto &[runs, side] : sections) {
        if (runs->empty())
            continue;
        const std::vector<Line> lines = linesOf(*runs, context, m_defaultFont, m_fontScale, painter.device());
        double height = 0;
        for (const Line &line : lines)
            height += line.ascent + line.descent;
        // A footer's stack ends edgeDistance above the bottom: on 842-point paper with a 20-point
        // distance and two 12-point lines, the top is 842 - 20 - 24 = 798.
        double top = m_place == Place::Header ? m_edgeDistance : paper.height() - m_edgeDistance - height;
        for (const Line &line : lines) {
            double x = margins.left();
            if (side == Side::Centre)
                x = (paper.width() - line.width) / 2;
            else if (side == Side::Right)
                x = paper.width() - margins.right() - line.width;
            const double baseline = top + line.ascent;
            for (const Piece &piece : line.pieces) {
                if (!piece.text.isEmpty()) {
                    painter.setFont(piece.font);
                    painter.setPen(piece.colour);
                    // Subtracting the shift draws a superscript higher, since y grows downward.
                    painting::drawText(painter, QPointF(x, baseline - piece.shift), piece.text);
                }
                x += piece.width;
            }
            top += line.ascent + line.descent;
        }
    }
    painter.restore();
}

} // namespace quillary::components

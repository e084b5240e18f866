#pragma once

#include "components/sheet_painter/text_width_meter.h"
#include "model/sheet.h"

#include <QRectF>

#include <span>

class QPainter;

namespace quillary::components {

// Paints the parts of one cell (fill, one border edge, text) as a
// spreadsheet shows them. The pages and the view's delegate share it, each
// at its own scale: `pixel` is the size of one screen pixel at 96 DPI in the
// painter's units (0.75 on a page measured in points, 1 on a 96-DPI screen),
// so line widths and paddings keep their proportions to the cells. Fonts
// are set by point size and so follow the painter's device; their widths
// come from `meter` (at 96 DPI, scaled), which its owner keeps across cells.
class CellPainter
{
public:
    enum class Edge { Left, Top, Right, Bottom };

    // Padding between a cell's edges and its text, in pixels.
    static constexpr double kHorizontalPadding = 2;
    static constexpr double kVerticalPadding = 1;

    CellPainter(double pixel, TextWidthMeter &meter) : m_pixel(pixel), m_meter(meter) {}
    double pixel() const { return m_pixel; }

    void paintFill(QPainter &painter, const QRectF &rect, const model::CellFormat &format) const;

    // One border of the cell at `rect`, its line centred on the edge (so
    // that the two cells beside an edge draw the same line). A double line
    // is two thin lines, one either side of the edge.
    void paintBorder(QPainter &painter, const QRectF &rect, Edge edge, const model::Border &border) const;
    // Of the borders that two cells give a shared edge, the one to draw:
    // the heavier line; the first on a tie.
    static const model::Border &strongerBorder(const model::Border &first, const model::Border &second);

    // The diagonal lines of the cell at `rect` (down: top-left to
    // bottom-right; up: bottom-left to top-right), in their line kind and
    // colour, inside the cell.
    void paintDiagonals(QPainter &painter, const QRectF &rect, const model::CellFormat &format) const;

    // The cell's display text in `rect` (the cell, or its merged block),
    // in its font, colour, alignment, indent and wrapping, with the font
    // changes of its rich-text `runs`. Text that does not wrap may show
    // outside `rect` as far as `clip` reaches (a spreadsheet lets it run
    // into empty neighbours); `clip` defaults to `rect`. As a spreadsheet
    // shows them, a shrink-to-fit text is scaled down to the cell's width,
    // justified text wraps with its lines spread to the cell's width (the
    // last of a paragraph left), distributed text with every line spread
    // (a single word centred) and indented on both sides, lines justified
    // or distributed vertically spread down the cell's height,
    // a General number too wide for its cell shows in fewer digits, and
    // any other number or date too wide as "#" signs that fill the cell
    // (unless centred across a selection, where it runs over as text does).
    void paintText(QPainter &painter, const QRectF &rect, const model::Cell &cell, const model::CellFormat &format,
                   const QRectF &clip = {}, std::span<const model::TextRun> runs = {}) const;

private:
    struct Box;
    void paintSpread(QPainter &painter, const QRectF &inner, const QRectF &clip, const model::Cell &cell,
                     const model::CellFormat &format, std::span<const model::TextRun> runs) const;
    void paintLayout(QPainter &painter, const Box &box, const model::Cell &cell, const model::CellFormat &format,
                     std::span<const model::TextRun> runs) const;

    double m_pixel;
    TextWidthMeter &m_meter;
};

} // namespace quillary::components

#pragma once

#include "components/print_layout/print_layout.h"
#include "components/sheet_painter/page_header_painter.h"
#include "components/sheet_painter/text_pieces.h"
#include "components/sheet_painter/text_width_meter.h"
#include "model/header_footer.h"
#include "model/sheet_view.h"

#include <QRgb>

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

// What the pieces of a sheet's pages share (sheet_pages.cpp lays them out;
// sheet_part_painter, pages_with_content and overflow_columns do a part each).
namespace quillary::components {

// One pixel of a 96-DPI screen in points: the scale of borders and padding.
constexpr double kPixel = 0.75;
// Grid lines print light and thin, under everything else.
constexpr double kGridLineWidth = 0.5;
constexpr QRgb kGridLineColour = 0xFFC0C0C0;
// Row numbers and column letters sit in boxes of this colour.
constexpr QRgb kHeadingLineColour = 0xFF808080;
// Room around the printed cells for the outer half of their border lines.
constexpr double kBorderRoom = 2;
// Rounding slack when a text's cells are matched to a page.
constexpr double kSlack = 1e-6;

// The sheet laid out for print, shared by all its pages.
struct PrintPlan
{
    std::shared_ptr<const model::SheetView> data;
    // Text widths for every page: pages are painted one after another on
    // the thread that paints them all, never at once.
    std::shared_ptr<TextWidthMeter> meter = std::make_shared<TextWidthMeter>();
    // Long texts that page edges cut, laid out once for all their pages.
    std::shared_ptr<TextPieces::Layouts> pieceLayouts = std::make_shared<TextPieces::Layouts>();
    std::vector<double> x; // left edge of each column, and the right edge of the last (sheet points)
    std::vector<double> y; // top edge of each row, and the bottom edge of the last
    PrintLayout layout;
    bool gridLines = true;
    std::optional<PageHeaderPainter> header;
    std::optional<PageHeaderPainter> footer;
    model::HeaderContext fields; // all but the page number
    int firstPageNumber = 1;
    // Pictures of the drawing layer that their pages show as placed
    // pictures: the painting leaves them out.
    std::unordered_set<const model::DrawingObject *> passedOn;
};

// How far a text on one line reaches across when laid out in the cell
// from `left` to `right`, by a rough width (its font, padding, indent and
// a pixel to spare), in sheet points.
std::pair<double, double> lineExtent(TextWidthMeter &meter, const model::Cell &cell, const model::CellFormat &format,
                                     double left, double right);

} // namespace quillary::components

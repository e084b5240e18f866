/*
 * Finds the width a column needs so that its cell texts are not cut, and applies it across a
 * view's columns. fittedColumnWidthTwips walks the column's visible rows, skips texts that belong
 * to merged blocks, that are centred across a selection or that already show whole over their
 * empty neighbours, and measures the rest in their format's font. One font face per format index
 * is cached while a column is measured, and fitColumnsToTexts shares one TextWidthMeter over every
 * column it fits.
 */
#include "components/sheet_painter/column_fit.h"

#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/text_overflow.h"
#include "components/sheet_painter/text_width_meter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillary::components {

namespace {

constexpr int kTwipsPerPixel = 15; // at 96 DPI

// Whether the text of `cell` shows whole over the empty neighbours it runs
// into, at their present widths: its column need not widen for it.
bool showsWholeOverNeighbours(const model::SheetView &view, TextOverflow &overflow, int row, const model::Cell &cell,
                              double textPixels)
{
    // The span runs from the first to the last column the text reaches; when both are the cell's
    // own column, the text spills nowhere.
    const TextOverflow::Span span = overflow.spanOf(row, cell);
    if (span.first == span.last)
        return false;
    double twips = 0;
    for (int c = span.first; c <= span.last; ++c)
        twips += view.columnWidthTwips(c);
    // The summed widths must hold the text plus padding on both sides, turned from pixels to
    // twips.
    return twips >= (textPixels + 2 * CellPainter::kHorizontalPadding) * kTwipsPerPixel;
}

} // namespace

int fittedColumnWidthTwips(const model::SheetView &view, int column, TextWidthMeter &meter)
{
    const int current = view.columnWidthTwips(column);
    if (!view.columnShows(column))
        return current;
    const model::Sheet &sheet = view.sheet();
    // Indexed by format index and filled only when a format is first needed, so each format's font
    // is looked up once per column.
    std::vector<const TextWidthMeter::Face *> faces(sheet.formats.size(), nullptr);
    TextOverflow overflow(view, meter);
    double widest = 0;
    const int rows = static_cast<int>(sheet.rows.size());
    for (int row = 0; row < rows; ++row) {
        const model::Cell *cell = sheet.cellAt(row, column);
        if (!cell || cell->kind == model::ValueKind::Empty || cell->text.isEmpty() || !view.rowShows(row)
            || view.blockAt(row, column))
            continue;
        // A format index outside the sheet's list is measured with format 0.
        const size_t formatIndex = cell->format < faces.size() ? cell->format : 0;
        const TextWidthMeter::Face *&face = faces[formatIndex];
        const model::CellFormat &format = sheet.formats[formatIndex];
        // A text centred across a selection spreads over it, as a merged
        // block's does.
        if (format.horizontal == model::HorizontalAlignment::CentreAcrossSelection)
            continue;
        if (!face)
            face = &meter.face(format.font);
        // The indent is kept to 0 to 15 levels, each of the face's indent width.
        const double width = face->width(cell->text) + std::clamp(format.indent, 0, 15) * face->indentWidth();
        // A text no wider than the widest so far cannot raise the result, so the overflow test
        // runs only on texts that could.
        if (width <= widest || showsWholeOverNeighbours(view, overflow, row, *cell, width))
            continue;
        widest = width;
    }
    if (widest <= 0)
        return current;
    // For example, a widest text of 83.2 px gives 84 + 6 = 90 px, or 1350 twips, before the cap
    // and the floor at the column's current width.
    const double pixels = std::ceil(widest) + kFitPaddingPixels;
    const int twips = std::min(static_cast<int>(pixels) * kTwipsPerPixel, model::SheetView::kMaxColumnWidthTwips);
    return std::max(twips, current);
}

void fitColumnsToTexts(model::SheetView &view)
{
    TextWidthMeter meter;
    for (int column = kFirstFittedColumn; column < view.columnCount(); ++column) {
        const int twips = fittedColumnWidthTwips(view, column, meter);
        if (twips != view.columnWidthTwips(column))
            view.setColumnWidthTwips(column, twips);
    }
}

} // namespace quillary::components

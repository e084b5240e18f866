#include "components/sheet_painter/column_fit.h"

#include "components/sheet_painter/text_width_meter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillary::components {

namespace {

constexpr int kTwipsPerPixel = 15; // at 96 DPI

} // namespace

int fittedColumnWidthTwips(const model::SheetView &view, int column, TextWidthMeter &meter)
{
    const int current = view.columnWidthTwips(column);
    if (!view.columnShows(column))
        return current;
    const model::Sheet &sheet = view.sheet();
    std::vector<const TextWidthMeter::Face *> faces(sheet.formats.size(), nullptr);
    double widest = 0;
    const int rows = static_cast<int>(sheet.rows.size());
    for (int row = 0; row < rows; ++row) {
        const model::Cell *cell = sheet.cellAt(row, column);
        if (!cell || cell->kind == model::ValueKind::Empty || cell->text.isEmpty() || !view.rowShows(row)
            || view.blockAt(row, column))
            continue;
        const size_t formatIndex = cell->format < faces.size() ? cell->format : 0;
        const TextWidthMeter::Face *&face = faces[formatIndex];
        const model::CellFormat &format = sheet.formats[formatIndex];
        if (!face)
            face = &meter.face(format.font);
        widest = std::max(widest, face->width(cell->text) + std::clamp(format.indent, 0, 15) * face->indentWidth());
    }
    if (widest <= 0)
        return current;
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

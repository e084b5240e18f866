#include "components/chart_painter/chart_document.h"

#include "components/chart_painter/chart_painter.h"

#include <QPainter>

#include <memory>

namespace quillary::components {

model::Document chartSheetDocument(const model::ChartSheet &sheet, const model::PageLayout &layout)
{
    model::Document document;
    document.title = sheet.name;
    document.warnings = sheet.chart.notes;
    model::Page page;
    page.layout = layout;
    if (layout.paperSize.height() > layout.paperSize.width())
        page.layout.paperSize.transpose();
    const QRectF rect = page.layout.printableRect();
    auto chart = std::make_shared<const model::Chart>(sheet.chart);
    page.paint = [chart, rect](QPainter &painter) { paintChart(painter, *chart, rect, {}); };
    document.pages.push_back(std::move(page));
    return document;
}

} // namespace quillary::components

#pragma once

#include "model/chart.h"
#include "model/document.h"

namespace quillary::components {

// A chart sheet as a document of one page: `layout`'s paper turned
// landscape, as a chart sheet prints by default, the chart filling what
// the margins leave. The chart's notes become the document's warnings.
model::Document chartSheetDocument(const model::ChartSheet &sheet, const model::PageLayout &layout);

} // namespace quillary::components

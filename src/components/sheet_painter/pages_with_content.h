#pragma once

#include "components/print_layout/print_layout.h"
#include "components/sheet_painter/sheet_print_plan.h"

#include <vector>

namespace quillary::components {

// The pages of the plan that have something to print, in the sheet's page
// order: spreadsheets print no blank pages. Throws model::Error (Overflow)
// past kMaxSheetPages.
std::vector<PageRef> pagesWithContent(const PrintPlan &plan);

} // namespace quillary::components

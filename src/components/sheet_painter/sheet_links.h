#pragma once

#include "components/sheet_painter/cell_links.h"
#include "components/sheet_painter/sheet_print_plan.h"
#include "model/document.h"

#include <vector>

namespace quillary::components {

// The sheet's hyperlinks as link areas over their cells on the printed
// pages (`printed[i]` is `pages[i]`): web, mail and file links with their
// URL; a link to a cell of this sheet goes to the first page that prints
// that cell. A link to another sheet, which this document does not hold,
// and a target that is not a web, mail or file URL get no link area.
void addSheetLinks(const PrintPlan &plan, const std::vector<PageRef> &printed, std::vector<model::Page> &pages);

} // namespace quillary::components

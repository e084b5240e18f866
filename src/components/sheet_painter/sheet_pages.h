#pragma once

#include "components/document_renderer/document.h"
#include "model/sheet_view.h"

#include <memory>
#include <vector>

namespace quillary::components {

// At most this many pages for one sheet: a 65,536-row sheet filled across
// 256 wide columns prints on about 35,000 pages; more than this only comes
// from absurd row heights or paper sizes.
constexpr int kMaxSheetPages = 50000;

// The sheet on pages of `layout`, as a spreadsheet prints it: every visible
// row and column at its size (twips become points), pages taken down the
// rows first, then across the columns; a column (or row) larger than a page
// gets a page of its own and is cut at the page's edge; pages with nothing
// on them are left out. The pages share `data`, so they stay valid whatever
// the grid loads later. An empty sheet gives one empty page. Throws
// model::Error (Overflow) past kMaxSheetPages.
std::vector<Page> layOutSheetPages(std::shared_ptr<const model::SheetView> data, const PageLayout &layout);

} // namespace quillary::components

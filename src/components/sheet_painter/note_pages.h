#pragma once

#include "model/document.h"
#include "model/sheet.h"

#include <vector>

// A sheet's notes printed after its cells, as spreadsheet programs print
// them when the page setup asks for notes at the end of the sheet.
namespace quillary::components {

// Each note of `sheet` (shown or hidden), in cell order: a "Cell:" line
// with its address and a "Note:" line with its text, wrapped to the
// printable width, one note after another, on as many pages of `paper` as
// they take. None for a sheet without notes.
std::vector<model::Page> notePages(const model::Sheet &sheet, const model::PageLayout &paper);

} // namespace quillary::components

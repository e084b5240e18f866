#pragma once

#include "components/grid/sheet_grid.h"
#include "htmlexport/grid_html.h"

#include <QString>

namespace quillary::components {

// The grid's frame as the HTML writer takes it: its fixed rows and columns,
// font, colours, width and outline, read through its members.
htmlexport::GridFrame gridFrameOf(const SheetGrid &grid);

// Writes the sheet that the grid holds as an HTML table: the grid's view in
// the grid's frame, by htmlexport::writeHtml. False, touching nothing, for
// an empty path or a target that cannot be opened; true once the whole file
// is in place. A failure after the open throws model::Error and leaves any
// earlier file of that name as it was.
bool WriteGridHtml(const SheetGrid &grid, const QString &path, const htmlexport::HtmlEnvironment &environment);

} // namespace quillary::components

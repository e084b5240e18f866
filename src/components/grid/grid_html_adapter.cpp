#include "components/grid/grid_html_adapter.h"

#include <algorithm>

namespace quillary::components {

htmlexport::GridFrame gridFrameOf(const SheetGrid &grid)
{
    htmlexport::GridFrame frame;
    frame.headerRowCount = grid.HeaderRowCount();
    frame.headerColumnCount = grid.HeaderColumnCount();
    frame.fontName = grid.GridFontName();
    frame.gridBackColour = grid.GridBackColour();
    frame.lineColour = grid.LineColour();
    frame.headerBackColour = grid.HeaderBackColour();
    frame.headerTextColour = grid.HeaderTextColour();
    frame.headerLineColour = grid.HeaderLineColour();
    frame.widthTwips = grid.Width();
    frame.treeColumn = grid.TreeColumn();
    frame.treeStyle = grid.TreeStyle();
    if (frame.treeStyle > 0 && frame.treeColumn >= 0) {
        const int rows = grid.RowCount();
        frame.outline.resize(static_cast<size_t>(std::max(rows, 0)));
        for (int row = 0; row < rows; ++row)
            frame.outline[static_cast<size_t>(row)] = {grid.RowIsTotal(row), grid.RowTreeLevel(row)};
    }
    return frame;
}

bool WriteGridHtml(const SheetGrid &grid, const QString &path, const htmlexport::HtmlEnvironment &environment)
{
    return htmlexport::writeHtml(grid.sheetView(), gridFrameOf(grid), path, environment);
}

} // namespace quillary::components

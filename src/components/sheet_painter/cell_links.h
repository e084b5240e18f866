#pragma once

#include "model/hyperlink.h"

#include <QString>

#include <optional>
#include <vector>

// The cells' hyperlinks as the pages and the grid follow them.
namespace quillary::components {

// The cell an in-workbook link's location names ("Sheet2!B3",
// "'My sheet'!$B$3", "B3": the first cell of a range); `sheet` is empty
// for this sheet. None for a name or anything else.
struct LinkedCell
{
    QString sheet;
    int row = 0;
    int column = 0;
};
std::optional<LinkedCell> linkedCell(const QString &location);

// The first of `links` over the cell at (row, column), or nullptr.
const model::Hyperlink *hyperlinkAt(const std::vector<model::Hyperlink> &links, int row, int column);

// The URL a PDF or a page may open for `link`; empty for an in-workbook
// link or a target that is none of those.
QString linkUrl(const model::Hyperlink &link);

} // namespace quillary::components

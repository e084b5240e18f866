#pragma once

#include <QLineF>
#include <QPen>

#include <vector>

class QTextDocument;

namespace quillary::components {

class BlockRects;

// One stroke of a cell border, in the document's layout coordinates.
struct BorderLine
{
    QLineF line;
    QPen pen;
};

// The cell borders of the tables that the RTF reader marked as bordered
// (readers::rtf::kTableBordersProperty), placed from the laid-out text:
// columns from the table's fixed widths, rows from the cells' first and
// last blocks (their rectangles in `rects`). The document must be laid out.
std::vector<BorderLine> tableBorderLines(const QTextDocument &document, const BlockRects &rects);

} // namespace quillary::components

#pragma once

#include "components/rtf_layout/rtf_table_borders.h"

#include <QColor>
#include <QRectF>

#include <functional>
#include <utility>
#include <vector>

class QTextDocument;

namespace quillary::components {

class BlockRects;

// What paragraph borders, shading and tab leaders put on one band of a
// text (a page's part of it), in the document's layout coordinates: the
// fills go under the text, the lines over it. Leaders are lines, not
// characters, so the text of the page stays the document's words.
struct ParagraphDecorations
{
    std::vector<std::pair<QRectF, QColor>> fills;
    std::vector<BorderLine> lines;
};

// The band holding a line from `top` to `bottom`.
using BandOf = std::function<int(double top, double bottom)>;

// The boxes of the paragraphs the RTF reader gave borders or shading
// (readers::rtf::kParagraphBoxProperty) and the leaders of their tab stops
// (readers::rtf::kTabLeadersProperty), by band. Neighbouring paragraphs
// with equal boxes and indents share one box, with the \brdrbtw line
// between them; a box that a band's edge cuts is open at the cut.
std::vector<ParagraphDecorations> paragraphDecorations(const QTextDocument &document, const BlockRects &rects,
                                                       int bandCount, const BandOf &bandOf);

} // namespace quillary::components

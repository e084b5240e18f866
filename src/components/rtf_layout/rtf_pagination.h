#pragma once

#include "components/rtf_layout/rtf_page_plan.h"
#include "components/rtf_layout/text_flow.h"

#include <functional>
#include <vector>

class QTextDocument;
class QTextFrame;

namespace quillary::components {

// The rules that cut a section's laid-out text (`body`, its blocks at
// `rects`) into pages, added to its flow: paragraphs kept whole or with the
// next one, widows and orphans; places between table rows, rows kept whole,
// header rows repeated; forced page and column breaks.
void addParagraphRules(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, bool widowControl);
void addTableRules(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, QTextFrame *frame,
                   std::vector<TableHeader> &headers);
void addBreaks(TextFlow &flow, const QTextDocument &body, const BlockRects &rects, std::vector<double> &pageBreaks);

// The note references of `body`, top to bottom.
std::vector<NoteReference> noteReferences(const QTextDocument &body, const BlockRects &rects,
                                          const std::vector<int> &footnoteBlocks,
                                          const std::function<double(int)> &noteEnd);

} // namespace quillary::components

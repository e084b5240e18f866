#pragma once

class QTextDocument;

namespace quillary::components {

// Widens the paragraphs whose right, centre or decimal tab stops
// (readers::rtf::kTabReachProperty) lie past the end of their lines in a
// text `width` wide: their right indent shrinks, below zero where needed,
// so that the stop is on the line and the text after the tab reaches it
// instead of going to a line of its own. Paragraphs in tables keep their
// cell's width. Call it before the text is laid out.
void reachFarTabStops(QTextDocument &document, double width);

} // namespace quillary::components

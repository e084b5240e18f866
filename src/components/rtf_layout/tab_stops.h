#pragma once

class QTextDocument;

namespace quillary::components {

// Keeps the text after a right, centre or decimal tab on the tab's line
// where the stop (readers::rtf::kTabReachProperty) lies past the end of the
// paragraph's lines in a text `width` wide: the right indent shrinks, and
// stops past the margin move to it (Qt keeps lines inside the text's width,
// and moves text for a stop past a line's end to a line of its own).
// Paragraphs in tables keep their cell's width. Call it before the text is
// laid out.
void reachFarTabStops(QTextDocument &document, double width);

} // namespace quillary::components

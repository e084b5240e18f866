#pragma once

#include "readers/rtf/rtf_group_state.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

namespace quillary::readers::rtf {

class ColorTable;
class FontTable;

// Lengths in the reader's QTextDocuments are pixels at 96 DPI.
double px(int twips);

// The installed font drawn for a font the document names, where one is
// known to stand in for it; empty otherwise.
QString substituteFamily(const QString &family);

// Character and paragraph formatting words (isFormattingKeyword), but
// \plain, which the reader resets with the document's defaults.
void applyFormatting(CharProps &chars, ParaProps &para, RtfKeyword keyword, int param, bool hasParam,
                     const ColorTable &colors);

QTextCharFormat makeCharFormat(const CharProps &chars, const FontTable &fonts, const ColorTable &colors);
QTextBlockFormat makeBlockFormat(const ParaProps &para, const ColorTable &colors);
// Paragraphs with equal borders, shading and indents share one box, which
// takes room of its own: its top line and space above its first paragraph,
// its bottom line and space below its last one.
struct BoxRun
{
    int story = -1;
    std::array<BorderSpec, kParaBorderSides> borders;
    int shading = 0, pattern = 0, shadingPercent = 0, li = 0, ri = 0;

    static BoxRun of(const ParaProps &para, int story);
    bool operator==(const BoxRun &) const = default;
    // Twips the box's top (bottom) line and its space reach out from the text.
    int topReach() const;
    int bottomReach() const;
};

// A decimal stop aligns the text's decimal point; text without one ends at
// the stop. Qt starts such text at the stop instead, so a paragraph with no
// point after its first tab gets right stops for its decimal ones.
void settleDecimalTabs(QTextBlockFormat &format, const QString &text);

} // namespace quillary::readers::rtf

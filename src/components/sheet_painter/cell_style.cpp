#include "components/sheet_painter/cell_style.h"

#include <algorithm>

namespace quillary::components {

double pointSizeOf(const model::Font &font)
{
    // Sizes from damaged FONT records are brought into a spreadsheet's range
    // of 1 to 409 points (Qt rejects sizes of 0 or less, and a huge one would
    // be rendered, at great cost, before being clipped away); NaN becomes 1.
    return font.sizePoints >= 1 ? std::min(font.sizePoints, 409.0) : 1.0;
}

QFont toQFont(const model::Font &font)
{
    QFont result(font.name);
    result.setPointSizeF(pointSizeOf(font));
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setStrikeOut(font.strikeOut);
    // Double and accounting underlines are drawn by the cell painter.
    result.setUnderline(font.underline == model::UnderlineStyle::Single);
    // Spreadsheets set no ligatures: with them "ti" or "fi" became one glyph
    // and a PDF's text read "wri ng" for "writing".
    result.setStyleStrategy(QFont::PreferNoShaping);
    return result;
}

QList<QTextLayout::FormatRange> runFormats(const model::Cell &cell, std::span<const model::TextRun> runs)
{
    const int length = static_cast<int>(cell.text.size());
    QList<QTextLayout::FormatRange> ranges;
    const auto add = [&](int start, int end, const model::Font &font) {
        if (end <= start)
            return;
        QTextCharFormat format;
        format.setFont(toQFont(font), QTextCharFormat::FontPropertiesAll);
        format.setForeground(toQColor(cell.formatColour ? *cell.formatColour : font.colour));
        if (font.script == model::Script::Superscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (font.script == model::Script::Subscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        ranges.append({start, end - start, format});
    };
    // Runs start in order; one that starts before the one ahead of it is
    // empty.
    int start = 0;
    const model::Font *font = nullptr;
    for (const model::TextRun &run : runs) {
        const int next = std::clamp(run.start, start, length);
        if (font)
            add(start, next, *font);
        start = next;
        font = &run.font;
    }
    if (font)
        add(start, length, *font);
    return ranges;
}

} // namespace quillary::components

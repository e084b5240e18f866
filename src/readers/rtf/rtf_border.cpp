#include "readers/rtf/rtf_border.h"

#include "readers/rtf/rtf_color_table.h"
#include "readers/rtf/rtf_formatting.h"

#include <algorithm>

namespace quillary::readers::rtf {

using K = RtfKeyword;

namespace {

// The widest border and the widest space: an inch.
constexpr int kMaxBorderTwips = 1440;
// Half a point: a border without \brdrw, or thinner than this, is drawn at
// this width. Cells of the corpus ask for less: \brdrw5 in
// striprtf-r__chinese-sas.rtf, \brdrhair\brdrw1 in
// striprtf-r__table-libre.rtf (rtf_reader_test readsBorderStyleWordsAlike
// "brdrw below half a point", "brdrhair is half a point").
constexpr int kThinnestBorderTwips = 10;

} // namespace

void applyBorderStyleWord(BorderSpec &border, RtfKeyword keyword, int param, const ColorTable &colors)
{
    switch (keyword) {
    case K::BrdrS: border.style = BorderStyle::Single; return;
    case K::BrdrTh: border.style = BorderStyle::Thick; return;
    case K::BrdrDb: border.style = BorderStyle::Double; return;
    case K::BrdrDot: border.style = BorderStyle::Dotted; return;
    case K::BrdrDash: border.style = BorderStyle::Dashed; return;
    case K::BrdrHair: border.style = BorderStyle::Hairline; return;
    case K::BrdrNone:
    case K::BrdrNil:
    case K::BrdrTbl: border.style = BorderStyle::None; return;
    case K::BrdrW: border.widthTwips = std::clamp(param, 0, kMaxBorderTwips); return;
    case K::BrdrCf: border.color = colors.color(param); return;
    case K::Brsp: border.spaceTwips = std::clamp(param, 0, kMaxBorderTwips); return;
    default: return;
    }
}

int borderWidthTwips(const BorderSpec &border)
{
    if (!border.isDrawn())
        return 0;
    // \brdrth is a single line twice its width; \brdrhair the thinnest one.
    switch (border.style) {
    case BorderStyle::Thick: return 2 * std::max(border.widthTwips, kThinnestBorderTwips);
    case BorderStyle::Hairline: return kThinnestBorderTwips;
    default: return std::max(border.widthTwips, kThinnestBorderTwips);
    }
}

int borderReachTwips(const BorderSpec &border)
{
    if (!border.isDrawn())
        return 0;
    const int width = borderWidthTwips(border);
    return (border.style == BorderStyle::Double ? 3 * width : width) + border.spaceTwips;
}

BorderEdge borderEdge(const BorderSpec &border)
{
    BorderEdge edge;
    if (!border.isDrawn())
        return edge;
    switch (border.style) {
    case BorderStyle::Double:
    case BorderStyle::Dotted:
    case BorderStyle::Dashed: edge.style = border.style; break;
    default: edge.style = BorderStyle::Single; break;
    }
    edge.width = px(borderWidthTwips(border));
    edge.color = border.color;
    edge.space = px(border.spaceTwips);
    return edge;
}

} // namespace quillary::readers::rtf

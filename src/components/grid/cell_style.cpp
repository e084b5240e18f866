#include "components/grid/cell_style.h"

#include <algorithm>

namespace quillary::components {

using model::HorizontalAlignment;
using model::ValueKind;
using model::VerticalAlignment;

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
    result.setUnderline(font.underline != model::UnderlineStyle::None);
    // Spreadsheets set no ligatures: with them "ti" or "fi" became one glyph
    // and a PDF's text read "wri ng" for "writing".
    result.setStyleStrategy(QFont::PreferNoShaping);
    return result;
}

Qt::Alignment horizontalAlignmentOf(ValueKind kind, const model::CellFormat &format)
{
    switch (format.horizontal) {
    case HorizontalAlignment::General:
        switch (kind) {
        case ValueKind::Number: return Qt::AlignRight;
        case ValueKind::Boolean:
        case ValueKind::Error: return Qt::AlignHCenter;
        case ValueKind::Empty:
        case ValueKind::Text: return Qt::AlignLeft;
        }
        return Qt::AlignLeft;
    case HorizontalAlignment::Left:
    case HorizontalAlignment::Fill:
    case HorizontalAlignment::Justify: return Qt::AlignLeft;
    case HorizontalAlignment::Centre:
    case HorizontalAlignment::CentreAcrossSelection:
    case HorizontalAlignment::Distributed: return Qt::AlignHCenter;
    case HorizontalAlignment::Right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

Qt::Alignment verticalAlignmentOf(const model::CellFormat &format)
{
    switch (format.vertical) {
    case VerticalAlignment::Top:
    case VerticalAlignment::Justify: return Qt::AlignTop;
    case VerticalAlignment::Centre:
    case VerticalAlignment::Distributed: return Qt::AlignVCenter;
    case VerticalAlignment::Bottom: return Qt::AlignBottom;
    }
    return Qt::AlignBottom;
}

bool wrapsText(const model::CellFormat &format)
{
    return format.wrap || format.horizontal == HorizontalAlignment::Justify
           || format.horizontal == HorizontalAlignment::Distributed || format.vertical == VerticalAlignment::Justify
           || format.vertical == VerticalAlignment::Distributed;
}

} // namespace quillary::components

/*
 * Turns a cell format's alignment and wrap settings into Qt alignment flags and a wrap decision;
 * only horizontal General depends on the value's kind.
 */
#include "model/cell_alignment.h"

namespace quillary::model {

Qt::Alignment horizontalAlignmentOf(ValueKind kind, const CellFormat &format)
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
        // Reached only for a kind outside the listed enumerators, which then aligns left like
        // text.
        return Qt::AlignLeft;
    case HorizontalAlignment::Left:
    case HorizontalAlignment::Fill:
    case HorizontalAlignment::Justify: return Qt::AlignLeft;
    case HorizontalAlignment::Centre:
    case HorizontalAlignment::CentreAcrossSelection:
    case HorizontalAlignment::Distributed: return Qt::AlignHCenter;
    case HorizontalAlignment::Right: return Qt::AlignRight;
    }
    // A horizontal value outside the enumerators likewise falls back to left.
    return Qt::AlignLeft;
}

Qt::Alignment verticalAlignmentOf(const CellFormat &format)
{
    switch (format.vertical) {
    case VerticalAlignment::Top:
    case VerticalAlignment::Justify: return Qt::AlignTop;
    case VerticalAlignment::Centre:
    case VerticalAlignment::Distributed: return Qt::AlignVCenter;
    case VerticalAlignment::Bottom: return Qt::AlignBottom;
    }
    // An unlisted vertical value falls back to bottom, the same as Bottom.
    return Qt::AlignBottom;
}

bool wrapsText(const CellFormat &format)
{
    // Any one of these five tests is enough: Justify or Distributed on either axis wraps even
    // where `wrap` is false.
    return format.wrap || format.horizontal == HorizontalAlignment::Justify
           || format.horizontal == HorizontalAlignment::Distributed || format.vertical == VerticalAlignment::Justify
           || format.vertical == VerticalAlignment::Distributed;
}

} // namespace quillary::model

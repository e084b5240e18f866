#pragma once

#include "model/sheet.h"

#include <QtGlobal>

namespace quillary::model {

// A colour value (Rgb is 0x00RRGGBB): red in the low byte, 0x00BBGGRR, as the
// grid's members and the HTML writer take colours.
constexpr qint32 colourValue(Rgb rgb)
{
    return static_cast<qint32>(((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu));
}

// A cell's back colour as a colour value. 0 means "no colour of its own",
// so a black fill is reported as 0x000001, the least step from black, which
// still shows as black.
constexpr qint32 backColourValue(const CellFormat &format)
{
    if (!format.fill)
        return 0;
    const qint32 value = colourValue(*format.fill);
    return value == 0 ? 0x000001 : value;
}

} // namespace quillary::model

#include "readers/xls/row_height.h"

#include "readers/xls/column_width.h"

#include <algorithm>
#include <cmath>

namespace quillary::readers::xls {

namespace {

// usWinAscent + usWinDescent as a share of the em, from the fonts' metrics.
struct LineHeight
{
    const char *family;
    double emShare;
};

constexpr LineHeight kLineHeights[] = {
    {"arial", 1.117},           {"helvetica", 1.117}, {"liberation sans", 1.117},  {"arimo", 1.117},
    {"calibri", 1.221},         {"carlito", 1.221},   {"cambria", 1.172},          {"caladea", 1.172},
    {"times new roman", 1.107}, {"times", 1.107},     {"liberation serif", 1.107}, {"tinos", 1.107},
    {"courier new", 1.133},     {"courier", 1.133},   {"liberation mono", 1.133},  {"cousine", 1.133},
    {"verdana", 1.215},         {"tahoma", 1.207},    {"ms sans serif", 1.2},
};
constexpr double kAverageEmShare = 1.15;

} // namespace

int defaultRowHeightTwips(const model::Font &font)
{
    const QString family = font.name.trimmed().toLower();
    double share = kAverageEmShare;
    for (const LineHeight &entry : kLineHeights) {
        if (family == QLatin1String(entry.family)) {
            share = entry.emShare;
            break;
        }
    }
    const double pixelsPerEm = std::clamp(font.sizePoints, 1.0, 409.0) * 96.0 / 72.0;
    return (static_cast<int>(std::ceil(pixelsPerEm * share)) + 2) * kTwipsPerPixel;
}

} // namespace quillary::readers::xls

#include "readers/xls/palette.h"

#include "model/default_palette.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace quillary::readers::xls {

Palette::Palette()
{
    for (size_t i = 0; i < 8; ++i)
        m_colours[i] = model::kDefaultPalette[i];
    std::copy(model::kDefaultPalette.begin(), model::kDefaultPalette.end(), m_colours.begin() + 8);
}

void Palette::setColours(const std::vector<model::Rgb> &colours)
{
    const size_t count = std::min<size_t>(colours.size(), 56);
    std::copy_n(colours.begin(), count, m_colours.begin() + 8);
}

model::Rgb Palette::colour(quint16 index, model::Rgb automatic) const
{
    if (index < m_colours.size())
        return m_colours[index];
    switch (index) {
    case kWindowText: return 0x000000;
    case kWindowBackground: return 0xFFFFFF;
    default: return automatic;
    }
}

int colourDistance(model::Rgb a, model::Rgb b)
{
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

model::Rgb applyTint(model::Rgb colour, double tint)
{
    if (tint == 0)
        return colour;
    tint = std::clamp(tint, -1.0, 1.0);
    QColor c = QColor::fromRgb(colour).toHsl();
    double lightness = c.lightnessF();
    lightness = tint < 0 ? lightness * (1 + tint) : lightness * (1 - tint) + tint;
    c.setHslF(std::max<float>(c.hslHueF(), 0), c.hslSaturationF(), std::clamp(lightness, 0.0, 1.0));
    return c.rgb() & 0xFFFFFF;
}

// How much of a cell each fill pattern (fls 2-18) paints in the pattern
// colour; the rest shows the background colour.
double patternCoverage(int pattern)
{
    switch (pattern) {
    case 2: return 0.5;     // 50% grey
    case 3: return 0.75;    // 75% grey
    case 4: return 0.25;    // 25% grey
    case 10: return 0.75;   // thick diagonal crosshatch
    case 11:                // thin horizontal stripes
    case 12:                // thin vertical stripes
    case 13:                // thin reverse diagonal stripes
    case 14: return 0.25;   // thin diagonal stripes
    case 15:                // thin horizontal crosshatch
    case 16: return 0.4375; // thin diagonal crosshatch
    case 17: return 0.125;  // 12.5% grey
    case 18: return 0.0625; // 6.25% grey
    default: return 0.5;    // the thick stripes and crosshatch
    }
}

model::Rgb blend(model::Rgb fore, model::Rgb back, double share)
{
    auto mix = [share](model::Rgb a, model::Rgb b, int shift) {
        const double value = ((a >> shift) & 0xFF) * share + ((b >> shift) & 0xFF) * (1 - share);
        return static_cast<model::Rgb>(std::lround(value)) << shift;
    };
    return mix(fore, back, 16) | mix(fore, back, 8) | mix(fore, back, 0);
}

} // namespace quillary::readers::xls

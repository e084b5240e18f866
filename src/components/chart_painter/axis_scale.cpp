#include "components/chart_painter/axis_scale.h"

#include <algorithm>
#include <cmath>

namespace quillary::components {

namespace {

// The smallest of 1, 2, 5 times a power of ten that cuts [low, high] into
// at most `steps` steps, the bounds rounded out to it.
double niceUnit(double low, double high, int steps)
{
    const double range = high - low;
    double unit = std::pow(10.0, std::floor(std::log10(range / steps)));
    for (int tries = 0; tries < 64; ++tries) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double candidate = unit * factor;
            const double count = std::ceil(high / candidate - 1e-9) - std::floor(low / candidate + 1e-9);
            if (count <= steps)
                return candidate;
        }
        unit *= 10;
    }
    return range;
}

AxisScale logarithmicScale(double low, double high, const model::ChartValueScale &fixed)
{
    AxisScale scale;
    scale.logarithmic = true;
    if (!(high > 0)) {
        low = 1;
        high = 10;
    } else if (!(low > 0)) {
        low = high / 10;
    }
    scale.minimum = std::pow(10.0, std::floor(std::log10(low)));
    scale.maximum = std::pow(10.0, std::ceil(std::log10(high)));
    if (scale.maximum <= scale.minimum)
        scale.maximum = scale.minimum * 10;
    if (fixed.minimum && *fixed.minimum > 0)
        scale.minimum = *fixed.minimum;
    if (fixed.maximum && *fixed.maximum > scale.minimum)
        scale.maximum = *fixed.maximum;
    if (scale.maximum <= scale.minimum) {
        scale.maximum = scale.minimum * 10;
        scale.note = QStringLiteral("A logarithmic axis's fixed bounds are left out: its minimum is not below its "
                                    "maximum.");
    }
    scale.majorUnit = 10;
    return scale;
}

} // namespace

AxisScale automaticScale(double dataMinimum, double dataMaximum, const model::ChartValueScale &fixed)
{
    double low = std::isfinite(dataMinimum) ? dataMinimum : 0;
    double high = std::isfinite(dataMaximum) ? dataMaximum : 0;
    if (low > high)
        std::swap(low, high);
    if (fixed.logarithmic)
        return logarithmicScale(low, high, fixed);

    AxisScale scale;
    std::optional<double> fixedMinimum = fixed.minimum, fixedMaximum = fixed.maximum;
    if (fixedMinimum && fixedMaximum && *fixedMinimum >= *fixedMaximum) {
        scale.note = QStringLiteral("A value axis's fixed minimum is not below its maximum: both are left out.");
        fixedMinimum.reset();
        fixedMaximum.reset();
    }
    if (fixedMinimum)
        low = std::max(low, *fixedMinimum);
    if (fixedMaximum)
        high = std::min(high, *fixedMaximum);
    if (low > high)
        low = high = fixedMinimum.value_or(fixedMaximum.value_or(low));

    if (low == 0 && high == 0 && !fixedMinimum && !fixedMaximum && !fixed.majorUnit) {
        scale.minimum = 0;
        scale.maximum = 1;
        scale.majorUnit = 0.2;
        return scale;
    }
    if (low == 0 && high == 0) {
        high = 1;
    } else {
        const double spread = high - low;
        if (low >= 0 && (spread >= high / 6 || spread == 0))
            low = 0;
        else if (high <= 0 && (spread >= -low / 6 || spread == 0))
            high = 0;
        const double range = high - low; // from 0 where the axis starts or ends there
        if (low != 0 && !fixedMinimum)
            low -= range * 0.05;
        if (high != 0 && !fixedMaximum)
            high += range * 0.05;
    }
    if (fixedMinimum)
        low = *fixedMinimum;
    if (fixedMaximum)
        high = *fixedMaximum;
    if (high <= low)
        high = low + 1;

    double unit = fixed.majorUnit.value_or(0);
    if (!(unit > 0) || (high - low) / unit > 1000)
        unit = niceUnit(low, high, 10);
    scale.majorUnit = unit;
    scale.minimum = fixedMinimum ? *fixedMinimum : std::floor(low / unit + 1e-9) * unit;
    scale.maximum = fixedMaximum ? *fixedMaximum : std::ceil(high / unit - 1e-9) * unit;
    if (scale.maximum <= scale.minimum)
        scale.maximum = scale.minimum + unit;
    return scale;
}

} // namespace quillary::components

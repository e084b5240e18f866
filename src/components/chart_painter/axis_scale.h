#pragma once

#include "model/chart.h"

#include <QString>

namespace quillary::components {

// The scale of a value axis: from `minimum` to `maximum` in steps of
// `majorUnit` (on a logarithmic axis, minimum and maximum are powers of
// ten and each step multiplies by ten).
struct AxisScale
{
    double minimum = 0;
    double maximum = 1;
    double majorUnit = 0.2;
    bool logarithmic = false;
    QString note; // why a fixed bound was not taken, where one was not
};

// The automatic scale a spreadsheet program gives a value axis that plots
// values from `dataMinimum` to `dataMaximum`, with what the chart fixes
// (`fixed`) kept:
// - the data's range is widened by 5 % at each end that is not zero-based;
// - an axis of positive values starts at 0 unless the values lie so close
//   together (their range under a sixth of the maximum) that 0 would
//   squeeze them; negative values end at 0 likewise;
// - the major unit is 1, 2 or 5 times a power of ten, the smallest giving
//   at most 10 steps; minimum and maximum are whole multiples of it;
// - all values equal: the range is taken from the value alone; no values
//   (or all zero): 0 to 1 in steps of 0.2.
// A fixed minimum at or above the fixed (or automatic) maximum is left out,
// said in `note`. On a logarithmic axis only positive values count, the
// bounds are the powers of ten around them.
AxisScale automaticScale(double dataMinimum, double dataMaximum, const model::ChartValueScale &fixed = {});

} // namespace quillary::components

#pragma once

#include "model/chart.h"

#include <QRectF>

class QPainter;

namespace quillary::components {

struct ChartPaintOptions
{
    double unitsPerPoint = 1; // painter units per point: fonts and lines scale by it
    // Where this painting owns text, in device coordinates: a text whose
    // middle lies outside is drawn as outlines (its words belong to
    // another page). Empty: all text is text.
    QRectF textOwner;
};

// Draws `chart` into `rect` (painter units): chart area, title, legend,
// plot area with axes, gridlines and tick labels, and the series of each
// chart group as their type draws them. Vector drawing, text as text.
void paintChart(QPainter &painter, const model::Chart &chart, const QRectF &rect, const ChartPaintOptions &options);

// The colour a series (or a pie's point) takes when the chart leaves it
// automatic: the default chart fills (bars, areas, slices) or lines (lines,
// markers, scatter) by index.
model::ChartRgb defaultChartColour(int index, bool line);

} // namespace quillary::components

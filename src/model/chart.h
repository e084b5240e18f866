#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <optional>
#include <vector>

namespace quillary::model {

// A chart as a reader found it: its chart groups (one chart type each, on
// the primary or secondary axes), the series they plot with their data
// already taken from the cells their references name, the axes, titles and
// legend. Free of any file format's records: each reader fills it from its
// own.

// 0x00RRGGBB, as Rgb in sheet.h.
using ChartRgb = quint32;

enum class ChartType : quint8 { Bar, Line, Pie, Area, Scatter, Radar, Bubble, Surface };

enum class ChartStacking : quint8 { None, Stacked, Percent };

enum class ChartMarker : quint8 { None, Square, Diamond, Triangle, X, Star, Circle, Plus, Dash };

struct ChartLine
{
    bool automatic = true; // the series' palette colour, or black for axes
    bool shown = true;
    ChartRgb colour = 0x000000;
    double widthPoints = 0.75;
    bool dashed = false;
};

struct ChartFill
{
    bool automatic = true;
    bool shown = true;
    ChartRgb colour = 0xFFFFFF;
};

struct ChartFont
{
    QString name = QStringLiteral("Arial");
    double sizePoints = 10;
    bool bold = false;
    bool italic = false;
    ChartRgb colour = 0x000000;
};

// A title, an axis title or the legend's text.
struct ChartText
{
    QString text;
    std::optional<ChartFont> font; // the chart's default where not given
    int rotation = 0;              // degrees counter-clockwise
};

// What a series or one of its points looks like.
struct ChartSeriesFormat
{
    ChartLine line;
    ChartFill fill;
    ChartMarker marker = ChartMarker::None;
    bool markerAutomatic = true; // the type's automatic marker (line and scatter charts)
    ChartRgb markerColour = 0x000000;
    bool markerColourAutomatic = true;
    double markerSizePoints = 5;
    int explosionPercent = 0; // pie slices
    bool smooth = false;
};

struct ChartDataLabels
{
    bool value = false;
    bool percent = false;
    bool category = false;
    bool seriesName = false;
    bool any() const { return value || percent || category || seriesName; }
};

struct ChartSeries
{
    QString name;
    std::vector<double> values;      // NaN for an empty cell or a text
    std::vector<QString> categories; // the category texts, as the cells show them; may be empty
    std::vector<double> xValues;     // scatter and bubble: numeric categories; may be empty
    std::vector<double> bubbleSizes; // bubble
    QString numberFormat;            // of the first value cell, for tick and data labels
    int group = 0;                   // index into Chart::groups
    ChartSeriesFormat format;
    std::vector<std::pair<int, ChartSeriesFormat>> pointFormats; // by point index
    ChartDataLabels labels;
};

// How an axis is scaled; what is not fixed is found from the data.
struct ChartValueScale
{
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> majorUnit;
    bool logarithmic = false;
    bool reversed = false;
};

struct ChartAxis
{
    bool present = false;
    bool shown = true;     // the line and labels
    ChartValueScale scale; // value axes (and a scatter chart's x axis)
    bool majorGridlines = false;
    bool minorGridlines = false;
    ChartLine line;
    ChartLine gridline;
    bool labels = true;
    QString numberFormat; // empty: the first series' format
    ChartText title;
    bool between = true; // category axes: points between the ticks
    bool reversed = false;
};

// The axes of one side of the chart: the primary or the secondary.
struct ChartAxes
{
    ChartAxis category;
    ChartAxis value;
};

// A set of series drawn as one chart type.
struct ChartGroup
{
    ChartType type = ChartType::Bar;
    ChartStacking stacking = ChartStacking::None;
    bool horizontal = false;  // bars: horizontal bars
    int gapPercent = 150;     // bars: space between categories, in bar widths
    int overlapPercent = 0;   // bars: negative is space between a category's bars
    int holePercent = 0;      // pie: a doughnut's hole
    int firstSliceAngle = 0;  // pie: degrees clockwise from twelve o'clock
    bool varyColours = false; // one colour per point (pies)
    bool secondaryAxes = false;
    bool lines = true;   // scatter: points joined
    bool markers = true; // line and scatter: marked points
    bool filledRadar = false;
};

enum class LegendPosition : quint8 { Right, Left, Top, Bottom, Corner, Floating };

struct ChartLegend
{
    bool shown = false;
    LegendPosition position = LegendPosition::Right;
    std::optional<ChartFont> font;
};

struct Chart
{
    std::vector<ChartGroup> groups; // drawing order; at least one once read
    std::vector<ChartSeries> series;
    ChartAxes primary;
    ChartAxes secondary;
    ChartText title;
    ChartLegend legend;
    ChartFill chartArea{true, true, 0xFFFFFF};
    ChartLine chartAreaBorder;
    ChartFill plotArea{true, true, 0xFFFFFF};
    ChartLine plotAreaBorder;
    ChartFont font;           // the chart's default text
    bool emptyAsZero = false; // empty cells plotted as zero, not as gaps
    bool threeD = false;      // drawn flat
    double widthPoints = 0;   // a chart sheet's size, where given
    double heightPoints = 0;
    QStringList notes; // what reading left out, and why
};

// A sheet that is one chart (a chart sheet).
struct ChartSheet
{
    QString name;
    Chart chart;
};

// A sheet of a workbook as a list of its sheets names it.
struct SheetEntry
{
    enum class Kind : quint8 { Worksheet, Chart };
    QString name;
    Kind kind = Kind::Worksheet;
};

} // namespace quillary::model

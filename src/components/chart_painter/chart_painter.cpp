#include "components/chart_painter/chart_painter.h"

#include "components/chart_painter/axis_scale.h"
#include "numfmt/number_format.h"
#include "painting/text_guard.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillary::components {

using model::Chart;
using model::ChartGroup;
using model::ChartSeries;
using model::ChartStacking;
using model::ChartType;

model::ChartRgb defaultChartColour(int index, bool line)
{
    // The default palette's chart fills (entries 24-31) and chart lines
    // (entries 32-39), then its other colours.
    static constexpr model::ChartRgb fills[] = {0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080,
                                                0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF,
                                                0x800080, 0x800000, 0x008080, 0x0000FF};
    static constexpr model::ChartRgb lines[] = {0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
                                                0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
                                                0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99};
    const int i = std::abs(index) % 16;
    return line ? lines[i] : fills[i];
}

namespace {

QColor colourOf(model::ChartRgb rgb)
{
    return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

bool isAxisType(ChartType type)
{
    return type != ChartType::Pie;
}

bool usesLines(ChartType type)
{
    return type == ChartType::Line || type == ChartType::Scatter || type == ChartType::Radar
           || type == ChartType::Surface;
}

// The markers a line chart gives its series in turn where they are automatic.
model::ChartMarker automaticMarker(int index)
{
    static constexpr model::ChartMarker order[] = {
        model::ChartMarker::Diamond, model::ChartMarker::Square, model::ChartMarker::Triangle, model::ChartMarker::X,
        model::ChartMarker::Star,    model::ChartMarker::Circle, model::ChartMarker::Plus};
    return order[std::abs(index) % 7];
}

class ChartPainter
{
public:
    ChartPainter(QPainter &painter, const Chart &chart, const ChartPaintOptions &options)
        : m_painter(painter), m_chart(chart), m_options(options), m_u(options.unitsPerPoint)
    {}

    void paint(const QRectF &rect)
    {
        if (!(rect.width() > 0) || !(rect.height() > 0) || !std::isfinite(rect.width())
            || !std::isfinite(rect.height()))
            return;
        m_painter.save();
        m_painter.setClipRect(rect, Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::Antialiasing);
        if (m_chart.chartArea.shown)
            m_painter.fillRect(rect, colourOf(m_chart.chartArea.automatic ? 0xFFFFFF : m_chart.chartArea.colour));
        if (m_chart.chartAreaBorder.shown) {
            m_painter.setPen(pen(m_chart.chartAreaBorder, 0x000000));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawRect(rect);
        }
        QRectF inner = rect.adjusted(6 * m_u, 6 * m_u, -6 * m_u, -6 * m_u);
        paintTitle(inner);
        paintLegend(inner);
        paintPlot(inner);
        m_painter.restore();
    }

private:
    // --- text -------------------------------------------------------------

    QFont fontOf(const std::optional<model::ChartFont> &given, double scale = 1, bool bold = false) const
    {
        const model::ChartFont &f = given ? *given : m_chart.font;
        QFont font(f.name);
        font.setPointSizeF(std::clamp(f.sizePoints * (given ? 1 : scale), 1.0, 409.0));
        font.setBold(f.bold || (!given && bold));
        font.setItalic(f.italic);
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }

    QColor textColour(const std::optional<model::ChartFont> &given) const
    {
        return colourOf(given ? given->colour : m_chart.font.colour);
    }

    QSizeF textSize(const QString &text, const QFont &font) const
    {
        const QFontMetricsF metrics(font, m_painter.device());
        return {metrics.horizontalAdvance(text), metrics.height()};
    }

    // One line of text centred on `centre`, turned `degrees` counter-clockwise
    // about it.
    void drawText(const QString &text, const QFont &font, const QColor &colour, QPointF centre, double degrees = 0)
    {
        if (text.isEmpty())
            return;
        QString shown = text.left(1000); // a label of 32,000 characters shows its start
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QTextLayout layout(shown, font, m_painter.device());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            return;
        }
        line.setLineWidth(1e6);
        layout.endLayout();
        const double width = line.naturalTextWidth(), height = line.height();
        m_painter.save();
        m_painter.translate(centre);
        if (degrees != 0)
            m_painter.rotate(-degrees);
        const QPointF origin(-width / 2, -height / 2);
        m_painter.setPen(colour);
        const bool glyphs = painting::textRoute(m_painter, font) == painting::TextRoute::Glyphs;
        if (glyphs && owns(QPointF(0, 0))) {
            line.draw(&m_painter, origin);
        } else {
            for (const QGlyphRun &run : line.glyphRuns()) {
                const QRawFont raw = run.rawFont();
                const QList<quint32> indexes = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                QPainterPath path;
                for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
                    path.addPath(raw.pathForGlyph(indexes[g]).translated(positions[g]));
                m_painter.fillPath(path.translated(origin), colour);
            }
        }
        m_painter.restore();
    }

    bool owns(QPointF point) const { return painting::ownsText(m_painter, m_options.textOwner, point); }

    QPen pen(const model::ChartLine &line, model::ChartRgb automatic) const
    {
        if (!line.shown)
            return Qt::NoPen;
        QPen pen(colourOf(line.automatic ? automatic : line.colour), std::max(line.widthPoints, 0.25) * m_u);
        if (line.dashed)
            pen.setDashPattern({4, 3});
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }

    // --- title and legend ---------------------------------------------------

    void paintTitle(QRectF &area)
    {
        if (m_chart.title.text.isEmpty())
            return;
        const QFont font = fontOf(m_chart.title.font, 1.2, true);
        const QSizeF size = textSize(m_chart.title.text, font);
        drawText(m_chart.title.text, font, textColour(m_chart.title.font),
                 QPointF(area.center().x(), area.top() + size.height() / 2));
        area.setTop(area.top() + size.height() + 4 * m_u);
    }

    struct LegendEntry
    {
        QString text;
        QColor colour;
        bool line = false;
        model::ChartMarker marker = model::ChartMarker::None;
    };

    std::vector<LegendEntry> legendEntries() const
    {
        std::vector<LegendEntry> entries;
        const ChartGroup *first = m_chart.groups.empty() ? nullptr : &m_chart.groups.front();
        const bool byPoint =
            first && (first->type == ChartType::Pie || (first->varyColours && m_chart.series.size() == 1));
        if (byPoint && !m_chart.series.empty()) {
            const ChartSeries &series = m_chart.series.front();
            const size_t count = std::min<size_t>(series.values.size(), 200);
            for (size_t p = 0; p < count; ++p) {
                QString text = p < series.categories.size() ? series.categories[p] : QString::number(p + 1);
                entries.push_back({text, colourOf(pointFill(series, 0, int(p), true))});
            }
            return entries;
        }
        for (size_t i = 0; i < m_chart.series.size() && i < 255; ++i) {
            const ChartSeries &series = m_chart.series[i];
            const ChartType type = groupOf(series).type;
            const bool line = usesLines(type);
            entries.push_back({series.name, colourOf(line ? lineColour(series, int(i)) : fillColour(series, int(i))),
                               line, line ? markerOf(series, int(i)) : model::ChartMarker::None});
        }
        return entries;
    }

    void paintLegend(QRectF &area)
    {
        if (!m_chart.legend.shown)
            return;
        const std::vector<LegendEntry> entries = legendEntries();
        if (entries.empty())
            return;
        const QFont font = fontOf(m_chart.legend.font);
        const QColor colour = textColour(m_chart.legend.font);
        const double key = 7 * m_u, gap = 4 * m_u;
        const double lineHeight = std::max(textSize(QStringLiteral("X"), font).height(), key) + 2 * m_u;
        const model::LegendPosition position = m_chart.legend.position;
        const bool row = position == model::LegendPosition::Top || position == model::LegendPosition::Bottom;
        std::vector<double> widths;
        double widest = 0, total = 0;
        for (const LegendEntry &entry : entries) {
            const double w = key + gap + std::min(textSize(entry.text, font).width(), area.width() / 2);
            widths.push_back(w);
            widest = std::max(widest, w);
            total += w + 3 * gap;
        }
        if (row && total <= area.width()) {
            const double y = position == model::LegendPosition::Top ? area.top() : area.bottom() - lineHeight;
            double x = area.center().x() - total / 2 + gap;
            for (size_t i = 0; i < entries.size(); ++i) {
                paintLegendEntry(entries[i], font, colour, QPointF(x, y + lineHeight / 2), key);
                x += widths[i] + 3 * gap;
            }
            if (position == model::LegendPosition::Top)
                area.setTop(area.top() + lineHeight + gap);
            else
                area.setBottom(area.bottom() - lineHeight - gap);
            return;
        }
        const double boxWidth = std::min(widest + 2 * gap, area.width() / 2);
        const double boxHeight = std::min(lineHeight * double(entries.size()) + gap, area.height());
        const double x = position == model::LegendPosition::Left ? area.left() : area.right() - boxWidth;
        double y = area.center().y() - boxHeight / 2;
        if (position == model::LegendPosition::Corner)
            y = area.top();
        m_painter.setPen(QPen(Qt::black, 0.75 * m_u));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(QRectF(x, y, boxWidth, boxHeight));
        for (size_t i = 0; i < entries.size(); ++i) {
            const double cy = y + gap / 2 + lineHeight * (double(i) + 0.5);
            if (cy > y + boxHeight)
                break;
            paintLegendEntry(entries[i], font, colour, QPointF(x + gap, cy), key);
        }
        if (position == model::LegendPosition::Left)
            area.setLeft(area.left() + boxWidth + gap);
        else
            area.setRight(area.right() - boxWidth - gap);
    }

    void paintLegendEntry(const LegendEntry &entry, const QFont &font, const QColor &colour, QPointF at, double key)
    {
        if (entry.line) {
            m_painter.setPen(QPen(entry.colour, 1.5 * m_u));
            m_painter.drawLine(QPointF(at.x() - 2 * m_u, at.y()), QPointF(at.x() + key + 2 * m_u, at.y()));
            paintMarker(entry.marker, QPointF(at.x() + key / 2, at.y()), 5 * m_u, entry.colour);
        } else {
            m_painter.setPen(QPen(Qt::black, 0.5 * m_u));
            m_painter.setBrush(entry.colour);
            m_painter.drawRect(QRectF(at.x(), at.y() - key / 2, key, key));
        }
        const double gap = 4 * m_u;
        const QSizeF size = textSize(entry.text, font);
        drawText(entry.text, font, colour, QPointF(at.x() + key + gap + size.width() / 2, at.y()));
    }

    // --- colours ------------------------------------------------------------

    const ChartGroup &groupOf(const ChartSeries &series) const
    {
        static const ChartGroup none;
        if (m_chart.groups.empty())
            return none;
        return m_chart.groups[std::clamp<size_t>(size_t(std::max(series.group, 0)), 0, m_chart.groups.size() - 1)];
    }

    model::ChartRgb fillColour(const ChartSeries &series, int index) const
    {
        return series.format.fill.automatic ? defaultChartColour(index, false) : series.format.fill.colour;
    }

    model::ChartRgb lineColour(const ChartSeries &series, int index) const
    {
        return series.format.line.automatic ? defaultChartColour(index, true) : series.format.line.colour;
    }

    const model::ChartSeriesFormat *pointFormat(const ChartSeries &series, int point) const
    {
        for (const auto &[index, format] : series.pointFormats) {
            if (index == point)
                return &format;
        }
        return nullptr;
    }

    // A point's fill; `byPoint` gives each point its own automatic colour.
    model::ChartRgb pointFill(const ChartSeries &series, int seriesIndex, int point, bool byPoint) const
    {
        if (const model::ChartSeriesFormat *format = pointFormat(series, point); format && !format->fill.automatic)
            return format->fill.colour;
        if (byPoint)
            return defaultChartColour(point, false);
        return fillColour(series, seriesIndex);
    }

    model::ChartMarker markerOf(const ChartSeries &series, int index) const
    {
        if (!series.format.markerAutomatic)
            return series.format.marker;
        const ChartGroup &group = groupOf(series);
        if (group.type == ChartType::Line || group.type == ChartType::Scatter)
            return automaticMarker(index);
        return model::ChartMarker::None;
    }

    void paintMarker(model::ChartMarker marker, QPointF at, double size, const QColor &colour)
    {
        if (marker == model::ChartMarker::None)
            return;
        const double h = size / 2;
        m_painter.setPen(QPen(colour, 0.75 * m_u));
        m_painter.setBrush(colour);
        switch (marker) {
        case model::ChartMarker::Square: m_painter.drawRect(QRectF(at.x() - h, at.y() - h, size, size)); break;
        case model::ChartMarker::Diamond:
            m_painter.drawPolygon(QPolygonF({QPointF(at.x(), at.y() - h), QPointF(at.x() + h, at.y()),
                                             QPointF(at.x(), at.y() + h), QPointF(at.x() - h, at.y())}));
            break;
        case model::ChartMarker::Triangle:
            m_painter.drawPolygon(QPolygonF(
                {QPointF(at.x(), at.y() - h), QPointF(at.x() + h, at.y() + h), QPointF(at.x() - h, at.y() + h)}));
            break;
        case model::ChartMarker::Circle: m_painter.drawEllipse(at, h, h); break;
        case model::ChartMarker::X:
        case model::ChartMarker::Star:
            m_painter.drawLine(QPointF(at.x() - h, at.y() - h), QPointF(at.x() + h, at.y() + h));
            m_painter.drawLine(QPointF(at.x() - h, at.y() + h), QPointF(at.x() + h, at.y() - h));
            if (marker == model::ChartMarker::X)
                break;
            [[fallthrough]];
        case model::ChartMarker::Plus:
            m_painter.drawLine(QPointF(at.x() - h, at.y()), QPointF(at.x() + h, at.y()));
            m_painter.drawLine(QPointF(at.x(), at.y() - h), QPointF(at.x(), at.y() + h));
            break;
        case model::ChartMarker::Dash:
            m_painter.drawLine(QPointF(at.x() - h, at.y()), QPointF(at.x() + h, at.y()));
            break;
        case model::ChartMarker::None: break;
        }
    }

    // --- the plot -----------------------------------------------------------

    void paintPlot(const QRectF &area)
    {
        if (area.width() < 4 * m_u || area.height() < 4 * m_u)
            return;
        bool axes = false, pies = false;
        for (const ChartGroup &group : m_chart.groups) {
            axes = axes || isAxisType(group.type);
            pies = pies || group.type == ChartType::Pie;
        }
        if (axes) {
            const ChartGroup *radar = nullptr;
            for (const ChartGroup &group : m_chart.groups)
                if (group.type == ChartType::Radar)
                    radar = &group;
            if (radar)
                paintRadar(area, *radar);
            else
                paintAxisChart(area);
        } else if (pies) {
            paintPies(area);
        }
    }

    int seriesIndex(const ChartSeries &series) const { return int(&series - m_chart.series.data()); }

    std::vector<const ChartSeries *> seriesOf(const ChartGroup &group) const
    {
        std::vector<const ChartSeries *> result;
        const int index = int(&group - m_chart.groups.data());
        for (const ChartSeries &series : m_chart.series) {
            if (&groupOf(series) - m_chart.groups.data() == index)
                result.push_back(&series);
        }
        return result;
    }

    double valueAt(const ChartSeries &series, size_t point) const
    {
        const double v = point < series.values.size() ? series.values[point] : std::nan("");
        return std::isfinite(v) ? v : (m_chart.emptyAsZero ? 0 : std::nan(""));
    }

    size_t categoryCount() const
    {
        size_t count = 0;
        for (const ChartSeries &series : m_chart.series)
            count = std::max(count, std::max(series.values.size(), series.categories.size()));
        return count;
    }

    // The widest category label, measured on at most 200 labels spread over
    // the categories: a chart of 10,000 points shows a few of them anyway.
    double widestLabel(size_t count, const QFont &font) const
    {
        const QFontMetricsF metrics(font, m_painter.device());
        const size_t step = std::max<size_t>(1, count / 200);
        double widest = 0;
        for (size_t p = 0; p < count; p += step)
            widest = std::max(widest, metrics.horizontalAdvance(categoryLabel(p)));
        return widest;
    }

    QString categoryLabel(size_t point) const
    {
        for (const ChartSeries &series : m_chart.series) {
            if (point < series.categories.size())
                return series.categories[point];
        }
        return QString::number(point + 1);
    }

    // The range a group's values span on its value axis, stacked as it stacks.
    void valueRange(const ChartGroup &group, double &low, double &high) const
    {
        const std::vector<const ChartSeries *> series = seriesOf(group);
        if (group.stacking == ChartStacking::Percent) {
            low = std::min(low, 0.0);
            high = std::max(high, 1.0);
            return;
        }
        const size_t count = categoryCount();
        for (size_t p = 0; p < count; ++p) {
            double positive = 0, negative = 0;
            for (const ChartSeries *s : series) {
                const double v = valueAt(*s, p);
                if (!std::isfinite(v))
                    continue;
                if (group.stacking == ChartStacking::Stacked) {
                    (v >= 0 ? positive : negative) += v;
                    low = std::min(low, negative);
                    high = std::max(high, positive);
                } else {
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
        }
    }

    // Stacked start and end of each series' value at each point.
    struct Stack
    {
        std::vector<std::vector<double>> from, to; // [series in group][point]
    };

    Stack stacked(const ChartGroup &group, const std::vector<const ChartSeries *> &series, size_t count) const
    {
        Stack stack;
        std::vector<double> positive(count, 0), negative(count, 0), totals(count, 0);
        if (group.stacking == ChartStacking::Percent) {
            for (const ChartSeries *s : series)
                for (size_t p = 0; p < count; ++p)
                    if (std::isfinite(valueAt(*s, p)))
                        totals[p] += std::abs(valueAt(*s, p));
        }
        for (const ChartSeries *s : series) {
            std::vector<double> from(count), to(count);
            for (size_t p = 0; p < count; ++p) {
                double v = valueAt(*s, p);
                if (group.stacking == ChartStacking::Percent && std::isfinite(v))
                    v = totals[p] > 0 ? v / totals[p] : 0;
                if (!std::isfinite(v)) {
                    from[p] = to[p] = std::nan("");
                    continue;
                }
                if (group.stacking == ChartStacking::None) {
                    from[p] = 0;
                    to[p] = v;
                } else {
                    double &base = v >= 0 ? positive[p] : negative[p];
                    from[p] = base;
                    base += v;
                    to[p] = base;
                }
            }
            stack.from.push_back(std::move(from));
            stack.to.push_back(std::move(to));
        }
        return stack;
    }

    struct ValueAxisPlan
    {
        AxisScale scale;
        QString format;
        bool present = false;
    };

    ValueAxisPlan planValueAxis(bool secondary)
    {
        ValueAxisPlan plan;
        double low = std::numeric_limits<double>::infinity(), high = -low;
        bool any = false;
        QString format;
        bool percent = false;
        for (const ChartGroup &group : m_chart.groups) {
            if (group.secondaryAxes != secondary || group.type == ChartType::Pie)
                continue;
            any = true;
            percent = percent || group.stacking == ChartStacking::Percent;
            valueRange(group, low, high);
            for (const ChartSeries *series : seriesOf(group))
                if (format.isEmpty())
                    format = series->numberFormat;
        }
        if (!(low <= high))
            low = high = 0;
        plan.present = any;
        const model::ChartAxis &axis = secondary ? m_chart.secondary.value : m_chart.primary.value;
        plan.scale = automaticScale(low, high, axis.scale);
        if (percent && !axis.scale.maximum && !axis.scale.minimum) {
            plan.scale.minimum = std::min(plan.scale.minimum, 0.0);
            plan.scale.maximum = 1;
            plan.scale.majorUnit = 0.1;
        }
        plan.format = !axis.numberFormat.isEmpty() ? axis.numberFormat : percent ? QStringLiteral("0%") : format;
        if (plan.format.isEmpty() || plan.format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            plan.format = QStringLiteral("General");
        return plan;
    }

    static QString formatValue(double value, const QString &code)
    {
        if (std::abs(value) < 1e-12)
            value = 0;
        return numfmt::NumberFormat::parse(code).format(value, false).text;
    }

    std::vector<double> ticks(const AxisScale &scale) const
    {
        std::vector<double> result;
        if (scale.logarithmic) {
            for (double v = scale.minimum; v <= scale.maximum * 1.0001 && result.size() < 400; v *= 10)
                result.push_back(v);
            return result;
        }
        const double count = std::round((scale.maximum - scale.minimum) / scale.majorUnit);
        for (int i = 0; i <= count && i <= 1000; ++i)
            result.push_back(scale.minimum + i * scale.majorUnit);
        return result;
    }

    // Where `value` lies along [0, 1] of the axis.
    static double fraction(const AxisScale &scale, double value, bool reversed)
    {
        double f;
        if (scale.logarithmic) {
            f = value > 0 ? (std::log10(value) - std::log10(scale.minimum))
                                / (std::log10(scale.maximum) - std::log10(scale.minimum))
                          : 0;
        } else {
            f = (value - scale.minimum) / (scale.maximum - scale.minimum);
        }
        f = std::clamp(f, -0.05, 1.05);
        return reversed ? 1 - f : f;
    }

    void paintAxisChart(const QRectF &area)
    {
        const bool horizontal = std::any_of(m_chart.groups.begin(), m_chart.groups.end(), [](const ChartGroup &g) {
            return g.type == ChartType::Bar && g.horizontal;
        });
        const bool scatter = std::any_of(m_chart.groups.begin(), m_chart.groups.end(), [](const ChartGroup &g) {
            return g.type == ChartType::Scatter || g.type == ChartType::Bubble;
        });
        ValueAxisPlan primary = planValueAxis(false);
        ValueAxisPlan secondary = planValueAxis(true);
        if (!primary.present && secondary.present)
            std::swap(primary, secondary);

        // An x axis of values for scatter charts.
        ValueAxisPlan xPlan;
        if (scatter) {
            double low = std::numeric_limits<double>::infinity(), high = -low;
            for (const ChartSeries &series : m_chart.series) {
                for (size_t p = 0; p < series.values.size(); ++p) {
                    const double x = p < series.xValues.size() ? series.xValues[p] : double(p + 1);
                    if (std::isfinite(x))
                        low = std::min(low, x), high = std::max(high, x);
                }
                if (xPlan.format.isEmpty() && !series.xValues.empty())
                    xPlan.format = QStringLiteral("General");
            }
            if (!(low <= high))
                low = high = 0;
            xPlan.scale = automaticScale(low, high, m_chart.primary.category.scale);
            xPlan.format = QStringLiteral("General");
            xPlan.present = true;
        }

        const QFont labelFont = fontOf(std::nullopt);
        const QColor labelColour = colourOf(m_chart.font.colour);
        const model::ChartAxis &valueAxis = m_chart.primary.value;
        const model::ChartAxis &categoryAxis = m_chart.primary.category;
        const size_t count = categoryCount();

        // Room for the labels and titles around the plot.
        QRectF plot = area;
        const double lineHeight = textSize(QStringLiteral("0"), labelFont).height();
        const std::vector<double> valueTicks = ticks(primary.scale);
        double valueLabelWidth = 0;
        if (valueAxis.labels)
            for (double v : valueTicks)
                valueLabelWidth =
                    std::max(valueLabelWidth, textSize(formatValue(v, primary.format), labelFont).width());
        const std::vector<double> secondaryTicks = secondary.present ? ticks(secondary.scale) : std::vector<double>{};
        double secondaryWidth = 0;
        for (double v : secondaryTicks)
            secondaryWidth = std::max(secondaryWidth, textSize(formatValue(v, secondary.format), labelFont).width());

        const model::ChartText &valueTitle = m_chart.primary.value.title;
        const model::ChartText &categoryTitle = m_chart.primary.category.title;
        const double gap = 4 * m_u;
        // The axis along the bottom and the one up the left side.
        const model::ChartText &bottomTitle = horizontal ? valueTitle : categoryTitle;
        const model::ChartText &leftTitle = horizontal ? categoryTitle : valueTitle;
        const QFont bottomTitleFont = fontOf(bottomTitle.font, 1, true);
        const QFont leftTitleFont = fontOf(leftTitle.font, 1, true);
        if (!bottomTitle.text.isEmpty())
            plot.setBottom(plot.bottom() - textSize(bottomTitle.text, bottomTitleFont).height() - gap);
        if (!leftTitle.text.isEmpty())
            plot.setLeft(plot.left() + textSize(leftTitle.text, leftTitleFont).height() + gap);
        const double categoryLabelWidth0 = horizontal && categoryAxis.labels ? widestLabel(count, labelFont) : 0;
        double categoryLabelWidth = categoryLabelWidth0;
        categoryLabelWidth = std::min(categoryLabelWidth, area.width() / 3);
        plot.setLeft(plot.left() + (horizontal ? categoryLabelWidth : valueLabelWidth) + gap);
        plot.setBottom(plot.bottom() - lineHeight - gap);
        if (secondary.present)
            plot.setRight(plot.right() - secondaryWidth - gap);
        plot.setTop(plot.top() + lineHeight / 2);
        plot.setRight(plot.right() - (secondary.present ? 0 : gap * 2));
        if (plot.width() < 4 * m_u || plot.height() < 4 * m_u)
            return;

        // Plot area.
        if (m_chart.plotArea.shown)
            m_painter.fillRect(plot, colourOf(m_chart.plotArea.automatic ? 0xFFFFFF : m_chart.plotArea.colour));

        const bool valueReversed = valueAxis.scale.reversed;
        // Position along the value axis and the category axis.
        const auto valuePos = [&](const AxisScale &scale, double v) {
            const double f = fraction(scale, v, valueReversed);
            return horizontal ? plot.left() + f * plot.width() : plot.bottom() - f * plot.height();
        };
        const bool between = scatter ? false
                                     : categoryAxis.between
                                           || std::any_of(m_chart.groups.begin(), m_chart.groups.end(),
                                                          [](const ChartGroup &g) { return g.type == ChartType::Bar; });
        const double slotCount = std::max<double>(double(count) - (between ? 0 : 1), 1);
        const double length = horizontal ? plot.height() : plot.width();
        const double slot = length / slotCount;
        const auto categoryPos = [&](double index) {
            // index: 0 .. count-1, centred in its slot where between.
            double offset = (between ? index + 0.5 : index) * slot;
            if (count <= 1 && !between)
                offset = length / 2;
            if (categoryAxis.reversed)
                offset = length - offset;
            return horizontal ? plot.bottom() - offset : plot.left() + offset;
        };
        const auto xPos = [&](double x) { return plot.left() + fraction(xPlan.scale, x, false) * plot.width(); };

        // Gridlines and value labels.
        m_painter.setBrush(Qt::NoBrush);
        const QPen gridPen = pen(valueAxis.gridline, 0x000000);
        for (double v : valueTicks) {
            const double p = valuePos(primary.scale, v);
            if (valueAxis.majorGridlines) {
                m_painter.setPen(gridPen);
                if (horizontal)
                    m_painter.drawLine(QPointF(p, plot.top()), QPointF(p, plot.bottom()));
                else
                    m_painter.drawLine(QPointF(plot.left(), p), QPointF(plot.right(), p));
            }
            if (valueAxis.labels && valueAxis.shown) {
                const QString text = formatValue(v, primary.format);
                const QSizeF size = textSize(text, labelFont);
                if (horizontal)
                    drawText(text, labelFont, labelColour, QPointF(p, plot.bottom() + gap + size.height() / 2));
                else
                    drawText(text, labelFont, labelColour, QPointF(plot.left() - gap - size.width() / 2, p));
            }
        }
        if (scatter && m_chart.primary.category.majorGridlines) {
            m_painter.setPen(pen(m_chart.primary.category.gridline, 0x000000));
            for (double x : ticks(xPlan.scale))
                m_painter.drawLine(QPointF(xPos(x), plot.top()), QPointF(xPos(x), plot.bottom()));
        }
        for (double v : secondaryTicks) {
            const double p = valuePos(secondary.scale, v);
            const QString text = formatValue(v, secondary.format);
            const QSizeF size = textSize(text, labelFont);
            drawText(text, labelFont, labelColour, QPointF(plot.right() + gap + size.width() / 2, p));
        }

        // The series.
        m_painter.save();
        m_painter.setClipRect(plot.adjusted(-6 * m_u, -6 * m_u, 6 * m_u, 6 * m_u), Qt::IntersectClip);
        for (const ChartGroup &group : m_chart.groups) {
            const ValueAxisPlan &plan = group.secondaryAxes && secondary.present ? secondary : primary;
            const std::vector<const ChartSeries *> series = seriesOf(group);
            if (series.empty())
                continue;
            const Stack stack = stacked(group, series, count);
            const auto vp = [&](double v) { return valuePos(plan.scale, v); };
            switch (group.type) {
            case ChartType::Bar: paintBars(group, series, stack, count, slot, categoryPos, vp, horizontal); break;
            case ChartType::Area: paintAreas(series, stack, count, categoryPos, vp, plan.scale); break;
            case ChartType::Scatter:
            case ChartType::Bubble: paintScatter(group, series, xPos, vp); break;
            default: paintLines(series, stack, count, categoryPos, vp); break;
            }
        }
        m_painter.restore();

        // Axis lines.
        const QPen axisPen = pen(valueAxis.line.shown ? valueAxis.line : model::ChartLine{}, 0x000000);
        m_painter.setPen(axisPen);
        const double zero = valuePos(primary.scale, std::clamp(0.0, primary.scale.minimum, primary.scale.maximum));
        if (horizontal) {
            m_painter.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
            m_painter.drawLine(QPointF(zero, plot.top()), QPointF(zero, plot.bottom()));
        } else {
            m_painter.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()));
            m_painter.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));
        }
        if (m_chart.plotAreaBorder.shown && !m_chart.plotAreaBorder.automatic) {
            m_painter.setPen(pen(m_chart.plotAreaBorder, 0x808080));
            m_painter.drawRect(plot);
        }

        // Category labels (or a scatter chart's x values), leaving out
        // labels that would run into the one before.
        if (scatter) {
            for (double x : ticks(xPlan.scale)) {
                const QString text = formatValue(x, xPlan.format);
                const QSizeF size = textSize(text, labelFont);
                drawText(text, labelFont, labelColour, QPointF(xPos(x), plot.bottom() + gap + size.height() / 2));
            }
        } else if (categoryAxis.labels && categoryAxis.shown) {
            const double widest = widestLabel(count, labelFont);
            const double room = horizontal ? lineHeight : widest + gap;
            const size_t step = std::max<size_t>(1, size_t(std::ceil(room / std::max(slot, 1e-9))));
            for (size_t p = 0; p < count; p += step) {
                const QString text = categoryLabel(p);
                const QSizeF size = textSize(text, labelFont);
                const double c = categoryPos(double(p));
                if (horizontal)
                    drawText(text, labelFont, labelColour, QPointF(plot.left() - gap - size.width() / 2, c));
                else
                    drawText(text, labelFont, labelColour, QPointF(c, plot.bottom() + gap + size.height() / 2));
            }
        }

        // Axis titles.
        if (!bottomTitle.text.isEmpty()) {
            const QSizeF size = textSize(bottomTitle.text, bottomTitleFont);
            drawText(bottomTitle.text, bottomTitleFont, textColour(bottomTitle.font),
                     QPointF(plot.center().x(), area.bottom() - size.height() / 2));
        }
        if (!leftTitle.text.isEmpty()) {
            const QSizeF size = textSize(leftTitle.text, leftTitleFont);
            drawText(leftTitle.text, leftTitleFont, textColour(leftTitle.font),
                     QPointF(area.left() + size.height() / 2, plot.center().y()), horizontal ? 0 : 90);
        }
        const model::ChartText &secondaryTitle = m_chart.secondary.value.title;
        if (secondary.present && !secondaryTitle.text.isEmpty()) {
            const QFont font = fontOf(secondaryTitle.font, 1, true);
            const QSizeF size = textSize(secondaryTitle.text, font);
            drawText(secondaryTitle.text, font, textColour(secondaryTitle.font),
                     QPointF(area.right() - size.height() / 2, plot.center().y()), 90);
        }
    }

    template <typename CategoryPos, typename ValuePos>
    void paintBars(const ChartGroup &group, const std::vector<const ChartSeries *> &series, const Stack &stack,
                   size_t count, double slot, const CategoryPos &categoryPos, const ValuePos &valuePos, bool horizontal)
    {
        const double n = group.stacking == ChartStacking::None ? double(series.size()) : 1;
        const double overlap = group.stacking == ChartStacking::None ? group.overlapPercent / 100.0 : 1;
        const double gap = group.gapPercent / 100.0;
        const double barWidth = slot / (n - (n - 1) * overlap + gap);
        const double clusterWidth = barWidth * (n - (n - 1) * overlap);
        const bool byPoint = group.varyColours && series.size() == 1;
        for (size_t s = 0; s < series.size(); ++s) {
            const ChartSeries &one = *series[s];
            const int index = seriesIndex(one);
            const double shift = group.stacking == ChartStacking::None ? double(s) * barWidth * (1 - overlap) : 0;
            m_painter.setPen(pen(one.format.line.automatic ? model::ChartLine{} : one.format.line, 0x000000));
            for (size_t p = 0; p < count; ++p) {
                const double from = stack.from[s][p], to = stack.to[s][p];
                if (!std::isfinite(from) || !std::isfinite(to))
                    continue;
                const double c = categoryPos(double(p));
                const double start = c - clusterWidth / 2 * (horizontal ? -1 : 1) + shift * (horizontal ? -1 : 1);
                const double a = valuePos(from), b = valuePos(to);
                QRectF bar = horizontal
                                 ? QRectF(QPointF(std::min(a, b), start - barWidth), QSizeF(std::abs(b - a), barWidth))
                                 : QRectF(QPointF(start, std::min(a, b)), QSizeF(barWidth, std::abs(b - a)));
                if (!one.format.fill.shown && !one.format.fill.automatic)
                    m_painter.setBrush(Qt::NoBrush);
                else
                    m_painter.setBrush(colourOf(pointFill(one, index, int(p), byPoint)));
                m_painter.drawRect(bar);
            }
        }
    }

    template <typename CategoryPos, typename ValuePos>
    void paintLines(const std::vector<const ChartSeries *> &series, const Stack &stack, size_t count,
                    const CategoryPos &categoryPos, const ValuePos &valuePos)
    {
        for (size_t s = 0; s < series.size(); ++s) {
            const ChartSeries &one = *series[s];
            const int index = seriesIndex(one);
            const QColor colour = colourOf(lineColour(one, index));
            QPen linePen = pen(one.format.line, lineColour(one, index));
            if (one.format.line.automatic)
                linePen.setWidthF(2 * m_u);
            m_painter.setPen(linePen);
            m_painter.setBrush(Qt::NoBrush);
            // Points closer together than a device pixel along the axis are
            // joined into that pixel's first, lowest, highest and last
            // point: the line looks the same, drawn with far fewer points.
            const double pixel = 1 / std::max(m_painter.deviceTransform().m11(), 1e-6);
            QPolygonF line;
            std::vector<QPointF> points;
            const auto flush = [&] {
                if (line.size() > 1)
                    m_painter.drawPolyline(line);
                line.clear();
            };
            QPointF bucketFirst, bucketLow, bucketHigh, bucketLast;
            bool inBucket = false;
            const auto closeBucket = [&] {
                if (!inBucket)
                    return;
                for (const QPointF &point : {bucketFirst, bucketLow, bucketHigh, bucketLast})
                    if (line.isEmpty() || line.last() != point)
                        line << point;
                inBucket = false;
            };
            for (size_t p = 0; p < count; ++p) {
                const double v = stack.to[s][p];
                if (!std::isfinite(v)) {
                    closeBucket();
                    flush();
                    continue;
                }
                const QPointF point(categoryPos(double(p)), valuePos(v));
                if (points.size() <= 5000)
                    points.push_back(point);
                if (inBucket && std::abs(point.x() - bucketFirst.x()) < pixel) {
                    if (point.y() < bucketLow.y())
                        bucketLow = point;
                    if (point.y() > bucketHigh.y())
                        bucketHigh = point;
                    bucketLast = point;
                    continue;
                }
                closeBucket();
                bucketFirst = bucketLow = bucketHigh = bucketLast = point;
                inBucket = true;
            }
            closeBucket();
            if (line.size() == 1 && points.size() == 1)
                m_painter.drawPoint(line.first());
            flush();
            const model::ChartMarker marker = markerOf(one, index);
            const QColor markerColour = one.format.markerColourAutomatic ? colour : colourOf(one.format.markerColour);
            if (marker != model::ChartMarker::None && points.size() <= 5000)
                for (const QPointF &point : points)
                    paintMarker(marker, point, one.format.markerSizePoints * m_u, markerColour);
        }
    }

    template <typename CategoryPos, typename ValuePos>
    void paintAreas(const std::vector<const ChartSeries *> &series, const Stack &stack, size_t count,
                    const CategoryPos &categoryPos, const ValuePos &valuePos, const AxisScale &scale)
    {
        // Drawn last series first, so that unstacked areas in front stay visible.
        for (size_t s = series.size(); s-- > 0;) {
            const ChartSeries &one = *series[s];
            const int index = seriesIndex(one);
            QPolygonF polygon;
            for (size_t p = 0; p < count; ++p) {
                const double v = stack.to[s][p];
                polygon << QPointF(categoryPos(double(p)), valuePos(std::isfinite(v) ? v : 0));
            }
            for (size_t p = count; p-- > 0;) {
                const double v = stack.from[s][p];
                const double base = std::clamp(0.0, scale.minimum, scale.maximum);
                polygon << QPointF(categoryPos(double(p)), valuePos(std::isfinite(v) ? (v == 0 ? base : v) : base));
            }
            m_painter.setPen(pen(one.format.line.automatic ? model::ChartLine{} : one.format.line, 0x000000));
            m_painter.setBrush(colourOf(fillColour(one, index)));
            m_painter.drawPolygon(polygon);
        }
    }

    template <typename XPos, typename ValuePos>
    void paintScatter(const ChartGroup &group, const std::vector<const ChartSeries *> &series, const XPos &xPos,
                      const ValuePos &valuePos)
    {
        double largest = 0;
        for (const ChartSeries *one : series)
            for (double size : one->bubbleSizes)
                largest = std::max(largest, std::abs(size));
        for (const ChartSeries *one : series) {
            const int index = seriesIndex(*one);
            const QColor colour = colourOf(lineColour(*one, index));
            std::vector<QPointF> points;
            for (size_t p = 0; p < one->values.size(); ++p) {
                const double y = one->values[p];
                const double x = p < one->xValues.size() ? one->xValues[p] : double(p + 1);
                if (std::isfinite(x) && std::isfinite(y))
                    points.emplace_back(xPos(x), valuePos(y));
            }
            if (group.type == ChartType::Bubble) {
                const double radius = 25 * m_u;
                m_painter.setPen(QPen(Qt::black, 0.5 * m_u));
                m_painter.setBrush(colourOf(fillColour(*one, index)));
                for (size_t p = 0; p < points.size() && p < one->bubbleSizes.size(); ++p) {
                    const double r = largest > 0 ? radius * std::sqrt(std::abs(one->bubbleSizes[p]) / largest) : 0;
                    m_painter.drawEllipse(points[p], r, r);
                }
                continue;
            }
            const bool lines = !one->format.line.automatic && one->format.line.shown;
            if (lines) {
                m_painter.setPen(pen(one->format.line, lineColour(*one, index)));
                m_painter.setBrush(Qt::NoBrush);
                m_painter.drawPolyline(QPolygonF(QList<QPointF>(points.begin(), points.end())));
            }
            model::ChartMarker marker = markerOf(*one, index);
            if (marker == model::ChartMarker::None && !lines)
                marker = automaticMarker(index);
            const QColor markerColour = one->format.markerColourAutomatic ? colour : colourOf(one->format.markerColour);
            if (points.size() <= 20000)
                for (const QPointF &point : points)
                    paintMarker(marker, point, one->format.markerSizePoints * m_u, markerColour);
        }
    }

    void paintRadar(const QRectF &area, const ChartGroup &group)
    {
        const size_t count = categoryCount();
        if (count < 1)
            return;
        const QFont labelFont = fontOf(std::nullopt);
        const QColor labelColour = colourOf(m_chart.font.colour);
        const double lineHeight = textSize(QStringLiteral("0"), labelFont).height();
        const double radius = std::max(std::min(area.width(), area.height()) / 2 - lineHeight * 2, 1.0);
        const QPointF centre = area.center();
        double low = std::numeric_limits<double>::infinity(), high = -low;
        valueRange(group, low, high);
        if (!(low <= high))
            low = high = 0;
        const AxisScale scale = automaticScale(low, high, m_chart.primary.value.scale);
        const auto pointAt = [&](size_t p, double v) {
            const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * double(p) / double(count);
            const double r = fraction(scale, v, false) * radius;
            return QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        };
        m_painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.5 * m_u));
        m_painter.setBrush(Qt::NoBrush);
        for (double v : ticks(scale)) {
            QPolygonF ring;
            for (size_t p = 0; p < count; ++p)
                ring << pointAt(p, v);
            m_painter.drawPolygon(ring);
        }
        for (size_t p = 0; p < count; ++p) {
            m_painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.5 * m_u));
            m_painter.drawLine(centre, pointAt(p, scale.maximum));
            const QPointF outer = pointAt(p, scale.maximum);
            const QPointF label = centre + (outer - centre) * (1 + lineHeight / radius);
            drawText(categoryLabel(p), labelFont, labelColour, label);
        }
        const std::vector<const ChartSeries *> series = seriesOf(group);
        for (const ChartSeries *one : series) {
            const int index = seriesIndex(*one);
            QPolygonF polygon;
            for (size_t p = 0; p < count; ++p) {
                const double v = valueAt(*one, p);
                polygon << pointAt(p, std::isfinite(v) ? v : scale.minimum);
            }
            m_painter.setPen(QPen(colourOf(lineColour(*one, index)), 2 * m_u));
            if (group.filledRadar)
                m_painter.setBrush(colourOf(fillColour(*one, index)));
            else
                m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPolygon(polygon);
        }
    }

    void paintPies(const QRectF &area)
    {
        const ChartGroup &group = m_chart.groups.front();
        const std::vector<const ChartSeries *> series = seriesOf(group);
        if (series.empty())
            return;
        const QFont labelFont = fontOf(std::nullopt);
        const double size = std::min(area.width(), area.height()) * 0.9;
        int explosion = 0;
        for (const ChartSeries *one : series) {
            explosion = std::max(explosion, one->format.explosionPercent);
            for (const auto &[point, format] : one->pointFormats)
                explosion = std::max(explosion, format.explosionPercent);
        }
        const double outer = size / 2 / (1 + std::min(explosion, 100) / 100.0);
        const QPointF centre = area.center();
        // A pie shows its first series; a doughnut rings each series inside
        // the one after it.
        const size_t rings = group.holePercent > 0 ? series.size() : 1;
        const double hole = outer * group.holePercent / 100.0;
        const double ringWidth = (outer - hole) / double(rings);
        for (size_t r = 0; r < rings; ++r) {
            const ChartSeries &one = *series[r];
            const int index = seriesIndex(one);
            double total = 0;
            for (double v : one.values)
                if (std::isfinite(v))
                    total += std::abs(v);
            if (!(total > 0))
                continue; // a pie of all zeros shows nothing
            const double radiusOut = hole + ringWidth * double(r + 1);
            const double radiusIn = hole + ringWidth * double(r);
            double angle = 90 - group.firstSliceAngle; // Qt: counter-clockwise from three o'clock
            for (size_t p = 0; p < one.values.size() && p < 10000; ++p) {
                const double v = one.values[p];
                if (!std::isfinite(v) || v == 0)
                    continue;
                const double span = -std::abs(v) / total * 360;
                const model::ChartSeriesFormat *format = pointFormat(one, int(p));
                const int explode = format ? format->explosionPercent : one.format.explosionPercent;
                const double middle = (angle + span / 2) * std::numbers::pi / 180;
                const QPointF shift(std::cos(middle) * outer * explode / 100.0,
                                    -std::sin(middle) * outer * explode / 100.0);
                const QPointF c = centre + shift;
                QPainterPath path;
                const QRectF outerRect(c.x() - radiusOut, c.y() - radiusOut, 2 * radiusOut, 2 * radiusOut);
                path.arcMoveTo(outerRect, angle);
                path.arcTo(outerRect, angle, span);
                if (radiusIn > 0) {
                    const QRectF innerRect(c.x() - radiusIn, c.y() - radiusIn, 2 * radiusIn, 2 * radiusIn);
                    path.arcTo(innerRect, angle + span, -span);
                } else {
                    path.lineTo(c);
                }
                path.closeSubpath();
                // Slices take a colour each, whatever the group's varyColours says.
                m_painter.setPen(QPen(Qt::black, 0.5 * m_u));
                m_painter.setBrush(colourOf(pointFill(one, index, int(p), true)));
                m_painter.drawPath(path);
                if (one.labels.any()) {
                    QStringList parts;
                    if (one.labels.category && p < one.categories.size())
                        parts << one.categories[p];
                    if (one.labels.value)
                        parts << formatValue(v,
                                             one.numberFormat.isEmpty() ? QStringLiteral("General") : one.numberFormat);
                    if (one.labels.percent)
                        parts << formatValue(std::abs(v) / total, QStringLiteral("0%"));
                    const double labelRadius = (radiusOut + radiusIn) / 2 + (radiusIn > 0 ? 0 : radiusOut * 0.15);
                    drawText(parts.join(QLatin1Char(' ')), labelFont, colourOf(m_chart.font.colour),
                             c + QPointF(std::cos(middle) * labelRadius, -std::sin(middle) * labelRadius));
                }
                angle += span;
            }
        }
    }

    QPainter &m_painter;
    const Chart &m_chart;
    const ChartPaintOptions &m_options;
    double m_u;
};

} // namespace

void paintChart(QPainter &painter, const model::Chart &chart, const QRectF &rect, const ChartPaintOptions &options)
{
    ChartPainter(painter, chart, options).paint(rect);
}

} // namespace quillary::components

// A line chart of 10 series of 10,000 points, with title, legend and axis
// titles: laid out and painted into a PDF in memory, and into an image.
#include "components/chart_painter/chart_painter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace quillary;

// Builds one Line group and `seriesCount` series of `points` values each, where value p of series
// s is 100·s + 50·sin(p/100 + s); the sine's swing of ±50 keeps each series inside its own band
// 100 apart, e.g. s = 2, p = 0 gives 200 + 50·sin 2 ≈ 245.5.
model::Chart lineChart(int seriesCount, int points)
{
    model::Chart chart;
    chart.groups.emplace_back().type = model::ChartType::Line;
    chart.title.text = QStringLiteral("Readings");
    chart.primary.value.title.text = QStringLiteral("Level");
    chart.primary.category.title.text = QStringLiteral("Sample");
    chart.primary.value.majorGridlines = true;
    chart.legend.shown = true;
    for (int s = 0; s < seriesCount; ++s) {
        model::ChartSeries &series = chart.series.emplace_back();
        series.name = QStringLiteral("Sensor %1").arg(s + 1);
        series.format.marker = model::ChartMarker::None;
        series.format.markerAutomatic = false;
        for (int p = 0; p < points; ++p) {
            series.values.push_back(100 * s + 50 * std::sin(p / 100.0 + s));
            // Only the first series gets category labels, "1" to "10000"; the other series carry
            // values alone.
            if (s == 0)
                series.categories.push_back(QString::number(p + 1));
        }
    }
    return chart;
}

void BM_LineChartPdf(benchmark::State &state)
{
    // The chart is built once, outside the timed loop, so only layout and painting are measured.
    const model::Chart chart = lineChart(10, 10000);
    for (auto _ : state) {
        // A fresh buffer and writer each pass make every run write a whole PDF; painter.end()
        // finishes the document before its size is read.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 units per inch one device unit is one point, so the rectangle starts 36 points
        // (half an inch) from the corner.
        writer.setResolution(72);
        QPainter painter(&writer);
        components::paintChart(painter, chart, QRectF(36, 36, 500, 350), {});
        painter.end();
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_LineChartPdf)->Unit(benchmark::kMillisecond);

void BM_LineChartImage(benchmark::State &state)
{
    const model::Chart chart = lineChart(10, 10000);
    // The image is allocated once and painted over on each pass without clearing, so allocation
    // stays out of the timing; the call here passes {96.0 / 72} (≈ 1.333) where the PDF run passes
    // {}.
    QImage image(800, 560, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        components::paintChart(painter, chart, QRectF(0, 0, 800, 560), {96.0 / 72});
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_LineChartImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before the QGuiApplication is constructed, so the platform plugin needs no display; the
    // application object must exist before painting with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

/*
 * Tests the chart painter in two ways. The first checks the axis scale that automaticScale picks
 * for a range of values against a table of expected minimum, maximum and major unit. The second
 * checks the words paintChart draws, caught by a text recorder and searched for titles, tick
 * labels, category labels and legend entries. A last table of charts with bad input checks that
 * painting returns within five seconds. Each chart has one chart group and series built by the
 * helper below.
 */
#include "components/chart_painter/axis_scale.h"
#include "components/chart_painter/chart_painter.h"
#include "support/text_recorder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace quillary;

namespace {

// Builds a series from a name, its values and optional category labels; the vectors are moved into
// the series, so callers pass temporaries.
model::ChartSeries series(const QString &name, std::vector<double> values, std::vector<QString> categories = {})
{
    model::ChartSeries s;
    s.name = name;
    s.values = std::move(values);
    s.categories = std::move(categories);
    return s;
}

// Paints the chart with default options into a 600 by 400 rectangle on a recording device and
// returns the texts it drew, so a test can look for a word among them. The painter is ended before
// the texts are read, so the painting is complete first.
QStringList textsOf(const model::Chart &chart)
{
    quillary::testing::TextRecorder recorder(QSize(600, 400));
    QPainter painter(&recorder);
    components::paintChart(painter, chart, QRectF(0, 0, 600, 400), {});
    painter.end();
    return recorder.texts();
}

} // namespace

class ChartPainterTest : public QObject
{
    Q_OBJECT

private slots:
    // The automatic scale against what a spreadsheet program shows for the
    // same values.
    void scaleTable_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("fixedMinimum"); // NaN: automatic
        QTest::addColumn<double>("fixedMaximum");
        QTest::addColumn<double>("fixedMajor");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("major");
        // NaN marks a column as not fixed: scaleTable sets a ChartValueScale field only when its
        // value is a number.
        const double a = std::nan("");
        QTest::newRow("0 to 100") << 0.0 << 100.0 << a << a << a << 0.0 << 120.0 << 20.0;
        QTest::newRow("1 to 10") << 1.0 << 10.0 << a << a << a << 0.0 << 12.0 << 2.0;
        QTest::newRow("0 to 9") << 0.0 << 9.0 << a << a << a << 0.0 << 10.0 << 1.0;
        QTest::newRow("0 to 5") << 0.0 << 5.0 << a << a << a << 0.0 << 6.0 << 1.0;
        QTest::newRow("0 to 50") << 0.0 << 50.0 << a << a << a << 0.0 << 60.0 << 10.0;
        // The range 0 to 4 is expected to get half units, 0 to 4.5 by 0.5, rather than whole ones.
        QTest::newRow("0 to 4") << 0.0 << 4.0 << a << a << a << 0.0 << 4.5 << 0.5;
        QTest::newRow("thousands") << 120.0 << 2480.0 << a << a << a << 0.0 << 3000.0 << 500.0;
        QTest::newRow("fractions") << 0.02 << 0.37 << a << a << a << 0.0 << 0.4 << 0.05;
        // Values close together are expected not to start at zero: 95 to 100 gives 94 to 101 by 1.
        QTest::newRow("close together: not from 0") << 95.0 << 100.0 << a << a << a << 94.0 << 101.0 << 1.0;
        QTest::newRow("all negative: up to 0") << -10.0 << -1.0 << a << a << a << -12.0 << 0.0 << 2.0;
        QTest::newRow("both signs") << -5.0 << 5.0 << a << a << a << -6.0 << 6.0 << 2.0;
        QTest::newRow("one value") << 5.0 << 5.0 << a << a << a << 0.0 << 6.0 << 1.0;
        // All zero still expects an axis with a span: 0 to 1 by 0.2.
        QTest::newRow("all zero") << 0.0 << 0.0 << a << a << a << 0.0 << 1.0 << 0.2;
        QTest::newRow("fixed major unit") << 0.0 << 100.0 << a << a << 25.0 << 0.0 << 125.0 << 25.0;
        QTest::newRow("fixed bounds") << 3.0 << 7.0 << 2.0 << 8.0 << a << 2.0 << 8.0 << 1.0;
        // The fixed minimum 10 lies above the fixed maximum 5, so both are expected to be dropped,
        // leaving the automatic 0 to 120 by 20 of the first row.
        QTest::newRow("minimum above maximum: automatic") << 0.0 << 100.0 << 10.0 << 5.0 << a << 0.0 << 120.0 << 20.0;
    }
    void scaleTable()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, fixedMinimum);
        QFETCH(double, fixedMaximum);
        QFETCH(double, fixedMajor);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, major);
        model::ChartValueScale fixed;
        if (!std::isnan(fixedMinimum))
            fixed.minimum = fixedMinimum;
        if (!std::isnan(fixedMaximum))
            fixed.maximum = fixedMaximum;
        if (!std::isnan(fixedMajor))
            fixed.majorUnit = fixedMajor;
        const components::AxisScale scale = components::automaticScale(low, high, fixed);
        QCOMPARE(scale.minimum, minimum);
        QCOMPARE(scale.maximum, maximum);
        QCOMPARE(scale.majorUnit, major);
        // A note is expected exactly when both fixed bounds are set and the minimum is not below
        // the maximum. NaN compares false, so rows with an automatic bound expect no note; in the
        // last row 10 >= 5 holds, so a note is expected.
        QCOMPARE(scale.note.isEmpty(), !(fixedMinimum >= fixedMaximum));
    }

    void logarithmicScale()
    {
        model::ChartValueScale fixed;
        fixed.logarithmic = true;
        const components::AxisScale scale = components::automaticScale(-3, 500, fixed);
        QCOMPARE(scale.minimum, 10.0); // the non-positive minimum left out: a tenth of the maximum's power
        QCOMPARE(scale.maximum, 1000.0);
        QVERIFY(scale.logarithmic);
        // From 2 to 3000 the expected minimum is 1, a power of ten no larger than 2.
        QCOMPARE(components::automaticScale(2, 3000, fixed).minimum, 1.0);
    }

    // A column chart's words: title, axis titles, tick labels in the
    // series' number format, category labels and legend entries.
    void columnChartWords()
    {
        model::Chart chart;
        chart.groups.emplace_back();
        chart.title.text = QStringLiteral("Quarterly sales");
        chart.primary.value.title.text = QStringLiteral("Revenue");
        chart.primary.category.title.text = QStringLiteral("Quarter");
        chart.primary.value.majorGridlines = true;
        chart.legend.shown = true;
        chart.series.push_back(series(QStringLiteral("North"), {100, 250, 175},
                                      {QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3")}));
        chart.series.push_back(series(QStringLiteral("South"), {80, 120, 90}));
        // The backslash (doubled in the C++ literal) escapes the dollar sign in the number format,
        // so the expected tick labels read "$0", "$100" and "$300". Only the first series carries
        // this format.
        chart.series[0].numberFormat = QStringLiteral("\\$#,##0");
        const QStringList texts = textsOf(chart);
        // Each expected word must be among the drawn texts. On failure the message lists all of
        // them, joined by bars.
        for (const char *word :
             {"Quarterly sales", "Revenue", "Quarter", "Q1", "Q2", "Q3", "North", "South", "$0", "$100", "$300"})
            QVERIFY2(texts.contains(QLatin1String(word)), qPrintable(word + QStringLiteral(" in ") + texts.join('|')));
    }

    void percentStackedTicks()
    {
        model::Chart chart;
        // Percent stacking: each category's values sum to 100% (1+3 and 2+2), and the value axis
        // is expected to show "50%" and "100%" ticks.
        chart.groups.emplace_back().stacking = model::ChartStacking::Percent;
        chart.series.push_back(series(QStringLiteral("A"), {1, 2}));
        chart.series.push_back(series(QStringLiteral("B"), {3, 2}));
        const QStringList texts = textsOf(chart);
        QVERIFY2(texts.contains(QStringLiteral("100%")) && texts.contains(QStringLiteral("50%")),
                 qPrintable(texts.join('|')));
    }

    void pieLegendNamesCategories()
    {
        model::Chart chart;
        model::ChartGroup &pie = chart.groups.emplace_back();
        pie.type = model::ChartType::Pie;
        pie.holePercent = 50;
        chart.legend.shown = true;
        chart.series.push_back(
            series(QStringLiteral("Share"), {3, 1}, {QStringLiteral("Apples"), QStringLiteral("Pears")}));
        // Percent labels: 3 of 3+1 is 75%, the label the test looks for beside the category names
        // in the legend.
        chart.series[0].labels.percent = true;
        const QStringList texts = textsOf(chart);
        QVERIFY2(texts.contains(QStringLiteral("Apples")) && texts.contains(QStringLiteral("Pears"))
                     && texts.contains(QStringLiteral("75%")),
                 qPrintable(texts.join('|')));
    }

    // Input a chart can hold but not show as asked: drawn as far as it
    // goes, never a crash or a hang.
    void badInput_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("pie of zeros") << 0;
        QTest::newRow("negative values on a log axis") << 1;
        QTest::newRow("minimum above maximum") << 2;
        QTest::newRow("label of 32,000 characters") << 3;
        QTest::newRow("no series") << 4;
        QTest::newRow("infinite values") << 5;
    }
    void badInput()
    {
        QFETCH(int, kind);
        model::Chart chart;
        model::ChartGroup &group = chart.groups.emplace_back();
        chart.legend.shown = true;
        // Every row starts from one series of -1, 0 and 4 in a default group with a legend, then
        // changes one thing according to `kind`.
        chart.series.push_back(series(QStringLiteral("S"), {-1, 0, 4}));
        switch (kind) {
        case 0:
            group.type = model::ChartType::Pie;
            chart.series[0].values = {0, 0, 0};
            break;
        case 1: chart.primary.value.scale.logarithmic = true; break;
        case 2:
            chart.primary.value.scale.minimum = 10;
            chart.primary.value.scale.maximum = -10;
            break;
        // A single category label of 32,000 'x' characters.
        case 3: chart.series[0].categories = {QString(32000, QLatin1Char('x'))}; break;
        case 4: chart.series.clear(); break;
        // Values at the limits of double, and infinity itself.
        case 5: chart.series[0].values = {1e308, -1e308, std::numeric_limits<double>::infinity()}; break;
        }
        // Painted onto a real 300 by 200 image rather than the recorder. The only check is that
        // paintChart returns within five seconds.
        QImage image(300, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        QElapsedTimer timer;
        timer.start();
        components::paintChart(painter, chart, QRectF(0, 0, 300, 200), {});
        QVERIFY(timer.elapsed() < 5000);
    }
};

// QTEST_MAIN makes the test program's main function.
QTEST_MAIN(ChartPainterTest)
#include "chart_painter_test.moc"

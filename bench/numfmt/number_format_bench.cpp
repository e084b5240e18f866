// Formats a million cell values per run with the codes sheets use most, the
// way the sheet reader does: each code parsed once, then applied to every
// value. Reports the time per value.

#include "numfmt/number_format.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <vector>

using namespace quillary::numfmt;

namespace {

constexpr int kValues = 1'000'000;

// Whole numbers, prices and small fractions, as in a typical sheet.
const std::vector<double> &values()
{
    static const std::vector<double> result = [] {
        std::vector<double> v;
        v.reserve(kValues);
        QRandomGenerator random(42);
        for (int i = 0; i < kValues; ++i) {
            switch (i % 4) {
            case 0: v.push_back(random.bounded(100000)); break;
            case 1: v.push_back(random.bounded(1000000) / 100.0); break;
            case 2: v.push_back(random.generateDouble() - 0.5); break;
            default: v.push_back(30000 + random.generateDouble() * 20000); break; // dates
            }
        }
        return v;
    }();
    return result;
}

void formatValues(benchmark::State &state, const char *code)
{
    const NumberFormat format = NumberFormat::parse(QString::fromUtf8(code));
    const std::vector<double> &input = values();
    for (auto _ : state) {
        qsizetype length = 0;
        for (const double value : input)
            length += format.format(value, false).text.size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.counters["ns/value"] = benchmark::Counter(static_cast<double>(state.iterations()) * kValues,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void formatGeneralValues(benchmark::State &state)
{
    const std::vector<double> &input = values();
    for (auto _ : state) {
        qsizetype length = 0;
        for (const double value : input)
            length += formatGeneral(value).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.counters["ns/value"] = benchmark::Counter(static_cast<double>(state.iterations()) * kValues,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(formatGeneralValues)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, General, "General")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, Thousands2, "#,##0.00")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, Currency, "$#,##0.00_);[Red]($#,##0.00)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, Percent, "0.00%")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, Scientific, "0.00E+00")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, Fraction, R"(# ??/??)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, DateTime, "m/d/yyyy h:mm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatValues, LongDate, "dddd, mmmm d, yyyy")->Unit(benchmark::kMillisecond);

// Folding a ten-year daily series into weeks, months and years.

#include <benchmark/benchmark.h>

#include "providers/calendar.hpp"
#include "providers/resample.hpp"

namespace {

namespace cal = providers::calendar;

// Stops at 2,520 bars, not at a date. With five bars a week and no holidays left out, that is 504
// full weeks from Monday 5 January 2015.
std::vector<models::Candle> ten_years_of_weekdays() {
  std::vector<models::Candle> bars;
  const std::int64_t first = cal::days_from_civil(2015, 1, 5);
  for (std::int64_t day = first; bars.size() < 2520; ++day) {
    if (cal::weekday(day) >= 5) continue;
    const std::int64_t s = cal::local_midnight_seconds(day, cal::kChinaOffsetSeconds);
    // Prices cycle through 100 to 196, so bar 97 is back at 100 and the folded highs and lows
    // differ between periods.
    const double p = 100 + static_cast<double>(bars.size() % 97);
    bars.push_back({s, s * 1000, p, p + 2, p - 2, p + 1, 1e6, 1e8});
  }
  return bars;
}

void BM_ResampleDaily(benchmark::State& state, const char* timeframe) {
  const std::vector<models::Candle> bars = ten_years_of_weekdays();
  for (auto _ : state) {
    auto out = providers::resample_candles(bars, timeframe);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are the daily bars read, not the bars produced, so the three timeframes can be compared
  // directly.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bars.size()));
}

BENCHMARK_CAPTURE(BM_ResampleDaily, weeks, "1w");
BENCHMARK_CAPTURE(BM_ResampleDaily, months, "1M");
BENCHMARK_CAPTURE(BM_ResampleDaily, years, "12M");

}  // namespace

BENCHMARK_MAIN();

// Every indicator kind over 1,000,000 bars (ns per bar), as value vectors alone and as the whole
// kind with rounding and point building, and the batch of all 54 kinds over 5,000 bars (ms).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "indicators/engine.hpp"

namespace {

using indicators::Params;

std::vector<models::Candle> make_candles(std::size_t count) {
  std::vector<models::Candle> candles(count);
  std::uint64_t state = 42;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  double price = 100;
  for (std::size_t i = 0; i < count; ++i) {
    const double open = price;
    const double close = std::max(1.0, open * (1 + (next() - 0.5) * 0.04));
    const auto t = static_cast<std::int64_t>(1600000000 + i * 60);
    candles[i] = {t, t * 1000, open, std::max(open, close) * (1 + next() * 0.01),
                  std::min(open, close) * (1 - next() * 0.01), close, std::floor(next() * 100000), 0};
    price = close;
  }
  return candles;
}

// Defaults everywhere, except that MA and EMA draw nothing without a period: they get one line.
Params bench_params(std::string_view kind) {
  if (kind == "MA") return {{"p1", 20}};
  if (kind == "EMA") return {{"p1", 20}};
  return {};
}

const std::vector<models::Candle>& million() {
  static const auto candles = make_candles(1'000'000);
  return candles;
}

void per_bar(benchmark::State& state, std::size_t bars) {
  state.counters["ns/bar"] = benchmark::Counter(static_cast<double>(bars) * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void values_only(benchmark::State& state, const indicators::KindEntry* kind) {
  const indicators::Bars bars(million());
  const Params params = bench_params(kind->name);
  for (auto _ : state) {
    auto values = kind->values(bars, params);
    benchmark::DoNotOptimize(values.lines.data());
  }
  per_bar(state, bars.size());
}

void whole_kind(benchmark::State& state, const indicators::KindEntry* kind) {
  const indicators::Bars bars(million());
  const indicators::IndicatorRequest request{"bench", std::string(kind->name), "sub", bench_params(kind->name)};
  const indicators::Colours colours{"#f23645", "#089981"};
  for (auto _ : state) {
    auto series = indicators::compute_indicator(bars, request, colours);
    benchmark::DoNotOptimize(series.data());
  }
  per_bar(state, bars.size());
}

void whole_batch(benchmark::State& state) {
  const auto candles = make_candles(5000);
  std::vector<indicators::IndicatorRequest> requests;
  for (const auto& kind : indicators::all_kinds()) {
    requests.push_back({std::string(kind.name), std::string(kind.name), "sub", bench_params(kind.name)});
  }
  for (auto _ : state) {
    auto results = indicators::compute_indicators(candles, requests, "#f23645", "#089981");
    benchmark::DoNotOptimize(results.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed blocks in the heap, as a long-running process does once warmed up, so the figures
  // measure the arithmetic rather than the kernel zeroing fresh pages for every 8 MB vector.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  for (const auto& kind : indicators::all_kinds()) {
    benchmark::RegisterBenchmark(("values/" + std::string(kind.name)).c_str(), values_only, &kind)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& kind : indicators::all_kinds()) {
    benchmark::RegisterBenchmark(("kind/" + std::string(kind.name)).c_str(), whole_kind, &kind)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("batch54/5000_bars", whole_batch)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Merge of a 10-year daily series into the unified series, and its read-back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "storage/storage.hpp"

namespace {

// Besides sizing the series, this is the length expected back from the merge and the read, and the
// base of the bars-per-second counters.
constexpr int kBars = 2500;

// Bars are exactly one day apart with no weekend gaps. drift moves the prices but not the times,
// so ten_years(0) and ten_years(50) cover the same days, with first closes of 100 and 150.
std::vector<models::Candle> ten_years(double drift) {
  std::vector<models::Candle> out;
  out.reserve(kBars);
  std::int64_t ms = 1388505600000;  // 2014-01-01 00:00 UTC+8
  for (int i = 0; i < kBars; ++i, ms += 86'400'000) {
    double p = 100 + i * 0.01 + drift;
    out.push_back({ms / 1000, ms, p, p + 1, p - 1, p, 1e6, 1e8});
  }
  return out;
}

// Gives each benchmark a database of its own in a unique directory, so rows written by one are not
// seen by another. Setup failures abort the run.
struct TempStore {
  TempStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    auto opened = storage::Storage::open(dir / "tivoro.sqlite3");
    if (!opened.ok()) std::abort();
    store = std::move(opened).value();
  }
  ~TempStore() {
    // The store must be released before its directory is removed.
    store.reset();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::unique_ptr<storage::Storage> store;
};

// A fresh series merged into a stored one that agrees: upsert of every bar plus the read-back.
void BM_MergeTenYearsIntoUnified(benchmark::State& state) {
  TempStore temp;
  auto series = ten_years(0);
  (void)temp.store->upsert_candles("300750.SZ", "forward", "unified", series);
  for (auto _ : state) {
    // The incoming bars equal the stored ones in time and price, so each round is a merge that
    // must still return 2,500 bars.
    auto merged = temp.store->merge_or_replace_unified_candles("300750.SZ", "forward", series, true);
    if (!merged.ok() || merged->size() != kBars) state.SkipWithError("merge failed");
    benchmark::DoNotOptimize(merged);
  }
  // This flag scales the value by the iteration count and divides by the elapsed time: 2,500 bars
  // at 5 ms a round show as 500,000.
  state.counters["bars_per_second"] = benchmark::Counter(static_cast<double>(kBars), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MergeTenYearsIntoUnified)->Unit(benchmark::kMillisecond);

// A disagreeing series replaces the stored one (delete plus insert, answered without a read).
void BM_ReplaceTenYearsInUnified(benchmark::State& state) {
  TempStore temp;
  int round = 0;
  for (auto _ : state) {
    // Odd rounds send prices with no shift and even rounds shift them by 50, so each series after
    // the first disagrees with the one just stored. Building the series happens inside the loop
    // and is part of the time.
    auto merged = temp.store->merge_or_replace_unified_candles("300750.SZ", "forward", ten_years(++round % 2 ? 0 : 50),
                                                               true);
    if (!merged.ok()) state.SkipWithError("replace failed");
    benchmark::DoNotOptimize(merged);
  }
  state.counters["bars_per_second"] = benchmark::Counter(static_cast<double>(kBars), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplaceTenYearsInUnified)->Unit(benchmark::kMillisecond);

// Reading the stored 10-year unified series back.
void BM_ReadTenYearsUnified(benchmark::State& state) {
  TempStore temp;
  (void)temp.store->upsert_candles("300750.SZ", "forward", "unified", ten_years(0));
  for (auto _ : state) {
    auto read = temp.store->get_unified_candles("300750.SZ", "forward");
    // The length check keeps a short or empty read from being reported as a fast one.
    if (!read.ok() || read->size() != kBars) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.counters["bars_per_second"] = benchmark::Counter(static_cast<double>(kBars), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadTenYearsUnified)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

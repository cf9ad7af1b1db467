// get_candles answered from the memory cache, through the dispatch: the hop onto the async pool,
// the lookup, the copy of a 5,000-bar series and its JSON text, and the answer to the resolver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

#include "app/app_state.hpp"
#include "app/test_app_handle.hpp"
#include "commands/invoke.hpp"
#include "models/json_forms.hpp"
#include "storage/storage.hpp"

namespace {

constexpr std::size_t kBars = 5000;
constexpr std::int64_t kNowMs = 1'709'690'400'000;  // 2024-03-06 10:00 China time

std::vector<models::Candle> daily_series(std::int64_t last_ms) {
  std::vector<models::Candle> out;
  out.reserve(kBars);
  std::int64_t ms = last_ms - static_cast<std::int64_t>(kBars - 1) * 86'400'000;
  for (std::size_t i = 0; i < kBars; ++i, ms += 86'400'000) {
    const double p = 100 + static_cast<double>(i) * 0.013;
    out.push_back({ms / 1000, ms, p - 0.21, p + 1.37, p - 1.11, p, 1234567 + static_cast<double>(i), 9.87e8 + p});
  }
  return out;
}

class Fixture {
 public:
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    auto opened = storage::Storage::open(dir_ / "tivoro.sqlite3");
    if (!opened.ok()) std::abort();
    state_ = std::make_shared<app::AppState>(std::shared_ptr<storage::Storage>(std::move(opened).value()), "300750.SZ");
    handle_ = std::make_shared<app_test::TestAppHandle>(dir_);
    handle_->manage(state_);
  }
  ~Fixture() {
    handle_->manage(nullptr);
    state_.reset();
    std::filesystem::remove_all(dir_);
  }

  app::AppState& state() { return *state_; }

  // One call as the page makes it; returns the answer's length.
  std::size_t invoke(const std::string& body) {
    std::promise<std::size_t> answered;
    auto future = answered.get_future();
    commands::InvokeRequest request;
    request.command = "get_candles";
    request.body = body;
    request.app = handle_;
    request.resolver = runtime::OnceResolver([&answered](bool ok, std::string payload) {
      answered.set_value(ok ? payload.size() : 0);
    });
    commands::invoke_or_refuse(request);
    return future.get();
  }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<app::AppState> state_;
  std::shared_ptr<app_test::TestAppHandle> handle_;
};

void run(benchmark::State& state, Fixture& fixture, const std::string& body) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = fixture.invoke(body);
    if (bytes == 0) state.SkipWithError("get_candles failed");
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A daily A-share series with no live quote held: lookup, copy, JSON.
void BM_GetCandlesMemoryHit(benchmark::State& state) {
  Fixture fixture;
  fixture.state().cache_candles("600519.SH", "1d", "forward", daily_series(kNowMs - 36'000'000));
  run(state, fixture, R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward","forceRefresh":false})");
}
BENCHMARK(BM_GetCandlesMemoryHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with a fresh quote folded into the last bar, and the overlaid series cached again.
void BM_GetCandlesMemoryHitWithLiveQuote(benchmark::State& state) {
  Fixture fixture;
  auto series = daily_series(kNowMs - 36'000'000);
  fixture.state().cache_candles("600519.SH", "1d", "forward", series);
  const models::Snapshot quote{"600519.SH", "600519", series.back().close + 0.5, 0.5, 0.3, series.back().open,
                               series.back().high + 1, series.back().low, series.back().close, 5000, 6e5,
                               std::nullopt};
  fixture.state().cache_live_snapshots({quote}, {"600519.SH"});
  run(state, fixture, R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward"})");
}
BENCHMARK(BM_GetCandlesMemoryHitWithLiveQuote)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The JSON text of the same answer alone, for comparison with the whole call.
void BM_CandleResponseJsonText(benchmark::State& state) {
  const models::CandleResponse response{"600519.SH", "1d", "forward", "cache", false, std::nullopt,
                                        daily_series(kNowMs - 36'000'000)};
  for (auto _ : state) benchmark::DoNotOptimize(models::to_json(response));
}
BENCHMARK(BM_CandleResponseJsonText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

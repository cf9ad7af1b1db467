// Candle requests that never touch the network: the memory-cache hit the candle command serves
// (lookup, plus the live overlay of a daily stock series), and the router answering a fresh stored
// daily series (store read, fold, live overlay, memory store).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_state.hpp"
#include "fakes/fake_service.hpp"
#include "providers/calendar.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/router/live_overlay.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"
#include "runtime/testing/fake_clock.hpp"

namespace {

namespace cal = providers::calendar;

// Wednesday 6 March 2024, 10:00 China time.
constexpr std::int64_t kNowMs = 1709690400000;

// Collects weekdays backwards from 5 March 2024, the day before kNowMs, so the series ends at the
// last finished day and has no bar for the current one. Prices are the same in each bar.
std::vector<models::Candle> daily_series(std::size_t count) {
  std::vector<models::Candle> bars;
  std::vector<std::int64_t> days;
  for (std::int64_t day = cal::days_from_civil(2024, 3, 5); days.size() < count; --day) {
    if (cal::weekday(day) < 5) days.push_back(day);
  }
  // The days were gathered newest first; walking them in reverse puts the bars in ascending time
  // order.
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    const std::int64_t s = cal::local_midnight_seconds(*it, cal::kChinaOffsetSeconds);
    bars.push_back({s, s * 1000, 100, 102, 99, 101, 1e6, 1e8});
  }
  return bars;
}

// Holds everything a candle request needs: a stored daily series, the same series in the memory
// cache, a live quote and a full set of provider clients.
struct Bench {
  Bench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-bench-XXXXXX").string();
    // mkdtemp writes the unique suffix over the X characters in place, so it needs the string's
    // writable buffer.
    dir = ::mkdtemp(pattern.data());
    // Storage, state and provider health share this one clock, and nothing in the benchmarks moves
    // it, so cached entries do not age however long a run lasts.
    clock = std::make_shared<runtime::testing::FakeClock>(kNowMs);
    std::shared_ptr<storage::Storage> store = std::move(storage::Storage::open(dir / "tivoro.sqlite3", clock)).value();
    state = std::make_shared<app::AppState>(store, "300750.SZ", clock);
    // Each provider client gets this address for its base URLs, so a request that slipped through
    // would not reach a real service and its delay would not pass for a normal result.
    const std::string closed = fakes::closed_port_url();
    state->health = std::make_shared<providers::health::ProviderHealth>(clock);
    state->tickflow = std::make_shared<providers::tickflow::TickFlowClient>(
        providers::tickflow::TickFlowOptions{.base_url = closed});
    state->tencent = std::make_shared<providers::tencent::TencentQuoteClient>(providers::tencent::TencentOptions{
        .quote_base_url = closed, .kline_base_url = closed, .sina_base_url = closed});
    state->yahoo = std::make_shared<providers::yahoo::YahooFinanceClient>(providers::yahoo::YahooOptions{.base_url = closed});
    state->fuyao = std::make_shared<providers::fuyao::FuyaoClient>(providers::fuyao::FuyaoOptions{.base_url = closed});
    state->crypto = std::make_shared<providers::crypto::CryptoClient>(
        providers::crypto::CryptoOptions{.binance_base = closed, .okx_base = closed});
    state->sina_global = std::make_shared<providers::sina_global::SinaGlobalClient>(
        providers::sina_global::SinaGlobalOptions{.realtime_base = closed, .forex_kline_base = closed, .futures_kline_base = closed});
    // The 2,500 weekdays make 500 weeks. The same bars go to the store for the router and to the
    // memory cache for the two cache benchmarks.
    series = daily_series(2500);
    (void)store->upsert_candles("600519.SH", "forward", "unified", series);
    // The quote is stamped 6 March, one day after the newest bar, and its previous price of 101
    // equals that bar's close, so it follows on from the series.
    quote.thscode = "600519.SH";
    quote.last_price = 101.5;
    quote.prev_price = 101;
    quote.timestamp = kNowMs;
    // A fresh live quote keeps the overlay off the network.
    state->cache_live_snapshots({quote}, {"600519.SH"});
    state->cache_candles("600519.SH", "1d", "forward", series);
  }
  ~Bench() { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::shared_ptr<runtime::testing::FakeClock> clock;
  std::shared_ptr<app::AppState> state;
  std::vector<models::Candle> series;
  models::Snapshot quote;
};

// Built on first use and then shared by the benchmarks of this process, so what one of them leaves
// in the cache is there for the next. Callers fetch it before their loop, which keeps the setup
// out of the timings.
Bench& bench() {
  static Bench instance;
  return instance;
}

// Times the lookup alone: only the pointer is kept alive for the optimiser and no bar is read.
void BM_MemoryCacheHit(benchmark::State& st) {
  Bench& b = bench();
  for (auto _ : st) {
    auto held = b.state->get_cached_candles_mem("600519.SH", "1d", "forward");
    benchmark::DoNotOptimize(held.get());
  }
}
BENCHMARK(BM_MemoryCacheHit);

void BM_MemoryCacheHitWithLiveOverlay(benchmark::State& st) {
  Bench& b = bench();
  for (auto _ : st) {
    auto held = b.state->get_cached_candles_mem("600519.SH", "1d", "forward");
    // The quote was stamped and cached while the clock stood at kNowMs, so it stays inside the
    // 300-second limit for the whole run.
    auto quote = b.state->get_fresh_live_snapshot("600519.SH", std::chrono::seconds(300));
    // Dereferencing held relies on the daily series cached by the Bench constructor under this
    // same key.
    auto overlay = providers::router::apply_live_snapshot(*held, quote, "1d", "forward", kNowMs);
    benchmark::DoNotOptimize(overlay.candles.data());
  }
}
BENCHMARK(BM_MemoryCacheHitWithLiveOverlay);

void BM_RouterFreshStoredSeries(benchmark::State& st, const char* timeframe) {
  Bench& b = bench();
  // The store was filled with daily bars only, so the 1w capture adds the cost of folding them
  // into weeks to the work of the 1d one.
  const providers::router::CandleRequest request{"600519.SH", timeframe, "forward", false, false, std::nullopt};
  for (auto _ : st) {
    auto answer = providers::router::MarketDataRouter::get_candles(*b.state, nullptr, request);
    benchmark::DoNotOptimize(answer.ok());
  }
}
BENCHMARK_CAPTURE(BM_RouterFreshStoredSeries, daily, "1d");
BENCHMARK_CAPTURE(BM_RouterFreshStoredSeries, weekly, "1w");

}  // namespace

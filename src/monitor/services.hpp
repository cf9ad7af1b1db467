#pragma once
// What the monitor poll and the tail reconciler reach outside their own code: the router's
// quotes, the two bar sources of the re-reads, notifications, webhook pushes and the sleeper.
// Production uses default_monitor_services(); tests pass recording fakes. Every member must be
// set and may be called from the loops' threads and from command tasks at once.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "providers/router/market_data_router.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace monitor {

struct MonitorServices {
  // The router's quotes of `codes`; `allow_fallback` switches the end-of-day and demo quotes of
  // unanswered Hong Kong and US codes on.
  std::function<util::Result<providers::router::SnapshotBatch>(app::AppState& state, const std::vector<std::string>& codes,
                                                               bool allow_fallback)>
      fetch_snapshots;
  // Recent bars of one code at a base intraday timeframe, ascending: crypto pairs from the
  // exchanges, A-shares from the A-share minute source.
  using BarFetch = std::function<util::Result<std::vector<models::Candle>>(
      app::AppState& state, const std::string& thscode, std::string_view timeframe, std::size_t count)>;
  BarFetch fetch_crypto_bars;
  BarFetch fetch_cn_minute_bars;
  // Shows one notification without waiting for it.
  std::function<void(std::string title, std::string body)> notify;
  // Starts one webhook delivery without waiting for it.
  std::function<void(std::string url, std::string title, std::string message)> push_webhook;
  // Every wait of the two loops.
  std::shared_ptr<runtime::Sleeper> sleeper;
};

// The router, the state's crypto and Tencent clients, D-Bus notifications on the blocking pool,
// webhook pushes on the async pool and the real sleeper.
MonitorServices default_monitor_services();

}  // namespace monitor

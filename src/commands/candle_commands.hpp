#pragma once
// get_candles: the chart's candle request. Two layers stand in front of the market data router:
// the memory candle cache (answered at once with source "cache", a fresh live quote folded into
// the last bar of daily-or-longer stock series first) and the in-flight table (identical requests
// that arrive while a fetch runs wait for that fetch and get a copy of its outcome). Only when
// neither answers is the router asked.
//
// Threads: the body runs on an async-pool task and blocks while it fetches or waits for the
// request in flight; the cache and table locks are held for one map operation each, never across
// a fetch or a wait, never together.
//
// Failures: the argument errors of the dispatch, or the router's error text unchanged (for the
// leader and every request that waited for it). The command adds no error text of its own.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "app/inflight.hpp"
#include "commands/call.hpp"
#include "models/candle.hpp"
#include "providers/router/market_data_router.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace commands {

// Placed in answers for intraday timeframes of markets that only have daily bars.
inline constexpr std::string_view kDailyOnlyNote =
    "当前免费 TickFlow 与扶摇公开接口均仅提供日线及以上周期 (1D/1W/1M/1Y)，已自动展示日线数据。";

// A quote at most this old is folded into a cached daily-or-longer stock series.
inline constexpr std::chrono::seconds kCacheOverlayMaxAge{300};

// One candle request; the three texts are used exactly as the page sent them.
struct CandleQuery {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
  bool force_refresh = false;
};

// The fetch behind the two layers. Production uses the router.
using CandleFetch = std::function<app::CandleOutcome(app::AppState& state, const shell::AppHandlePtr& app,
                                                     const providers::router::CandleRequest& request)>;

// Replaceable parts of the request path, for tests. Both may be left empty.
struct CandleSeams {
  CandleFetch fetch;                          // empty: MarketDataRouter::get_candles
  std::function<void(bool leads)> on_lease;   // runs once the request has its place in the table
};

// True for an intraday timeframe of a crypto pair, an A-share, Hong Kong or US code, or a forex
// code whose minute base is "5m", "15m", "30m" or "60m" (the markets with intraday bars).
bool is_intraday_capable_request(std::string_view thscode, std::string_view timeframe);

// The request path: cache (unless forced), then the request in flight for the same key (unless
// forced), else a fetch of its own that leads the key (a forced one replaces the entry held).
// A waiter whose leader ended without an outcome (it failed abnormally) fetches by itself.
util::Result<models::CandleResponse> get_candles(const shell::AppHandlePtr& app, app::AppState& state,
                                                 const CandleQuery& query, const CandleSeams& seams = {});

// The command: reads thscode, timeframe, adjust and the optional forceRefresh flag, in this
// order, and answers the CandleResponse JSON.
Reply get_candles(Call& call);

}  // namespace commands

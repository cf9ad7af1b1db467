#pragma once
// The tail reconciler of the focused chart: a background loop that, every few seconds while the
// focused symbol's market trades, fetches its real-time quote, sends it to every window, folds it
// into the focused cached series and, when that started a new intraday bar of a crypto pair or an
// A-share, re-reads the source's own recent bars and lays them over the series.
//
// Cycle by the focused symbol's market (schedule.hpp): crypto every 2 s; A-shares every 3 s in
// the session; forex and metals every 3 s on UTC weekdays; otherwise (and for an empty symbol) an
// idle re-check every 15 s. After n consecutive failed passes (only a failed quote request
// fails a pass) the wait is min(min(n, 4) x interval, 10 s). A raise of
// AppState::chart_context_changed ends the wait at once and forgets the failures.
//
// Threads: the loop runs on its own thread; a pass blocks on the network with no lock held. Every
// store reads, merges and writes the series under one cache lock (series_update.hpp), so the
// monitor poll and a pass never drop each other's bars.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "monitor/services.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace monitor {

// One pass over the focused chart (symbol, timeframe and adjust as stored). Fails only with the
// router's error text.
util::Status run_tail_pass(shell::AppHandle& app, app::AppState& state, const std::string& symbol,
                           const std::string& timeframe, const std::string& adjust, const MonitorServices& services);

// The re-reads after a new intraday bar. Crypto: 4 base bars (12 when resampled) from the
// exchanges, all laid over the series, "candles-updated" with source "binance". A-shares: only
// for the base timeframes 5m, 15m, 30m and 60m, 50 bars from the minute source, the last 6 (after
// resampling) laid over the series, source "sina". A failed fetch, an empty result or a series no
// longer held ends the re-read silently.
void reconcile_crypto_intraday_tail(shell::AppHandle& app, app::AppState& state, const std::string& symbol,
                                    const std::string& timeframe, const std::string& adjust,
                                    const MonitorServices& services);
void reconcile_cn_intraday_tail(shell::AppHandle& app, app::AppState& state, const std::string& symbol,
                                const std::string& timeframe, const std::string& adjust,
                                const MonitorServices& services);

struct TailLoopOptions {
  // Asked after every wait; the loop returns when it answers false (tests). Unset: for ever.
  std::function<bool()> keep_running;
};

// Runs the loop on the calling thread with the managed state of `app` (returns at once when none
// is registered).
void run_tail_reconciler(const shell::AppHandlePtr& app, const MonitorServices& services,
                         const TailLoopOptions& options);

// The production loop: the default services, for ever.
void run_tail_reconciler(const shell::AppHandlePtr& app);

}  // namespace monitor

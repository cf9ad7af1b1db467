/*
 * Keeps the newest bars of the focused chart current. The loop reads the chart context afresh each
 * cycle, asks the schedule whether to work, and runs one pass: fetch the quote, announce it, fold
 * it into the cached series. When that quote opens a new bar, the pass also re-reads recent bars
 * from the market's bar source and lays them over the ones built from quotes. The pass's status
 * drives the back-off, and a failed re-read does not count as a failure.
 */
#include "monitor/tail_reconciler.hpp"

#include <algorithm>
#include <limits>

#include "app/app_state.hpp"
#include "monitor/events.hpp"
#include "monitor/schedule.hpp"
#include "monitor/series_update.hpp"
#include "providers/provider.hpp"
#include "providers/resample.hpp"
#include "providers/router/candles_updated.hpp"
#include "providers/timeframe.hpp"
#include "util/text.hpp"

namespace monitor {

namespace {

using providers::provider::Market;

constexpr std::chrono::seconds kStartDelay{2};
constexpr std::size_t kCryptoBars = 4;
constexpr std::size_t kCryptoResampledBars = 12;
constexpr std::size_t kCnBars = 50;
constexpr std::size_t kCnFreshBarsKept = 6;

// Base bars, folded to the timeframe's bar length when it is built from shorter ones.
std::vector<models::Candle> fold_to_timeframe(std::vector<models::Candle> bars, const providers::IntradayBase& base) {
  // Without a bucket length the base bars already have the requested timeframe.
  if (!base.bucket_seconds) return bars;
  return providers::resample_intraday_candles(bars, *base.bucket_seconds);
}

void lay_over_and_announce(shell::AppHandle& app, app::AppState& state, const app::CandleKey& key,
                           const std::vector<models::Candle>& fresh, std::size_t max_fresh, const char* source) {
  // An empty re-read would change nothing, so no event is sent for it.
  if (fresh.empty()) return;
  models::CandleSeries stored = overlay_cached_bars(state, key, fresh, max_fresh);
  // Null means the key is no longer cached, so there is no series to announce.
  if (!stored) return;
  // The response carries the whole stored series, not just the re-read bars.
  models::CandleResponse response{key.thscode, key.timeframe, key.adjust, source, true, std::nullopt, *stored};
  providers::router::emit_candles_updated(app, response);
}

}  // namespace

void reconcile_crypto_intraday_tail(shell::AppHandle& app, app::AppState& state, const std::string& symbol,
                                    const std::string& timeframe, const std::string& adjust,
                                    const MonitorServices& services) {
  const providers::IntradayBase base = providers::base_intraday_timeframe(timeframe);
  // Bars that get folded need more base bars to cover the same few results: at four base bars per
  // bucket, twelve span about three buckets, whereas unfolded bars need just the last four.
  const std::size_t count = base.bucket_seconds ? kCryptoResampledBars : kCryptoBars;
  auto fetched = services.fetch_crypto_bars(state, symbol, base.timeframe, count);
  if (!fetched.ok()) return;
  std::vector<models::Candle> fresh = fold_to_timeframe(std::move(*fetched), base);
  // Passing fresh.size() as the limit lays in all the fetched bars, unlike the A-share path.
  lay_over_and_announce(app, state, {symbol, timeframe, adjust}, fresh, fresh.size(), "binance");
}

void reconcile_cn_intraday_tail(shell::AppHandle& app, app::AppState& state, const std::string& symbol,
                                const std::string& timeframe, const std::string& adjust,
                                const MonitorServices& services) {
  const providers::IntradayBase base = providers::base_intraday_timeframe(timeframe);
  // Other base timeframes end here before any request, so their series keeps the bars built from
  // quotes.
  if (base.timeframe != "5m" && base.timeframe != "15m" && base.timeframe != "30m" && base.timeframe != "60m") return;
  auto fetched = services.fetch_cn_minute_bars(state, symbol, base.timeframe, kCnBars);
  if (!fetched.ok()) return;
  std::vector<models::Candle> fresh = fold_to_timeframe(std::move(*fetched), base);
  // The limit applies after folding: of up to 50 fetched base bars, the last six resulting bars
  // replace or extend the cached ones.
  lay_over_and_announce(app, state, {symbol, timeframe, adjust}, fresh, kCnFreshBarsKept, "sina");
}

// Gives an error only when the quote request itself fails. A missing quote, an unchanged series
// and a failed re-read all return ok, so the loop keeps its normal interval for them.
util::Status run_tail_pass(shell::AppHandle& app, app::AppState& state, const std::string& symbol,
                           const std::string& timeframe, const std::string& adjust, const MonitorServices& services) {
  auto batch = services.fetch_snapshots(state, {symbol}, /*allow_fallback=*/false);
  if (!batch.ok()) return util::make_error(batch.error());
  // Searches by code because the batch may be empty or may lack this symbol; the match is exact
  // and case-sensitive.
  auto quote = std::find_if(batch->snapshots.begin(), batch->snapshots.end(),
                            [&](const models::Snapshot& s) { return s.thscode == symbol; });
  if (quote == batch->snapshots.end()) return util::ok_status();

  const std::int64_t now_ms = state.clock->now_ms();
  // Sent before the checks below, so windows get the new price even when the quote is not merged.
  // The same now_ms dates the event and the merge.
  emit_snapshots_updated(app, SnapshotsUpdate{{*quote}, now_ms});
  // Backward-adjusted series are not merged with the quote, and a quote whose code is absent from
  // live_codes is shown but kept out of the bars.
  if (adjust == "backward" || !batch->live_codes.contains(symbol)) return util::ok_status();

  // The null fallback means that a series no longer cached is not created again by this pass.
  auto update = merge_quote_into_cached(state, {symbol, timeframe, adjust}, nullptr, *quote, now_ms);
  if (!update) return util::ok_status();
  emit_live_bar_updated(app, *update);
  // A new bar means the previous one has just closed, which is the moment to replace its
  // quote-built values with the source's. Timeframes without a length in seconds skip the re-read.
  if (!update->is_new_bar || !providers::timeframe_to_seconds(timeframe)) return util::ok_status();

  switch (Market::from_thscode(symbol)) {
    case Market::Crypto:
      reconcile_crypto_intraday_tail(app, state, symbol, timeframe, adjust, services);
      break;
    case Market::Cn:
      reconcile_cn_intraday_tail(app, state, symbol, timeframe, adjust, services);
      break;
    default:
      break;
  }
  return util::ok_status();
}

// Blocks its thread until keep_running returns false; without that callback the loop has no exit.
// The shared pointer taken below keeps the state alive for as long as the loop runs.
void run_tail_reconciler(const shell::AppHandlePtr& app, const MonitorServices& services,
                         const TailLoopOptions& options) {
  std::shared_ptr<app::AppState> state = app->state();
  if (!state) return;
  services.sleeper->sleep_for(kStartDelay);
  std::uint32_t failure_count = 0;
  for (;;) {
    // Read again each cycle so that a chart switch takes effect on the next pass; an unset symbol
    // becomes empty, which the schedule treats as idle.
    const std::string symbol = state->active_symbol.get().value_or(std::string());
    const std::string timeframe = state->active_timeframe.get().value_or(std::string());
    const std::string adjust = state->active_adjust.get().value_or(std::string());

    std::chrono::seconds wait = kTailIdleWait;
    const TailCycle cycle = tail_cycle_for(util::trim(symbol), state->clock->now_ms());
    if (!cycle.pass) {
      // An idle cycle ends a run of failures, so the next session starts with the short wait.
      failure_count = 0;
    } else if (run_tail_pass(*app, *state, symbol, timeframe, adjust, services).ok()) {
      failure_count = 0;
      wait = cycle.interval;
    } else {
      // Stops at the maximum instead of wrapping to 0, which would make the back-off wait zero
      // seconds.
      if (failure_count < std::numeric_limits<std::uint32_t>::max()) ++failure_count;
      wait = tail_failure_wait(failure_count, cycle.interval);
    }
    // A true result, the wake-up on a changed chart context, clears the failures, since they
    // belonged to the previous chart.
    if (services.sleeper->sleep_or_wake(wait, state->chart_context_changed)) failure_count = 0;
    // Checked after the wait, so at least one cycle runs and a stop request takes effect once the
    // current wait ends.
    if (options.keep_running && !options.keep_running()) return;
  }
}

void run_tail_reconciler(const shell::AppHandlePtr& app) {
  run_tail_reconciler(app, default_monitor_services(), {});
}

}  // namespace monitor

// Candle routing: the entry, the order of the branches and the daily path.

#include <cstdio>

#include "providers/demo.hpp"
#include "providers/resample.hpp"
#include "providers/router/candle_branches.hpp"
#include "providers/router/daily_chain.hpp"
#include "providers/router/live_overlay.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_support.hpp"
#include "providers/router/state_access.hpp"
#include "runtime/thread_pool.hpp"

namespace providers::router {

using provider::Market;
using Bars = std::vector<models::Candle>;

namespace {

using detail::CandleContext;

// Gathers what the steps of the daily path share. get_candles() sets the market and the key, and
// daily_path() fills in the rest before walk_chain() reads it.
struct DailyInputs {
  explicit DailyInputs(Market m) : market(m) {}
  Market market;
  std::string fuyao_key;
  std::string policy;
  Bars stored;                            // S: empty after a forced refresh
  std::optional<models::Snapshot> quote;  // Q: stock markets, not "backward"
  std::int64_t now_ms = 0;
};

// Stored (or fetched) daily bars resampled to the request's timeframe, with the live overlay.
models::CandleResponse answer_from_daily(const CandleContext& ctx, const DailyInputs& in, const Bars& daily,
                                         std::string source, std::optional<std::string> note) {
  const CandleRequest& r = ctx.request;
  // Folding comes first, so the quote is applied to bars of the requested timeframe: for "1w" it
  // meets the last weekly bar, not the last daily one.
  LiveOverlay overlay =
      apply_live_snapshot(resample_candles(daily, r.timeframe), in.quote, r.timeframe, r.adjust, in.now_ms);
  return detail::respond(ctx, std::move(source), std::move(note), overlay.live_merged, std::move(overlay.candles));
}

// The job owns copies of the request's strings, because `r` is only a reference and may be gone
// when the pool runs the job. The fingerprint is taken from the bars as sent, after folding and
// overlay, so a later comparison must use bars prepared the same way.
void start_revalidation(const shell::AppHandlePtr& app, const CandleRequest& r, const models::CandleResponse& sent) {
  RevalidationRequest job{r.thscode, r.timeframe, r.adjust, r.note, SeriesFingerprint::of(sent.candles)};
  runtime::async_pool().post([app, job = std::move(job)] { revalidate_daily_candles(app, job); });
}

// Walks the chain; the answer of the first service with bars, or none when all failed.
std::optional<models::CandleResponse> walk_chain(const CandleContext& ctx, const DailyInputs& in) {
  const CandleRequest& r = ctx.request;
  health::ProviderHealth& health = detail::health_of(ctx.state);
  const std::string_view scope = in.market.health_scope();
  for (std::string_view id : daily_provider_chain(in.market, in.policy, !in.fuyao_key.empty())) {
    // Services marked unavailable for this market are passed over, unless the refresh is forced.
    if (!r.force_refresh && !health.is_available_scoped(id, scope)) continue;
    const detail::Attempt attempt(health);
    auto fetched =
        MarketDataRouter::fetch_daily_from_provider(ctx.state, id, r.thscode, r.adjust, in.fuyao_key, std::nullopt);
    if (!fetched.ok()) {
      const std::string display = fetched.error().display();
      if (fetched.error().counts_against_health()) health.record_failure_scoped(id, scope, display);
      detail::log_line(std::string(id) + " get_candles failover (" + r.thscode + "): ", display);
      continue;
    }
    // An empty answer moves on to the next service without touching the health record.
    if (fetched.value().empty()) continue;
    health.record_success_scoped(id, scope, attempt.elapsed_ms());
    Bars daily = std::move(fetched).value();
    // Stores the fetched bars and goes on with the unified series that comes back. If storage
    // fails or returns nothing, the fetched bars alone are used, so a storage error here does not
    // cost the user the answer.
    auto unified = detail::storage_of(ctx.state).merge_or_replace_unified_candles(r.thscode, r.adjust, daily, true);
    if (unified.ok() && !unified->empty()) daily = std::move(*unified);
    // Tested on the bars about to be served, so the notice is added only if they still disagree
    // with the quote after the fetch.
    std::optional<std::string> note = combine_ex_dividend_note(r.note, daily, in.quote, r.adjust, in.now_ms);
    return answer_from_daily(ctx, in, daily, std::string(id), std::move(note));
  }
  return std::nullopt;
}

util::Result<models::CandleResponse> daily_path(const CandleContext& ctx, const shell::AppHandlePtr& app,
                                                DailyInputs in) {
  const CandleRequest& r = ctx.request;
  // An error while reading the policy, or the store below, ends the request; a failing service
  // only moves the chain on.
  auto policy = detail::read_policy(ctx.state);
  if (!policy.ok()) return util::make_error(policy.error());
  in.policy = std::move(*policy);
  if (!r.force_refresh) {
    auto stored = detail::storage_of(ctx.state).get_unified_candles(r.thscode, r.adjust);
    if (!stored.ok()) return util::make_error(stored.error());
    in.stored = std::move(*stored);
  }
  // Other markets and "backward" series keep an empty quote, which turns off both the overlay and
  // the mismatch test.
  if (r.adjust != "backward" && in.market.is_stock()) {
    in.quote = MarketDataRouter::overlay_live_snapshot(ctx.state, r.thscode);
  }
  // One clock reading serves the freshness test, the mismatch test, the overlay and the demo bars,
  // so they agree on what day it is.
  in.now_ms = detail::now_ms(ctx.state);

  // After a forced refresh `stored` is still empty, so `suspect` and `fresh` are both false and
  // the chain is walked.
  const bool suspect = in.quote && detect_ex_dividend_mismatch(in.stored, *in.quote, r.adjust, in.now_ms);
  const bool fresh =
      !suspect && !in.stored.empty() && is_daily_cache_fresh(in.stored.back().date_ms, in.now_ms, r.adjust);
  if (fresh) return answer_from_daily(ctx, in, in.stored, "cache", r.note);
  // Stale or suspect bars are sent at once and refreshed in the background. Without an app handle
  // the chain is walked before answering instead.
  if (!r.force_refresh && !in.stored.empty() && app) {
    models::CandleResponse sent = answer_from_daily(ctx, in, in.stored, "cache", r.note);
    start_revalidation(app, r, sent);
    return sent;
  }

  if (auto answered = walk_chain(ctx, in)) return std::move(*answered);

  // A forced refresh skipped the store above; when it fails everywhere the stored real series is
  // still a better answer than demo bars.
  if (r.force_refresh) {
    auto stored = detail::storage_of(ctx.state).get_unified_candles(r.thscode, r.adjust);
    if (stored.ok()) in.stored = std::move(*stored);
  }
  if (!in.stored.empty()) return answer_from_daily(ctx, in, in.stored, "cache", std::string(kCacheFallbackNote));
  Bars demo = resample_candles(generate_demo_candles(r.thscode, in.now_ms), r.timeframe);
  return detail::respond(ctx, "demo", std::string(kDemoNote), false, std::move(demo));
}

}  // namespace

util::Result<models::CandleResponse> MarketDataRouter::get_candles(app::AppState& state,
                                                                   const shell::AppHandlePtr& app,
                                                                   const CandleRequest& request) {
  auto key = detail::read_fuyao_key(state);
  if (!key.ok()) return util::make_error(key.error());
  const CandleContext ctx{state, request, base_intraday_timeframe(request.timeframe)};
  using Branch = std::optional<models::CandleResponse> (*)(const CandleContext&);
  // The first branch that answers ends the request, so the order sets the preference: A-share
  // minute bars come from Yahoo only when cn_minute_branch() gives up.
  for (Branch branch : {detail::crypto_branch, detail::sina_global_branch, detail::cn_minute_branch,
                        detail::yahoo_intraday_branch}) {
    if (auto answered = branch(ctx)) return std::move(*answered);
  }
  DailyInputs inputs(Market::from_thscode(request.thscode));
  inputs.fuyao_key = std::move(*key);
  return daily_path(ctx, app, std::move(inputs));
}

// Keeps only the length and the last bar, so a comparison costs the same for a series of any
// length.
SeriesFingerprint SeriesFingerprint::of(const std::vector<models::Candle>& candles) {
  SeriesFingerprint print{candles.size(), std::nullopt};
  if (!candles.empty()) print.last = candles.back();
  return print;
}

bool SeriesFingerprint::differs_from(const std::vector<models::Candle>& candles) const {
  if (candles.size() != count) return true;
  // The counts are equal here, so this settles two empty series and guards the uses of `last`
  // below.
  if (candles.empty() || !last) return false;
  const models::Candle& now = candles.back();
  // Written as "not equal" so that a NaN on either side counts as a difference.
  return now.date_ms != last->date_ms || !(now.close == last->close) || !(now.high == last->high) ||
         !(now.low == last->low) || !(now.volume == last->volume);
}

}  // namespace providers::router

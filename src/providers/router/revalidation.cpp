// Background revalidation of a stale daily answer.

#include "providers/resample.hpp"
#include "providers/router/candles_updated.hpp"
#include "providers/router/daily_chain.hpp"
#include "providers/router/live_overlay.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_support.hpp"
#include "providers/router/state_access.hpp"

namespace providers::router {

using provider::Market;
using Bars = std::vector<models::Candle>;

namespace {

// Keeps the bars together with the chain id that produced them, because that id later serves both
// as the storage key of the merge and as the provider named in the response.
struct Fetched {
  std::string provider;
  Bars bars;
};

// The first service of the chain that answers bars; none when all are cooling, fail or are empty.
std::optional<Fetched> first_answer(app::AppState& state, const RevalidationRequest& r, Market market,
                                    const std::string& policy, const std::string& key) {
  health::ProviderHealth& health = detail::health_of(state);
  const std::string_view scope = market.health_scope();
  for (std::string_view id : daily_provider_chain(market, policy, !key.empty())) {
    // A cooling service is passed over without an entry in its health record, and the next id in
    // the chain is tried.
    if (!health.is_available_scoped(id, scope)) continue;
    const detail::Attempt attempt(health);
    auto fetched = MarketDataRouter::fetch_daily_from_provider(state, id, r.thscode, r.adjust, key, std::nullopt);
    if (!fetched.ok()) {
      if (fetched.error().counts_against_health()) health.record_failure_scoped(id, scope, fetched.error().display());
      continue;
    }
    // An empty answer leaves before the success is recorded, so it counts neither for nor against
    // the service.
    if (fetched.value().empty()) continue;
    health.record_success_scoped(id, scope, attempt.elapsed_ms());
    return Fetched{std::string(id), std::move(fetched).value()};
  }
  return std::nullopt;
}

}  // namespace

void revalidate_daily_candles(const shell::AppHandlePtr& app, const RevalidationRequest& r) {
  if (!app) return;
  // This shared pointer keeps the state alive until the function returns; `state` below is only a
  // reference into it.
  std::shared_ptr<app::AppState> owner = app->state();
  if (!owner) return;
  app::AppState& state = *owner;

  auto key = detail::read_fuyao_key(state);
  if (!key.ok()) return;
  const Market market = Market::from_thscode(r.thscode);
  auto policy = detail::read_policy(state);
  if (!policy.ok()) return;

  std::optional<models::Snapshot> quote;
  // Backward series and markets that are not stocks go without a quote, so their note stays as the
  // request gave it.
  if (r.adjust != "backward" && market.is_stock()) quote = MarketDataRouter::overlay_live_snapshot(state, r.thscode);

  std::optional<Fetched> fetched = first_answer(state, r, market, *policy, *key);
  if (!fetched) return;

  // Bars that disagree with the held series of this provider (a new adjustment basis) replace it
  // rather than being merged into it, so the answer never mixes two bases.
  Bars daily = std::move(fetched->bars);
  // The store's result takes over only when it succeeded and holds bars. Otherwise the answer is
  // built from the fetched bars alone, so a failing store does not end the refresh.
  auto stored = detail::storage_of(state).merge_or_replace_candles(r.thscode, r.adjust, fetched->provider, daily, true);
  if (stored.ok() && !stored->empty()) daily = std::move(*stored);

  const std::int64_t now_ms = detail::now_ms(state);
  // The check needs the daily bars, before resampling, because it measures the day gap and the
  // close from the last daily bar.
  std::optional<std::string> note = combine_ex_dividend_note(r.note, daily, quote, r.adjust, now_ms);
  LiveOverlay overlay = apply_live_snapshot(resample_candles(daily, r.timeframe), quote, r.timeframe, r.adjust, now_ms);
  state.cache_candles(r.thscode, r.timeframe, r.adjust, overlay.candles);

  // Compare before the response is built, since building it moves `overlay.candles` away. The
  // memory cache above is refreshed even when nothing changed.
  const bool changed = r.shown.differs_from(overlay.candles);
  models::CandleResponse response{r.thscode,           r.timeframe,     r.adjust,
                                  fetched->provider,   overlay.live_merged, std::move(note),
                                  std::move(overlay.candles)};
  if (changed) (void)emit_candles_updated(*app, response);
}

}  // namespace providers::router

#include "commands/candle_commands.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "commands/compute_frame.hpp"
#include "providers/crypto/listings.hpp"
#include "providers/provider.hpp"
#include "providers/router/live_overlay.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "providers/timeframe.hpp"

namespace commands {

namespace {

using providers::provider::Market;

bool is_intraday(std::string_view timeframe) { return providers::timeframe_to_seconds(timeframe).has_value(); }

// The answer from the memory cache, or none on a miss (nothing held, or a held empty list).
std::optional<models::CandleResponse> answer_from_cache(app::AppState& state, const CandleQuery& query,
                                                        bool intraday) {
  const models::CandleSeries held = state.get_cached_candles_mem(query.thscode, query.timeframe, query.adjust);
  if (!held || held->empty()) return std::nullopt;

  models::CandleResponse answer{query.thscode, query.timeframe, query.adjust, "cache", false, std::nullopt,
                                std::vector<models::Candle>(held->begin(), held->end())};

  bool live = false;
  if (!intraday && query.adjust != "backward" && Market::from_thscode(query.thscode).is_stock()) {
    if (auto quote = state.get_fresh_live_snapshot(query.thscode, kCacheOverlayMaxAge)) {
      auto overlay = providers::router::apply_live_snapshot(std::move(answer.candles), quote, query.timeframe,
                                                            query.adjust, state.clock->now_ms());
      answer.candles = std::move(overlay.candles);
      live = overlay.live_merged;
      if (live) state.cache_candles(query.thscode, query.timeframe, query.adjust, answer.candles);
    }
  }

  const bool capable = intraday && is_intraday_capable_request(query.thscode, query.timeframe);
  if (intraday && !capable) answer.note = std::string(kDailyOnlyNote);
  answer.live_merged = providers::crypto::is_crypto_symbol(query.thscode) ||
                       providers::sina_global::is_sina_global_symbol(query.thscode) || capable || live;
  return answer;
}

app::CandleOutcome fetch(app::AppState& state, const shell::AppHandlePtr& app,
                         const providers::router::CandleRequest& request, const CandleSeams& seams) {
  if (seams.fetch) return seams.fetch(state, app, request);
  return providers::router::MarketDataRouter::get_candles(state, app, request);
}

}  // namespace

bool is_intraday_capable_request(std::string_view thscode, std::string_view timeframe) {
  if (!is_intraday(timeframe)) return false;
  if (providers::crypto::is_crypto_symbol(thscode) || Market::from_thscode(thscode).is_stock()) return true;
  if (!providers::sina_global::is_forex_symbol(thscode)) return false;
  // Forex minute bars start at five minutes: "1m", "2m" and "3m" (base "1m") have none.
  return providers::base_intraday_timeframe(timeframe).timeframe != "1m";
}

util::Result<models::CandleResponse> get_candles(const shell::AppHandlePtr& app, app::AppState& state,
                                                 const CandleQuery& query, const CandleSeams& seams) {
  const bool intraday = is_intraday(query.timeframe);
  if (!query.force_refresh) {
    if (auto cached = answer_from_cache(state, query, intraday)) return std::move(*cached);
  }

  const providers::router::CandleRequest request{
      query.thscode, query.timeframe, query.adjust, query.force_refresh, intraday,
      intraday ? std::optional<std::string>(kDailyOnlyNote) : std::nullopt};
  const app::CandleKey key{query.thscode, query.timeframe, query.adjust};

  // The lease removes its own entry on every way out of this function, so a leader that fails
  // or throws never leaves its waiters hanging; it never removes a newer leader's entry.
  app::InflightLease lease = query.force_refresh ? state.inflight.lead(key) : state.inflight.join(key);
  if (seams.on_lease) seams.on_lease(lease.leads());

  if (!lease.leads()) {
    app::CandleOutcome outcome = lease.wait();
    if (outcome.ok() || outcome.error() != app::kInflightDroppedText) return outcome;
    // The leader ended without an outcome: fetch directly, without a table entry.
    return fetch(state, app, request, seams);
  }

  app::CandleOutcome outcome = fetch(state, app, request, seams);
  lease.publish(outcome);
  return outcome;
}

Reply get_candles(Call& call) {
  auto key = compute::read_series_key(call.args);
  if (!key) return error_of(key);
  auto force = call.args.optional_flag("forceRefresh");
  if (!force) return error_of(force);

  const CandleQuery query{std::move(key->thscode), std::move(key->timeframe), std::move(key->adjust),
                          force->value_or(false)};
  auto answer = get_candles(call.app, *call.state, query);
  if (!answer) return error_of(answer);
  // Sized for the bars up front: a long series would otherwise grow the text many times.
  models::JsonWriter writer(256 + answer->candles.size() * 160);
  models::write_json(writer, *answer);
  return std::move(writer).take();
}

}  // namespace commands

/*
 * Extends a candle series into the past: takes the bars already held, fetches a page older than
 * `before_ms`, merges the two and answers the whole series with the number of bars gained. The
 * command reads the arguments, and the load_more_candles overload picks a path by market and
 * timeframe. Intraday crypto is merged in memory, while daily crypto and the daily chain write the
 * page to storage and rebuild the answer from what is stored. Merged results go into the state's
 * candle cache; where there is nothing to page, the held series comes back unchanged.
 */
#include "commands/paging_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "app/app_state.hpp"
#include "commands/compute_frame.hpp"
#include "commands/settings_view.hpp"
#include "models/json_forms.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/provider.hpp"
#include "providers/resample.hpp"
#include "providers/router/daily_chain.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/timeframe.hpp"
#include "storage/storage.hpp"
#include "util/text.hpp"

namespace commands {

namespace {

using providers::provider::Market;
using Bars = std::vector<models::Candle>;

// Compared with differences of Candle::time, which is in seconds; paging bounds and merging use
// date_ms, in milliseconds.
constexpr std::int64_t kSecondsPerDay = 86'400;

// Daily bars (and demo bars, which are daily) lie a day or more apart everywhere; intraday bars
// of any length up to four hours have neighbours closer than that.
bool spaced_as_intraday(const Bars& bars) {
  // With fewer than two bars there is no gap to judge, and the series is accepted as intraday.
  if (bars.size() < 2) return true;
  for (std::size_t i = 1; i < bars.size(); ++i) {
    // One short gap settles it, since intraday bars also have long gaps overnight. Hourly bars
    // differ by 3600 and pass; daily bars 86400 apart do not, as the comparison is strict.
    if (bars[i].time - bars[i - 1].time < kSecondsPerDay) return true;
  }
  return false;
}

// The series paging starts from. An unresolvable series counts as empty.
Bars held_series(app::AppState& state, const std::string& thscode, const std::string& timeframe,
                 const std::string& adjust, bool intraday) {
  if (intraday) {
    // The compute lookup would stand daily or demo bars in for a missing intraday series;
    // merging a page into those would mix bar lengths, so only intraday bars held count.
    const models::CandleSeries held = state.get_cached_candles_mem(thscode, timeframe, adjust);
    if (!held || !spaced_as_intraday(*held)) return {};
    return *held;
  }
  auto resolved = state.resolve_candles_for_compute(thscode, timeframe, adjust);
  if (!resolved.ok() || !*resolved) return {};
  return **resolved;
}

LoadMoreCandlesResponse answer(Bars candles, std::size_t held_length, bool has_more) {
  // Both sizes are unsigned, so a shorter answer must be caught: 280 bars against 300 held counts
  // as 0 added instead of wrapping round. The count is taken before `candles` is moved below.
  const std::uint64_t added = candles.size() > held_length ? candles.size() - held_length : 0;
  return LoadMoreCandlesResponse{std::move(candles), added, has_more};
}

LoadMoreCandlesResponse unchanged(Bars held) {
  // Read before the move, because the order in which call arguments are evaluated is not fixed.
  const std::size_t length = held.size();
  return answer(std::move(held), length, false);
}

// Sorted by date_ms (stable), the first of equal stamps kept: page bars come first, so they win.
void sort_keep_first(Bars& bars) {
  if (bars.size() < 2) return;
  std::stable_sort(bars.begin(), bars.end(),
                   [](const models::Candle& a, const models::Candle& b) { return a.date_ms < b.date_ms; });
  // std::unique compares neighbours only, so it depends on the sort above.
  bars.erase(std::unique(bars.begin(), bars.end(),
                         [](const models::Candle& a, const models::Candle& b) { return a.date_ms == b.date_ms; }),
             bars.end());
}

// Mostly references to the caller's arguments, so it is valid only while that load_more_candles
// call runs.
struct PageRequest {
  app::AppState& state;
  const std::string& thscode;
  const std::string& timeframe;
  const std::string& adjust;
  std::int64_t before_ms;
};

LoadMoreCandlesResponse page_crypto(const PageRequest& r, Bars held, bool intraday) {
  // Gives the interval to request and, when the service's bars must be folded into longer ones,
  // the bucket width in seconds.
  const providers::IntradayBase base = providers::base_intraday_timeframe(r.timeframe);
  const std::string_view interval = intraday ? base.timeframe : std::string_view("1d");
  auto fetched = r.state.crypto->fetch_candles(r.thscode, interval, kCryptoPageSize, r.before_ms - 1, *r.state.health);
  // A failed fetch is not reported to the page; it reads as no older bars, with has_more false.
  if (!fetched.ok() || fetched->empty()) return unchanged(std::move(held));
  const std::size_t held_length = held.size();

  if (intraday) {
    Bars merged = base.bucket_seconds ? providers::resample_intraday_candles(*fetched, *base.bucket_seconds)
                                      : std::move(fetched).value();
    // Taken before the held bars are appended, because has_more judges the size of the page alone.
    const std::size_t page_length = merged.size();
    merged.insert(merged.end(), held.begin(), held.end());
    sort_keep_first(merged);
    r.state.cache_candles(r.thscode, r.timeframe, r.adjust, merged);
    LoadMoreCandlesResponse out = answer(std::move(merged), held_length, false);
    // Set afterwards because it needs added_count. A full page whose stamps are all held already
    // adds nothing and ends the paging, so the caller does not ask for the same page again.
    out.has_more = out.added_count > 0 && page_length >= kFullCryptoPage;
    return out;
  }

  storage::Storage& storage = *r.state.storage;
  (void)storage.upsert_candles(r.thscode, r.adjust, "crypto", *fetched);
  // Longer bars are folded anew from the stored daily ones, so a week that lies partly in the page
  // and partly in the held data comes out whole.
  auto stored = storage.get_cached_candles(r.thscode, r.adjust, "crypto");
  Bars answered = stored.ok() ? providers::resample_candles(*stored, r.timeframe) : Bars();
  r.state.cache_candles(r.thscode, r.timeframe, r.adjust, answered);
  LoadMoreCandlesResponse out = answer(std::move(answered), held_length, false);
  out.has_more = out.added_count > 0 && fetched->size() >= kFullCryptoPage;
  return out;
}

// The line is assembled first and written with one fwrite, so output from other threads does not
// land in the middle of it.
void write_failover_line(std::string_view provider, const std::string& thscode, const std::string& error) {
  std::string line(provider);
  line.append(" load_more_candles failover (").append(thscode).append("): ").append(error).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The first page of bars before `before_ms` that a service of the daily chain answers.
util::Result<std::optional<Bars>> walk_daily_chain(const PageRequest& r, Market market) {
  storage::Storage& storage = *r.state.storage;
  auto stored_key = storage.get_kv("fuyao_api_key");
  // Unreadable settings reject the call, unlike a failing service, which just passes the turn to
  // the next one.
  if (!stored_key.ok()) return util::make_error(stored_key.error());
  const std::string key = util::trimmed(stored_key->value_or(std::string()));
  auto stored_policy = storage.get_kv("data_source_policy");
  if (!stored_policy.ok()) return util::make_error(stored_policy.error());
  const std::string policy = stored_policy->value_or(default_data_source_policy());

  providers::health::ProviderHealth& health = *r.state.health;
  const std::string_view scope = market.health_scope();
  for (std::string_view id : providers::router::daily_provider_chain(market, policy, !key.empty())) {
    // Availability is tracked per service and market scope, so a service held back for one market
    // can still be tried for another.
    if (!health.is_available_scoped(id, scope)) continue;
    const auto started = health.clock().now_mono();
    auto fetched = providers::router::MarketDataRouter::fetch_daily_from_provider(r.state, id, r.thscode, r.adjust,
                                                                                key, r.before_ms - 1);
    if (!fetched.ok()) {
      const std::string display = fetched.error().display();
      // Errors that do not count against health are still logged, and the walk moves on either
      // way.
      if (fetched.error().counts_against_health()) health.record_failure_scoped(id, scope, display);
      write_failover_line(id, r.thscode, display);
      continue;
    }
    // The service answered, so this is a success even if no older bar is left after the filter
    // below and the walk goes on.
    health.record_success_scoped(id, scope, providers::health::elapsed_ms(health.clock().now_mono() - started));
    Bars older;
    std::copy_if(fetched.value().begin(), fetched.value().end(), std::back_inserter(older),
                 [&](const models::Candle& bar) { return bar.date_ms < r.before_ms; });
    if (!older.empty()) return std::optional<Bars>(std::move(older));
  }
  // An empty optional means the chain was walked without finding older bars; an error means the
  // settings could not be read.
  return std::optional<Bars>();
}

util::Result<LoadMoreCandlesResponse> page_daily_chain(const PageRequest& r, Bars held, Market market,
                                                       std::int64_t bound) {
  auto page = walk_daily_chain(r, market);
  if (!page.ok()) return util::make_error(page.error());
  if (!*page) return unchanged(std::move(held));

  auto merged = r.state.storage->merge_or_replace_unified_candles(r.thscode, r.adjust, **page, false);
  if (!merged.ok()) return util::make_error(merged.error());
  Bars answered = providers::resample_candles(*merged, r.timeframe);
  r.state.cache_candles(r.thscode, r.timeframe, r.adjust, answered);
  // More is promised only if the oldest stored daily bar lies after the bound and the answered
  // series grew. If new daily bars only fill out the oldest week, 100 weekly bars stay 100 and
  // paging stops.
  const bool has_more = !merged->empty() && merged->front().date_ms > bound && answered.size() > held.size();
  return answer(std::move(answered), held.size(), has_more);
}

}  // namespace

void write_json(models::JsonWriter& w, const LoadMoreCandlesResponse& response) {
  w.begin_object();
  w.key("candles");
  models::write_json(w, response.candles);
  w.key("added_count");
  w.uint64(response.added_count);
  w.member("has_more", response.has_more);
  w.end_object();
}

util::Result<LoadMoreCandlesResponse> load_more_candles(app::AppState& state, const std::string& thscode,
                                                        const std::string& timeframe, const std::string& adjust,
                                                        std::int64_t before_ms) {
  // A timeframe with a length in seconds is intraday; one without is built from daily bars.
  const bool intraday = providers::timeframe_to_seconds(timeframe).has_value();
  Bars held = held_series(state, thscode, timeframe, adjust, intraday);

  const Market market = Market::from_thscode(thscode);
  const std::int64_t bound = market == Market::Cn ? kEarliestCnPagingMs : 0;
  // Nothing is fetched at or before the bound: outside the Cn market it is 0, so a `before_ms` of
  // 0 or less returns the held series.
  if (before_ms <= bound) return unchanged(std::move(held));

  const PageRequest request{state, thscode, timeframe, adjust, before_ms};
  switch (market) {
    case Market::Forex:
    case Market::Metal: return unchanged(std::move(held));
    case Market::Crypto: return page_crypto(request, std::move(held), intraday);
    default:
      // The daily chain has no intraday bars to page with.
      if (intraday) return unchanged(std::move(held));
      return page_daily_chain(request, std::move(held), market, bound);
  }
}

Reply load_more_candles(Call& call) {
  auto key = compute::read_series_key(call.args);
  if (!key) return error_of(key);
  auto before_ms = call.args.int64("beforeMs");
  if (!before_ms) return error_of(before_ms);

  auto paged = load_more_candles(*call.state, key->thscode, key->timeframe, key->adjust, *before_ms);
  // Errors that arrive here come from storage on the daily path; failed fetches have already been
  // turned into an unchanged series.
  if (!paged) return error_of(paged);
  models::JsonWriter writer(64 + paged->candles.size() * 160);
  write_json(writer, *paged);
  return std::move(writer).take();
}

}  // namespace commands

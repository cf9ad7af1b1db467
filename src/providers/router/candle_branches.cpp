/*
 * Tries the special sources for a candle request, each branch first checking by symbol or
 * timeframe whether it applies. An answer goes through respond(), which also fills the memory
 * cache, while none sends the caller on to the next source. Daily bars for crypto, forex and
 * metals are also written to storage under a provider name, from which stored_fallback() reads
 * when a fetch brings nothing. The two stock branches serve intraday bars only, write nothing to
 * storage and keep the health records themselves; the other two hand the health object to their
 * client.
 */
#include "providers/router/candle_branches.hpp"

#include "providers/provider.hpp"
#include "providers/resample.hpp"
#include "providers/router/router_support.hpp"
#include "providers/router/state_access.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "util/text.hpp"

namespace providers::router::detail {

using provider::Market;
using provider::ProviderError;
namespace {

// Daily bars stored under `provider` for the request, resampled, or none when nothing is stored.
std::optional<models::CandleResponse> stored_fallback(const CandleContext& ctx, const std::string& provider,
                                                      std::string_view note) {
  const CandleRequest& r = ctx.request;
  // The series is stored as daily bars and folded on reading, so one copy serves "1d" as well as
  // "1w" or "12M". A read error counts as nothing stored.
  auto stored = storage_of(ctx.state).get_cached_candles(r.thscode, r.adjust, provider);
  if (!stored.ok() || stored->empty()) return std::nullopt;
  return respond(ctx, "cache", std::string(note), false, resample_candles(*stored, r.timeframe));
}

}  // namespace

models::CandleResponse respond(const CandleContext& ctx, std::string source, std::optional<std::string> note,
                               bool live_merged, std::vector<models::Candle> candles) {
  const CandleRequest& r = ctx.request;
  // Must come before the return statement, which moves `candles` away.
  ctx.state.cache_candles(r.thscode, r.timeframe, r.adjust, candles);
  return models::CandleResponse{r.thscode, r.timeframe,    r.adjust,          std::move(source),
                                live_merged, std::move(note), std::move(candles)};
}

std::optional<models::CandleResponse> crypto_branch(const CandleContext& ctx) {
  const CandleRequest& r = ctx.request;
  if (!util::ends_with(util::ascii_upper(util::trim(r.thscode)), ".CRYPTO")) return std::nullopt;
  // Longer timeframes are folded from daily bars, so a request that is not intraday asks for "1d".
  const std::string_view timeframe = r.intraday ? ctx.base.timeframe : std::string_view("1d");
  auto fetched = ctx.state.crypto->fetch_candles(r.thscode, timeframe, 1000, std::nullopt, health_of(ctx.state));
  if (fetched.ok() && !fetched->empty()) {
    if (r.intraday) return respond(ctx, "binance", std::nullopt, true, to_requested_intraday(std::move(*fetched), ctx.base));
    (void)storage_of(ctx.state).upsert_candles(r.thscode, r.adjust, "crypto", *fetched);
    return respond(ctx, "binance", std::nullopt, true, resample_candles(*fetched, r.timeframe));
  }
  // The stored bars are daily, so they cannot answer an intraday request.
  if (r.intraday) return std::nullopt;
  return stored_fallback(ctx, "crypto", kCryptoCacheNote);
}

std::optional<models::CandleResponse> sina_global_branch(const CandleContext& ctx) {
  const CandleRequest& r = ctx.request;
  if (!sina_global::is_sina_global_symbol(r.thscode)) return std::nullopt;
  health::ProviderHealth& health = health_of(ctx.state);
  const bool forex = sina_global::is_forex_symbol(r.thscode);
  // Metals, and forex when the minute fetch fails or comes back empty, go on to the daily bars
  // below.
  if (r.intraday && forex && is_served_minute_base(ctx.base.timeframe)) {
    auto minutes = ctx.state.sina_global->fetch_minute_candles(r.thscode, ctx.base.timeframe, 600, health);
    if (minutes.ok() && !minutes->empty()) {
      return respond(ctx, "sina_global", std::nullopt, true, to_requested_intraday(std::move(*minutes), ctx.base));
    }
  }
  auto daily = ctx.state.sina_global->fetch_daily_candles(r.thscode, health);
  if (daily.ok() && !daily->empty()) {
    (void)storage_of(ctx.state).upsert_candles(r.thscode, r.adjust, "sina_global", *daily);
    std::optional<std::string> note;
    // An intraday request that gets this far is answered with daily bars, and the note says so.
    if (r.intraday) note = std::string(forex ? kForexDailyOnlyNote : kMetalDailyOnlyNote);
    return respond(ctx, "sina_global", std::move(note), true, resample_candles(*daily, r.timeframe));
  }
  return stored_fallback(ctx, "sina_global", kSinaCacheNote);
}

std::optional<models::CandleResponse> cn_minute_branch(const CandleContext& ctx) {
  const CandleRequest& r = ctx.request;
  health::ProviderHealth& health = health_of(ctx.state);
  if (!r.intraday || !tickflow::is_cn_symbol(r.thscode) || !is_served_minute_base(ctx.base.timeframe)) {
    return std::nullopt;
  }
  // A forced refresh asks the service even while its health record marks it unavailable.
  if (!r.force_refresh && !health.is_available("sina_cn_minute")) return std::nullopt;
  // Created before the fetch so that elapsed_ms() covers the request.
  const Attempt attempt(health);
  auto fetched = ctx.state.tencent->fetch_cn_minute_candles(r.thscode, ctx.base.timeframe, 900);
  if (!fetched.ok()) {
    health.record_failure("sina_cn_minute", fetched.error());
    return std::nullopt;
  }
  // An empty answer records neither a success nor a failure.
  if (fetched->empty()) return std::nullopt;
  health.record_success("sina_cn_minute", attempt.elapsed_ms());
  return respond(ctx, "sina", std::nullopt, true, to_requested_intraday(std::move(*fetched), ctx.base));
}

std::optional<models::CandleResponse> yahoo_intraday_branch(const CandleContext& ctx) {
  const CandleRequest& r = ctx.request;
  health::ProviderHealth& health = health_of(ctx.state);
  const Market market = Market::from_thscode(r.thscode);
  if (!market.is_stock() || !r.intraday) return std::nullopt;
  // Health is kept per market here, so failures on "hk" symbols are recorded apart from those on
  // "us" symbols.
  const std::string_view scope = market.health_scope();
  if (!r.force_refresh && !health.is_available_scoped("yahoo", scope)) return std::nullopt;
  const Attempt attempt(health);
  auto fetched = ctx.state.yahoo->fetch_intraday_candles(r.thscode, ctx.base.timeframe);
  if (!fetched.ok()) {
    // A text such as "404 not found" is logged but leaves the health record alone, whereas a
    // timeout is also recorded as a failure.
    if (ProviderError::from_message(fetched.error()).counts_against_health()) {
      health.record_failure_scoped("yahoo", scope, fetched.error());
    }
    log_line("yahoo intraday failover (" + r.thscode + " " + r.timeframe + "): ", fetched.error());
    return std::nullopt;
  }
  if (fetched->empty()) return std::nullopt;
  health.record_success_scoped("yahoo", scope, attempt.elapsed_ms());
  return respond(ctx, "yahoo", std::nullopt, true, to_requested_intraday(std::move(*fetched), ctx.base));
}

}  // namespace providers::router::detail

// Daily bars from one named service of the daily chain.

#include "providers/router/market_data_router.hpp"
#include "providers/router/state_access.hpp"
#include "providers/tickflow/tickflow_client.hpp"

namespace providers::router {

using provider::ProviderError;
using provider::ProviderResult;
using Bars = std::vector<models::Candle>;

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// 1 December 1990, 00:00 UTC: the earliest start of a bounded Fuyao range.
constexpr std::int64_t kFuyaoEarliestMs = 660'009'600'000;

}  // namespace

// Turns a service id from the chain into one client call and passes the client's failure text
// through map_provider_error(), so callers see a single typed error. An absent `end_ms` is handed
// on as it is, except for "fuyao", which has separate calls for open and bounded requests.
ProviderResult<Bars> MarketDataRouter::fetch_daily_from_provider(app::AppState& state, std::string_view provider,
                                                                 const std::string& thscode, const std::string& adjust,
                                                                 const std::string& fuyao_key,
                                                                 std::optional<std::int64_t> end_ms) {
  using provider::map_provider_error;
  if (provider == "tickflow") return map_provider_error(state.tickflow->fetch_klines(thscode, adjust, 2500, end_ms));
  if (provider == "tencent") return map_provider_error(state.tencent->fetch_daily_candles(thscode, adjust, end_ms, 1000));
  if (provider == "yahoo") return map_provider_error(state.yahoo->fetch_daily_candles(thscode, adjust, end_ms, 10));
  if (provider == "fuyao") {
    // Refused before any request is made. Unsupported does not count against health, so the chain
    // just moves on.
    if (fuyao_key.empty() || !tickflow::is_cn_symbol(thscode)) {
      return ProviderError(ProviderError::Kind::Unsupported, "fuyao requires API key and CN symbol");
    }
    if (!end_ms) return map_provider_error(state.fuyao->fetch_daily_candles(fuyao_key, thscode, adjust, 9));
    const std::int64_t range_end = *end_ms - kDayMs;
    // The range spans 3285 days unless the lower limit cuts it. For an end on day 10000 since the
    // epoch, 10000 - 3285 = 6715 lies before day 7639, the limit, so the range starts on day 7639.
    const std::int64_t range_start = std::max(range_end - 9 * 365 * kDayMs, kFuyaoEarliestMs);
    return map_provider_error(
        state.fuyao->fetch_daily_candles_range(fuyao_key, thscode, adjust, range_start, range_end));
  }
  return ProviderError(ProviderError::Kind::Unsupported, "unknown daily provider: " + std::string(provider));
}

}  // namespace providers::router

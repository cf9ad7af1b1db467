// The candle lookup of the compute commands: memory, then stored daily bars, then demo bars.
#include "app/app_state.hpp"
#include "providers/demo.hpp"
#include "providers/provider.hpp"
#include "providers/resample.hpp"
#include "providers/timeframe.hpp"
#include "util/text.hpp"

namespace app {
namespace {

// The stored daily series that stands for the code: crypto pairs and Sina global instruments
// keep theirs under their provider key, everything else in the unified series.
util::Result<std::vector<models::Candle>> stored_daily_series(storage::Storage& storage, const std::string& thscode,
                                                              const std::string& adjust) {
  using providers::provider::Market;
  switch (Market::from_thscode(thscode)) {
    case Market::Crypto: return storage.get_cached_candles(thscode, adjust, "crypto");
    case Market::Forex:
    case Market::Metal: return storage.get_cached_candles(thscode, adjust, "sina_global");
    default: return storage.get_unified_candles(thscode, adjust);
  }
}

}  // namespace

util::Result<models::CandleSeries> AppState::resolve_candles_for_compute(const std::string& thscode,
                                                                         const std::string& timeframe,
                                                                         const std::string& adjust) {
  if (auto held = get_cached_candles_mem(thscode, timeframe, adjust)) return held;

  // Daily bars answer an intraday request but are never cached as that timeframe's bars, or the
  // router would later serve them as intraday data.
  const bool cacheable = !providers::timeframe_to_seconds(timeframe).has_value();
  auto finish = [&](std::vector<models::Candle> bars) -> models::CandleSeries {
    if (cacheable) return cache_candles(thscode, timeframe, adjust, std::move(bars));
    return std::make_shared<const std::vector<models::Candle>>(std::move(bars));
  };

  auto stored = stored_daily_series(*storage, thscode, adjust);
  if (!stored.ok()) return util::make_error(stored.error());
  if (!stored->empty()) return finish(providers::resample_candles(*stored, timeframe));

  auto key = storage->get_kv("fuyao_api_key");
  if (!key.ok()) return util::make_error(key.error());
  if (key->has_value() && !util::is_blank(**key)) {
    return models::CandleSeries(std::make_shared<const std::vector<models::Candle>>());
  }
  auto demo = providers::generate_demo_candles(thscode, clock->now_ms());
  return finish(providers::resample_candles(demo, timeframe));
}

}  // namespace app

/*
 * Reads the router's two settings from the key-value store, turning an absent key into a default
 * and a failed read into an error, and supplies the shared logging, intraday resampling and minute
 * timeframe test.
 */
#include "providers/router/router_support.hpp"

#include <cstdio>

#include "net/remote_text.hpp"
#include "providers/resample.hpp"
#include "providers/router/state_access.hpp"
#include "util/text.hpp"

namespace providers::router::detail {

util::Result<std::string> read_fuyao_key(app::AppState& state) {
  auto value = storage_of(state).get_kv("fuyao_api_key");
  if (!value.ok()) return util::make_error(value.error());
  // A stored key of blanks only trims to empty, which callers treat as no key.
  return value->has_value() ? util::trimmed(**value) : std::string();
}

util::Result<std::string> read_policy(app::AppState& state) {
  auto value = storage_of(state).get_kv("data_source_policy");
  if (!value.ok()) return util::make_error(value.error());
  // Unlike the key, the policy is returned untrimmed.
  return value->has_value() ? std::move(**value) : std::string("auto");
}

void log_line(std::string_view prefix, std::string_view detail) {
  std::string line(prefix);
  line += net::clip_remote_text(detail);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::vector<models::Candle> to_requested_intraday(std::vector<models::Candle> bars, const IntradayBase& base) {
  // Without a bucket length the base bars already are the answer and pass through unchanged.
  if (!base.bucket_seconds) return bars;
  return resample_intraday_candles(bars, *base.bucket_seconds);
}

bool is_served_minute_base(std::string_view base) {
  return base == "5m" || base == "15m" || base == "30m" || base == "60m";
}

}  // namespace providers::router::detail

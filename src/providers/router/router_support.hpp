#pragma once
// Small pieces shared by the router's operations. Internal to the router.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/timeframe.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace providers::router::detail {

// The setting "fuyao_api_key", trimmed; empty when absent.
util::Result<std::string> read_fuyao_key(app::AppState& state);
// The setting "data_source_policy"; "auto" when absent.
util::Result<std::string> read_policy(app::AppState& state);

// Times one service attempt on the health clock's monotonic time.
class Attempt {
 public:
  explicit Attempt(const health::ProviderHealth& health) : health_(health), start_(health.clock().now_mono()) {}
  std::uint64_t elapsed_ms() const { return health::elapsed_ms(health_.clock().now_mono() - start_); }

 private:
  const health::ProviderHealth& health_;
  std::chrono::steady_clock::time_point start_;
};

// Writes `prefix` followed by the remote text `detail` (control characters removed, cut to about
// 200 characters) and a line end to standard error, in one write.
void log_line(std::string_view prefix, std::string_view detail);

// Base bars made into the requested intraday timeframe.
std::vector<models::Candle> to_requested_intraday(std::vector<models::Candle> bars, const IntradayBase& base);

// True for the minute timeframes the A-share and forex minute sources serve.
bool is_served_minute_base(std::string_view base);

}  // namespace providers::router::detail

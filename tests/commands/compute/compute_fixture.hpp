#pragma once
// The compute commands called by name over a real state: a held series, a store whose candle
// table can be dropped (so that any candle lookup fails with its storage text), and sample bars.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "models/candle.hpp"
#include "models/json_forms.hpp"

namespace commands::testing {

inline constexpr const char* kHeldKey = R"("thscode":"600519.SH","timeframe":"1d","adjust":"forward")";
inline constexpr const char* kLookupFailure = "no such table: candles_cache";

// `count` daily bars with distinct prices (open, high, low and close all differ).
inline std::vector<models::Candle> sample_bars(std::size_t count, double base = 100) {
  std::vector<models::Candle> bars;
  for (std::size_t i = 0; i < count; ++i) {
    const auto t = static_cast<std::int64_t>(1704124800 + i * 86400);
    const double open = base + static_cast<double>(i % 7) - static_cast<double>(i % 3) * 0.5;
    const double close = open + (i % 2 == 0 ? 1.25 : -0.75);
    bars.push_back({t, t * 1000, open, std::max(open, close) + 0.5, std::min(open, close) - 0.25,
                    close, 1000.0 + static_cast<double>(i) * 10, 5000.0 + static_cast<double>(i)});
  }
  return bars;
}

inline std::string candles_json(const std::vector<models::Candle>& bars) {
  return models::to_json(bars);
}

class ComputeCommandTest : public CommandTest {
 protected:
  // Holds `bars` in the memory cache under the key of kHeldKey.
  void hold(const std::vector<models::Candle>& bars) {
    state_->cache_candles("600519.SH", "1d", "forward", bars);
  }

  // Every candle lookup that misses memory now fails with kLookupFailure.
  void break_candle_lookup() {
    ASSERT_TRUE(storage_->connection().with([](storage::sqlite::Connection& db) {
      return db.exec("DROP TABLE candles_cache");
    }).ok());
  }

  // Lookups that miss memory find no rows and, with a data key saved, answer an empty series.
  void make_lookup_empty() { ASSERT_TRUE(storage_->set_kv("fuyao_api_key", "sk-test").ok()); }

  // `{"thscode":..,"timeframe":..,"adjust":.., <rest>}`
  static std::string args(const std::string& rest) {
    return std::string("{") + kHeldKey + (rest.empty() ? "" : ",") + rest + "}";
  }
};

}  // namespace commands::testing

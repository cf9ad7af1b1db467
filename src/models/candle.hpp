#pragma once
// The bar record shared by every subsystem.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace models {

// One bar. `time` is Unix seconds, `date_ms` the same instant in milliseconds.
struct Candle {
  std::int64_t time = 0;
  std::int64_t date_ms = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
  double turnover = 0;

  bool operator==(const Candle&) const = default;
};

// A series held by several owners at once is shared read-only.
using CandleSeries = std::shared_ptr<const std::vector<Candle>>;

// The answer to a candle request and the payload of "candles-updated".
struct CandleResponse {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
  std::string source;  // a provider id, "cache" or "demo"
  bool live_merged = false;
  std::optional<std::string> note;
  std::vector<Candle> candles;  // oldest first
};

}  // namespace models

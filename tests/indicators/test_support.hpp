#pragma once
// Small builders shared by the indicator test files.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "indicators/engine.hpp"

namespace indicators::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const std::string kUp = "#f23645";
inline const std::string kDown = "#089981";

struct Ohlcv {
  double open, high, low, close, volume;
};

// Daily candles from open/high/low/close/volume rows, times 1000, 1001, ...
inline std::vector<models::Candle> candles_from(const std::vector<Ohlcv>& rows) {
  std::vector<models::Candle> candles;
  std::int64_t t = 1000;
  for (const Ohlcv& r : rows) candles.push_back({t, t * 1000, r.open, r.high, r.low, r.close, r.volume, 0});
  for (auto& c : candles) c.time = t++;
  return candles;
}

// Candles whose open, high, low and close all equal the given closes, volume 100.
inline std::vector<models::Candle> flat_candles(const std::vector<double>& closes) {
  std::vector<Ohlcv> rows;
  for (double c : closes) rows.push_back({c, c, c, c, 100});
  return candles_from(rows);
}

// Closes 10, 11, 12, ... with highs one above and lows one below.
inline std::vector<models::Candle> rising_candles(std::size_t count) {
  std::vector<Ohlcv> rows;
  for (std::size_t i = 0; i < count; ++i) {
    const double c = 10.0 + static_cast<double>(i);
    rows.push_back({c - 0.5, c + 1, c - 1, c, 1000});
  }
  return candles_from(rows);
}

inline std::vector<IndicatorSeries> run(const std::string& kind, const Params& params,
                                        const std::vector<models::Candle>& candles) {
  const std::vector<IndicatorRequest> requests{{"id", kind, "sub", params}};
  auto results = compute_indicators(candles, requests, kUp, kDown);
  return results.empty() ? std::vector<IndicatorSeries>{} : std::move(results[0].series);
}

}  // namespace indicators::testing

/*
 * Keeps running sums of weight, price and squared price from the anchor on, so each candle's point
 * needs no second pass over earlier ones.
 */
#include "drawing_analytics/anchored_vwap.hpp"

#include <algorithm>
#include <cmath>

namespace drawing_analytics {

std::vector<AnchoredVwapPoint> anchored_vwap(std::span<const models::Candle> candles,
                                             std::int64_t anchor) {
  // The binary search depends on ascending times.
  const auto start = std::lower_bound(candles.begin(), candles.end(), anchor,
                                      [](const models::Candle& c, std::int64_t t) { return c.time < t; });
  std::vector<AnchoredVwapPoint> points;
  points.reserve(static_cast<std::size_t>(candles.end() - start));
  double weight_sum = 0;
  double price_sum = 0;
  double square_sum = 0;
  for (auto it = start; it != candles.end(); ++it) {
    // The fallback weight keeps the weight sum above 0 for the division below.
    const double weight = it->volume > 0 ? it->volume : 1.0;
    const double typical = (it->high + it->low + it->close) / 3.0;
    weight_sum += weight;
    price_sum += weight * typical;
    square_sum += weight * typical * typical;
    const double vwap = price_sum / weight_sum;
    // Mean of squares minus squared mean: typical prices 10 and 12 at weight 1 give 122 - 121 = 1,
    // so the band is 10 to 12.
    const double variance = square_sum / weight_sum - vwap * vwap;
    // Rounding can make the variance slightly negative; a NaN one gives no band width either.
    const double sigma = std::sqrt(variance > 0 ? variance : 0.0);
    points.push_back({it->time, vwap, vwap + sigma, vwap - sigma});
  }
  return points;
}

}  // namespace drawing_analytics

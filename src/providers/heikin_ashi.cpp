/*
 * Averages each bar into a smoothed one in a single forward pass. Each output after the first
 * opens from the output before it, so bars cannot be computed out of order.
 */
#include "providers/heikin_ashi.hpp"

#include <cmath>

namespace providers {
namespace {

// The larger of two values; a NaN operand yields the other one.
double nan_max(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (a > b ? a : b); }
double nan_min(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (a < b ? a : b); }

}  // namespace

std::vector<models::Candle> to_heikin_ashi(std::span<const models::Candle> candles) {
  std::vector<models::Candle> out;
  out.reserve(candles.size());
  for (const models::Candle& bar : candles) {
    models::Candle ha = bar;
    ha.close = (bar.open + bar.high + bar.low + bar.close) / 4;
    ha.open = out.empty() ? (bar.open + bar.close) / 2 : (out.back().open + out.back().close) / 2;
    // Needs ha.open and ha.close set first. Bars (O10 H12 L9 C11) and (O11 H13 L10 C12) give a
    // second output of open 10.5, high 13, low 10, close 11.5.
    ha.high = nan_max(nan_max(bar.high, ha.open), ha.close);
    ha.low = nan_min(nan_min(bar.low, ha.open), ha.close);
    out.push_back(ha);
  }
  return out;
}

}  // namespace providers

// Levels found in the recent price structure: pivots, auto Fibonacci, auto trend lines, zigzag.
// These keep the raw values (no rounding).

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

struct Range {
  std::size_t first = 0;  // index of the range's first candle
  double high = -std::numeric_limits<double>::infinity();
  double low = std::numeric_limits<double>::infinity();
};

// The last min(lookback, N) candles with their highest high and lowest low (missing ignored).
Range last_range(const Bars& bars, std::size_t lookback) {
  Range range;
  const std::size_t n = std::min(lookback, bars.size());
  range.first = bars.size() - n;
  for (std::size_t i = range.first; i < bars.size(); ++i) {
    range.high = std::fmax(range.high, bars.high[i]);
    range.low = std::fmin(range.low, bars.low[i]);
  }
  return range;
}

// Lines: one value each for R2, R1, P, S1, S2, then the range's first index.
KindValues pivot_values(const Bars& bars, const Params& params) {
  const std::size_t lookback = int_param(params, "lookback", std::min<std::size_t>(bars.size(), 20));
  const Range r = last_range(bars, lookback);
  const double c = bars.close.back();
  const double p = (r.high + r.low + c) / 3.0;
  const double r1 = 2.0 * p - r.low, s1 = 2.0 * p - r.high;
  const double r2 = p + (r.high - r.low), s2 = p - (r.high - r.low);
  return {{{r2, r1, p, s1, s2, static_cast<double>(r.first)}}};
}

std::vector<IndicatorSeries> pivot_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  const Series& levels = v.lines[0];
  const auto first = static_cast<std::size_t>(levels[5]);
  const LineStyle styles[] = {{"R2", "#ef4444", 1}, {"R1", "#f97316", 1}, {"P", "#f59e0b", 2},
                              {"S1", "#22c55e", 1}, {"S2", "#06b6d4", 1}};
  std::vector<IndicatorSeries> series;
  for (std::size_t s = 0; s < 5; ++s) {
    std::vector<IndicatorPoint> points;
    points.reserve(bars.size() - first);
    for (std::size_t i = first; i < bars.size(); ++i) points.push_back({bars.candles[i].time, levels[s], std::nullopt});
    series.push_back(build_line_series(styles[s].label, styles[s].color, styles[s].width, std::move(points)));
  }
  return series;
}

struct FibLevel {
  double ratio;
  std::string_view label;
  std::string_view color;
};

constexpr FibLevel kFibLevels[] = {
    {0, "Fib 0", "#787b86"},         {0.236, "Fib 0.236", "#ef4444"}, {0.382, "Fib 0.382", "#f59e0b"},
    {0.5, "Fib 0.5", "#22c55e"},     {0.618, "Fib 0.618", "#2962ff"}, {0.786, "Fib 0.786", "#a855f7"},
    {1, "Fib 1", "#787b86"},
};

// Lines: the seven level values, then the range's first index.
KindValues auto_fib_values(const Bars& bars, const Params& params) {
  const std::size_t lookback = int_param(params, "lookback", std::min<std::size_t>(bars.size(), 120));
  const Range r = last_range(bars, lookback);
  Series levels;
  for (const FibLevel& level : kFibLevels) levels.push_back(r.high - level.ratio * (r.high - r.low));
  levels.push_back(static_cast<double>(r.first));
  return lines_of(std::move(levels));
}

std::vector<IndicatorSeries> auto_fib_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  const Series& levels = v.lines[0];
  const auto first = static_cast<std::size_t>(levels[std::size(kFibLevels)]);
  std::vector<IndicatorSeries> series;
  for (std::size_t s = 0; s < std::size(kFibLevels); ++s) {
    std::vector<IndicatorPoint> points;
    // A one-candle range would put both ends at one time: the series then keeps a single point.
    push_unique_time(points, {bars.candles[first].time, levels[s], std::nullopt});
    push_unique_time(points, {bars.candles.back().time, levels[s], std::nullopt});
    series.push_back(build_line_series(std::string(kFibLevels[s].label), std::string(kFibLevels[s].color), 1,
                                       std::move(points)));
  }
  return series;
}

// Lines: the candle indices a, b (highs) and d, e (lows); none when the range is under 6 candles.
KindValues auto_trend_values(const Bars& bars, const Params& params) {
  const std::size_t m = std::min(int_param(params, "lookback", 80), bars.size());
  if (m < 6) return {};
  const std::size_t start = bars.size() - m;
  const std::size_t half = m / 2;
  const Candles first = bars.candles.subspan(start, half);
  const Candles second = bars.candles.subspan(start + half);
  const auto a = static_cast<double>(start + highest_high_index(first));
  const auto b = static_cast<double>(start + half + highest_high_index(second));
  const auto d = static_cast<double>(start + lowest_low_index(first));
  const auto e = static_cast<double>(start + half + lowest_low_index(second));
  return {{{a, b, d, e}}};
}

std::vector<IndicatorSeries> auto_trend_build(const Bars& bars, const Params&, const Colours& colours,
                                              const KindValues& v) {
  if (v.lines.empty()) return {};
  const Series& idx = v.lines[0];
  auto at = [&](double index, bool high) {
    const models::Candle& c = bars.candles[static_cast<std::size_t>(index)];
    return IndicatorPoint{c.time, high ? c.high : c.low, std::nullopt};
  };
  std::vector<IndicatorSeries> series;
  series.push_back(build_line_series("阻力趋势", std::string(colours.down), 2, {at(idx[0], true), at(idx[1], true)}));
  series.push_back(build_line_series("支撑趋势", std::string(colours.up), 2, {at(idx[2], false), at(idx[3], false)}));
  return series;
}

// Lines: the indices of the polyline's points, then their values.
KindValues zigzag_values(const Bars& bars, const Params& params) {
  const double dev = float_param(params, "deviation", 3.0) / 100.0;
  Series indices{0.0}, values{bars.close[0]};
  double x = bars.close[0];
  std::size_t k = 0;
  bool falling = false;  // undecided behaves as rising
  for (std::size_t i = 1; i < bars.size(); ++i) {
    const double h = bars.high[i], l = bars.low[i];
    if (!falling) {
      if (h > x) {
        x = h;
        k = i;
      } else if ((x - l) / x >= dev) {
        indices.push_back(static_cast<double>(k));
        values.push_back(x);
        falling = true;
        x = l;
        k = i;
      }
    } else {
      if (l < x) {
        x = l;
        k = i;
      } else if ((h - x) / x >= dev) {
        indices.push_back(static_cast<double>(k));
        values.push_back(x);
        falling = false;
        x = h;
        k = i;
      }
    }
  }
  indices.push_back(static_cast<double>(k));
  values.push_back(x);
  return lines_of(std::move(indices), std::move(values));
}

std::vector<IndicatorSeries> zigzag_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  std::vector<IndicatorPoint> points;
  points.reserve(v.lines[0].size());
  for (std::size_t j = 0; j < v.lines[0].size(); ++j) {
    // A swing confirmed on the candle of the previous point repeats its time; the later one wins.
    push_unique_time(points, {bars.candles[static_cast<std::size_t>(v.lines[0][j])].time, v.lines[1][j], std::nullopt});
  }
  std::vector<IndicatorSeries> series;
  series.push_back(build_line_series("ZigZag", "#f59e0b", 2, std::move(points)));
  return series;
}

const KindEntry kKinds[] = {
    {"PIVOT", pivot_values, pivot_build},
    {"AUTO_FIB", auto_fib_values, auto_fib_build},
    {"AUTO_TREND", auto_trend_values, auto_trend_build},
    {"ZIGZAG", zigzag_values, zigzag_build},
};

}  // namespace

std::span<const KindEntry> price_structure_kinds() { return kKinds; }

}  // namespace indicators

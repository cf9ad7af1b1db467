/*
 * Turns value vectors into the points and series that are drawn. Values that are not finite are
 * dropped and the rest are rounded to four decimals, each keeping its own candle's time. The
 * series builders then move the points in with label, colour and style.
 */
#include "indicators/points.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace indicators {

namespace {

// std::round without the library call: truncation through a 64-bit integer is exact below 2^52,
// and larger doubles are whole numbers already.
double round_half_away_fast(double x) {
  const double a = std::fabs(x);
  // Written negated so that NaN and infinity also return here, before the integer cast that cannot
  // hold them.
  if (!(a < 4503599627370496.0)) return x;
  const double t = static_cast<double>(static_cast<std::int64_t>(a));
  // Comparing the fraction avoids adding 0.5 first, which would lift the largest double below 0.5
  // to 1.
  return std::copysign(a - t >= 0.5 ? t + 1.0 : t, x);
}

}  // namespace

// 1.23456 becomes 12345.6, then 12346, then 1.2346.
double round4(double value) { return round_half_away_fast(value * 10000.0) / 10000.0; }

std::vector<IndicatorPoint> to_indicator_points(Candles candles, Values values) {
  const std::size_t m = std::min(candles.size(), values.size());
  std::vector<IndicatorPoint> points;
  points.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    if (!std::isfinite(values[i])) continue;
    points.push_back(IndicatorPoint{candles[i].time, round4(values[i]), std::nullopt});
  }
  return points;
}

IndicatorSeries build_series(std::string label, std::string color, std::string style,
                             std::uint8_t line_width, std::vector<IndicatorPoint> points) {
  return IndicatorSeries{std::move(label), std::move(color), std::move(style), line_width,
                         std::move(points)};
}

IndicatorSeries build_line_series(std::string label, std::string color, std::uint8_t line_width,
                                  std::vector<IndicatorPoint> points) {
  return build_series(std::move(label), std::move(color), "line", line_width, std::move(points));
}

std::string label_with_period(std::string_view name, std::size_t period) {
  return std::string(name) + "(" + std::to_string(period) + ")";
}

// Pairs styles with vectors by position, so values needs at least as many entries as styles.
std::vector<IndicatorSeries> fixed_lines(Candles candles, std::initializer_list<LineStyle> styles,
                                         std::span<const Series> values) {
  std::vector<IndicatorSeries> series;
  series.reserve(styles.size());
  std::size_t i = 0;
  for (const LineStyle& style : styles) {
    series.push_back(build_line_series(style.label, style.color, style.width,
                                       to_indicator_points(candles, values[i++])));
  }
  return series;
}

// A later point replaces the last one at the same time. Only the last is checked, so equal times
// must arrive next to each other.
void push_unique_time(std::vector<IndicatorPoint>& points, IndicatorPoint point) {
  if (!points.empty() && points.back().time == point.time) {
    points.back() = std::move(point);
  } else {
    points.push_back(std::move(point));
  }
}

}  // namespace indicators

// Range, volatility and trend strength: ATR, ADX, AROON, CHOP, BBW, BBP, STDDEV.

#include <algorithm>
#include <cmath>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"
#include "indicators/window_extreme.hpp"

namespace indicators {

namespace {

// Measures how far and how steadily price moves, giving each kind a values function for the
// numbers and a build function for the labelled lines. The two run separately and share only the
// parameters and the line order, so a default period or a clamp changed in one must be changed in
// the other, or the label will name a period that was not used. CHOP and BBP raise short periods
// to 2 in both halves for this reason. The table at the end ties each pair to its kind name.
std::size_t at_least_two(std::size_t period) { return period >= 3 ? period : 2; }

KindValues atr_values(const Bars& bars, const Params& params) {
  return lines_of(atr_series(bars.high, bars.low, bars.close, int_param(params, "period", 14)));
}

std::vector<IndicatorSeries> atr_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("ATR", int_param(params, "period", 14)), "#ef4444", 2}}, v.lines);
}

// Lines: ADX, +DI, -DI.
KindValues adx_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 14);
  const std::size_t size = bars.size();
  const Series tr = true_range_series(bars.high, bars.low, bars.close);
  // Bar 0 has no predecessor, so its directional movement stays 0.
  Series plus_dm(size, 0.0), minus_dm(size, 0.0);
  for (std::size_t i = 1; i < size; ++i) {
    const double up = bars.high[i] - bars.high[i - 1];
    const double dn = bars.low[i - 1] - bars.low[i];
    // At most one side scores per bar, the larger move: a high up by 3 with a low down by 2 gives
    // plus 3 and minus 0. Equal moves score on neither side.
    if (up > 0 && up > dn) plus_dm[i] = up;
    if (dn > up && dn > 0) minus_dm[i] = dn;
  }
  // All three use the same smoothing and period, which keeps the ratios below comparable.
  const Series a = rma_series(tr, n), p = rma_series(plus_dm, n), m = rma_series(minus_dm, n);
  Series plus_di = missing_series(size), minus_di = missing_series(size), dx = missing_series(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Written as a negation so that a NaN is skipped along with zero, which would otherwise be a
    // divisor.
    if (!(a[i] > 0)) continue;
    plus_di[i] = p[i] * 100.0 / a[i];
    minus_di[i] = m[i] * 100.0 / a[i];
    const double sum = plus_di[i] + minus_di[i];
    // The gap between the two as a share of their sum: 30 and 10 give 20 * 100 / 40 = 50. When
    // both are 0 the value stays missing instead of becoming 0.
    if (sum > 0) dx[i] = std::fabs(plus_di[i] - minus_di[i]) * 100.0 / sum;
  }
  // The ratio is smoothed again with the same n, so ADX lags the two DI lines.
  Series adx = rma_series(dx, n);
  return lines_of(std::move(adx), std::move(plus_di), std::move(minus_di));
}

std::vector<IndicatorSeries> adx_build(const Bars& bars, const Params&, const Colours& colours, const KindValues& v) {
  return fixed_lines(bars.candles,
                     {{"ADX", "#f59e0b", 2}, {"+DI", std::string(colours.up), 1}, {"-DI", std::string(colours.down), 1}},
                     v.lines);
}

// Lines: Aroon Up, Aroon Down.
KindValues aroon_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 14);
  const std::size_t size = bars.size();
  Series up = missing_series(size), down = missing_series(size);
  if (size > n) {
    // Windows of n + 1 bars; the latest of equal extremes wins on both sides.
    WindowExtreme<LatestMax> top(size);
    // The queue's slots are not reused after eviction, so its capacity is the number of pushes,
    // not the window length.
    WindowExtreme<LatestMin> bottom(size);
    const double dn = static_cast<double>(n);
    for (std::size_t i = 0; i < size; ++i) {
      // Bars before the first full window are pushed too, since that window reaches back to bar 0.
      top.push(i, bars.high[i], bars.high.data());
      bottom.push(i, bars.low[i], bars.low.data());
      if (i < n) continue;
      // Bar i was just pushed and lies inside the window, so the queue cannot be empty when
      // front() is read.
      top.evict_before(i - n);
      bottom.evict_before(i - n);
      // Position of the extreme within the window, as a percentage: with n = 14, an extreme on the
      // current bar gives 100, one 7 bars back gives 50 and one 14 bars back gives 0.
      up[i] = static_cast<double>(top.front() - (i - n)) / dn * 100.0;
      down[i] = static_cast<double>(bottom.front() - (i - n)) / dn * 100.0;
    }
  }
  return lines_of(std::move(up), std::move(down));
}

std::vector<IndicatorSeries> aroon_build(const Bars& bars, const Params&, const Colours& colours, const KindValues& v) {
  return fixed_lines(bars.candles,
                     {{"Aroon Up", std::string(colours.up), 1}, {"Aroon Down", std::string(colours.down), 1}}, v.lines);
}

KindValues chop_values(const Bars& bars, const Params& params) {
  // A period of 1 would make log_n zero and the division below meaningless.
  const std::size_t n = at_least_two(int_param(params, "period", 14));
  const std::size_t size = bars.size();
  Series out = missing_series(size);
  // Leaves early with a fully missing line, so the loop can start at n - 1.
  if (n > size) return lines_of(std::move(out));
  const Series tr = true_range_series(bars.high, bars.low, bars.close);
  const Series hh = rolling_max(bars.high, n), ll = rolling_min(bars.low, n);
  const double log_n = std::log10(static_cast<double>(n));
  for (std::size_t i = n - 1; i < size; ++i) {
    double s = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) s += tr[k];
    // Compares the path travelled with the net range on a log scale: for n = 16, s = 40 and a
    // range of 10, log10(4) / log10(16) gives 50. A flat window has no range to divide by and
    // stays missing.
    if (s > 0 && hh[i] > ll[i]) out[i] = std::log10(s / (hh[i] - ll[i])) * 100.0 / log_n;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> chop_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  // Repeats the clamp from chop_values, so a requested period of 1 is labelled 2, the window
  // really used.
  const std::size_t n = at_least_two(int_param(params, "period", 14));
  return fixed_lines(bars.candles, {{label_with_period("CHOP", n), "#f59e0b", 2}}, v.lines);
}

KindValues bbw_values(const Bars& bars, const Params& params) {
  // The period is used as given here, without the minimum of 2 applied in bbp_values.
  const std::size_t n = int_param(params, "period", 20);
  const Series mid = sma_series(bars.close, n);
  const Series sd = stdev_series(bars.close, n);
  return lines_of(band_width(mid, sd, float_param(params, "mult", 2.0)));
}

std::vector<IndicatorSeries> bbw_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("BBW", int_param(params, "period", 20)), "#06b6d4", 2}}, v.lines);
}

KindValues bbp_values(const Bars& bars, const Params& params) {
  // A single value has no deviation, so a window of 1 would give bands of zero width and no scale
  // to place the close on.
  const std::size_t n = at_least_two(int_param(params, "period", 20));
  const Series mid = sma_series(bars.close, n);
  const Series sd = stdev_series(bars.close, n);
  return lines_of(percent_b(bars.close, mid, sd, float_param(params, "mult", 2.0)));
}

std::vector<IndicatorSeries> bbp_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  const std::size_t n = at_least_two(int_param(params, "period", 20));
  return fixed_lines(bars.candles, {{label_with_period("%B", n), "#2962ff", 2}}, v.lines);
}

KindValues stddev_values(const Bars& bars, const Params& params) {
  return lines_of(stdev_series(bars.close, int_param(params, "period", 20)));
}

std::vector<IndicatorSeries> stddev_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("StdDev", int_param(params, "period", 20)), "#ef4444", 2}}, v.lines);
}

// Within an entry the values function comes before the build function, and kind names are matched
// exactly, including case.
const KindEntry kKinds[] = {
    {"ATR", atr_values, atr_build},       {"ADX", adx_values, adx_build},     {"AROON", aroon_values, aroon_build},
    {"CHOP", chop_values, chop_build},    {"BBW", bbw_values, bbw_build},     {"BBP", bbp_values, bbp_build},
    {"STDDEV", stddev_values, stddev_build},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and callers own nothing.
std::span<const KindEntry> volatility_kinds() { return kKinds; }

}  // namespace indicators

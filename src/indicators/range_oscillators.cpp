// Oscillators within a range or around a centre: RSI, STOCH, STOCH_RSI, KDJ, WILLR, CCI, UO.

#include <algorithm>
#include <cmath>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

KindValues rsi_values(const Bars& bars, const Params& params) {
  // The default of 14 must match the one in rsi_build, or the label would state a different period
  // from the one computed.
  return lines_of(rsi_series(bars.close, int_param(params, "period", 14)));
}

std::vector<IndicatorSeries> rsi_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("RSI", int_param(params, "period", 14)), "#a855f7", 2}}, v.lines);
}

// Position of the close between the window's lowest low and highest high, x 100; `flat` when the
// window has no range.
Series stochastic_raw(const Bars& bars, std::size_t n) {
  const Series hh = rolling_max(bars.high, n), ll = rolling_min(bars.low, n);
  Series raw = missing_series(bars.size());
  // Beyond the candle count both extremes are all missing, and there is no complete window to
  // read.
  if (n > bars.size()) return raw;
  for (std::size_t i = n - 1; i < bars.size(); ++i) {
    // A window without present highs or lows compares -inf with +inf and also takes the 50 branch.
    // With low 10, high 20 and close 17 the result is 70.
    raw[i] = hh[i] > ll[i] ? (bars.close[i] - ll[i]) / (hh[i] - ll[i]) * 100.0 : 50.0;
  }
  return raw;
}

KindValues stoch_values(const Bars& bars, const Params& params) {
  // Each smoothing delays the start: with the defaults and no gaps, raw values begin at index 13,
  // %K at 15 and %D at 17.
  Series k = sma_series(stochastic_raw(bars, int_param(params, "k", 14)), int_param(params, "smooth", 3));
  Series d = sma_series(k, int_param(params, "d", 3));
  // The second line is computed from k before k is moved away. The order here must match the
  // styles in stoch_build, which are paired with lines by position.
  return lines_of(std::move(k), std::move(d));
}

std::vector<IndicatorSeries> stoch_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"%K", "#2962ff", 1}, {"%D", "#f59e0b", 1}}, v.lines);
}

KindValues stoch_rsi_values(const Bars& bars, const Params& params) {
  const Series r = rsi_series(bars.close, int_param(params, "rsiPeriod", 14));
  const std::size_t n = int_param(params, "stochPeriod", 14);
  const Series hr = rolling_max(r, n), lr = rolling_min(r, n);
  Series raw = missing_series(bars.size());
  // rolling_max and rolling_min ignore gaps and would answer for a partly filled window, so a
  // running count restricts output to windows full of RSI values. With the defaults and no gaps in
  // the closes, RSI starts at index 14 and the first raw value falls at 27.
  std::size_t missing = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (!present(r[i])) ++missing;
    // The value leaving the window must be uncounted before the completeness test below.
    if (i >= n && !present(r[i - n])) --missing;
    if (i + 1 < n || missing != 0) continue;
    raw[i] = hr[i] > lr[i] ? (r[i] - lr[i]) / (hr[i] - lr[i]) * 100.0 : 50.0;
  }
  Series k = sma_series(raw, int_param(params, "k", 3));
  Series d = sma_series(k, int_param(params, "d", 3));
  return lines_of(std::move(k), std::move(d));
}

std::vector<IndicatorSeries> stoch_rsi_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"StochRSI K", "#2962ff", 1}, {"StochRSI D", "#f59e0b", 1}}, v.lines);
}

KindValues kdj_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "n", 9);
  const double m1 = float_param(params, "m1", 3.0);
  const double m2 = float_param(params, "m2", 3.0);
  const std::size_t size = bars.size();
  Series k = missing_series(size), d = missing_series(size), j = missing_series(size);
  if (n > size) return lines_of(std::move(k), std::move(d), std::move(j));
  const Series rsv = stochastic_raw(bars, n);
  // Both averages start from the neutral 50, so output begins with the first complete window and
  // needs no further warm-up.
  double pk = 50.0, pd = 50.0;
  for (std::size_t i = n - 1; i < size; ++i) {
    // The new value weighs 1 / m1 and the old state the rest. A first rsv of 80 with both factors
    // 3 gives pk = (100 + 80) / 3 = 60, and then pd = (100 + 60) / 3 = 53.33, which uses the pk
    // just updated.
    pk = (pk * (m1 - 1.0) + rsv[i]) / m1;
    pd = (pd * (m2 - 1.0) + pk) / m2;
    k[i] = pk;
    d[i] = pd;
    // This extrapolates beyond pk, away from pd, so it can leave the 0 to 100 range: 90 and 60
    // give 150.
    j[i] = 3.0 * pk - 2.0 * pd;
  }
  return lines_of(std::move(k), std::move(d), std::move(j));
}

std::vector<IndicatorSeries> kdj_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"K", "#2962ff", 1}, {"D", "#f59e0b", 1}, {"J", "#a855f7", 1}}, v.lines);
}

KindValues willr_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 14);
  const Series hh = rolling_max(bars.high, n), ll = rolling_min(bars.low, n);
  Series out = missing_series(bars.size());
  if (n > bars.size()) return lines_of(std::move(out));
  for (std::size_t i = n - 1; i < bars.size(); ++i) {
    // The scale runs from 0 at the window's high to -100 at its low, with -50 for a window without
    // range. Low 10, high 20 and close 17 give -30.
    out[i] = hh[i] > ll[i] ? (hh[i] - bars.close[i]) * (-100.0) / (hh[i] - ll[i]) : -50.0;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> willr_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("WR", int_param(params, "period", 14)), "#ec4899", 2}}, v.lines);
}

KindValues cci_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  const Series tp = typical_price(bars.high, bars.low, bars.close);
  const Series m = sma_series(tp, n);
  Series out = missing_series(bars.size());
  if (n > bars.size()) return lines_of(std::move(out));
  for (std::size_t i = n - 1; i < bars.size(); ++i) {
    double md = 0;
    // Distances are taken from the mean of the current window, which shifts with each candle, so
    // they are summed afresh rather than updated.
    for (std::size_t k = i + 1 - n; k <= i; ++k) md += std::fabs(tp[k] - m[i]);
    md /= static_cast<double>(n);
    // A flat window has no deviation to divide by, and a gap makes md NaN; both fail the test and
    // stay missing. Typical prices 1, 2, 3 with n = 3 give m = 2, md = 0.667 and 1 / 0.01 = 100.
    if (md > 0) out[i] = (tp[i] - m[i]) / (0.015 * md);
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> cci_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("CCI", int_param(params, "period", 20)), "#38bdf8", 2}}, v.lines);
}

// Shared by uo_values and uo_build, so the periods in the label are those used in the calculation.
std::array<std::size_t, 3> uo_periods(const Params& params) {
  return {int_param(params, "p1", 7), int_param(params, "p2", 14), int_param(params, "p3", 28)};
}

KindValues uo_values(const Bars& bars, const Params& params) {
  const auto periods = uo_periods(params);
  const std::size_t size = bars.size();
  // The longest period sets the first output index. Starting at s instead of s - 1 keeps index 0,
  // which has no previous close, out of every window.
  const std::size_t s = std::max({periods[0], periods[1], periods[2]});
  Series out = missing_series(size);
  if (s >= size) return lines_of(std::move(out));
  // The explicit 0.0 matters, as a Series given only a size is left uninitialised and the loop
  // below starts at 1.
  Series bp(size, 0.0), tr(size, 0.0);
  for (std::size_t i = 1; i < size; ++i) {
    const double pc = bars.close[i - 1];
    // The previous close widens the candle's range, so a gap between candles counts as movement.
    const double tl = std::min(bars.low[i], pc), th = std::max(bars.high[i], pc);
    bp[i] = bars.close[i] - tl;
    // The floor keeps the divisor st above zero when every candle in a window is flat; the ratio
    // is then 0.
    tr[i] = std::max(th - tl, 1e-12);
  }
  for (std::size_t i = s; i < size; ++i) {
    double a[3];
    for (std::size_t j = 0; j < 3; ++j) {
      double sb = 0, st = 0;
      for (std::size_t k = i + 1 - periods[j]; k <= i; ++k) {
        sb += bp[k];
        st += tr[k];
      }
      a[j] = sb / st;
    }
    // The weights 4, 2, 1 add up to 7, so the result is a weighted mean in percent. Ratios 0.6,
    // 0.5, 0.4 give 100 * 3.8 / 7 = 54.29.
    out[i] = 100.0 * (4.0 * a[0] + 2.0 * a[1] + a[2]) / 7.0;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> uo_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  const auto p = uo_periods(params);
  std::string label = "UO(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
  return fixed_lines(bars.candles, {{std::move(label), "#a855f7", 2}}, v.lines);
}

// Each row joins a name to its value function and its build function. The two agree only by
// convention on the number and order of lines, so they must be changed together.
const KindEntry kKinds[] = {
    {"RSI", rsi_values, rsi_build},       {"STOCH", stoch_values, stoch_build},
    {"STOCH_RSI", stoch_rsi_values, stoch_rsi_build},
    {"KDJ", kdj_values, kdj_build},       {"WILLR", willr_values, willr_build},
    {"CCI", cci_values, cci_build},       {"UO", uo_values, uo_build},
};

}  // namespace

// The span views an array with static storage, so it stays valid for the life of the program.
std::span<const KindEntry> range_oscillator_kinds() { return kKinds; }

}  // namespace indicators

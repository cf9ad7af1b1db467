// Envelopes around the price: Bollinger, Keltner, Donchian, percentage envelope, cumulative VWAP.

#include <algorithm>
#include <cmath>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"
#include "indicators/rolling_deviation.hpp"

namespace indicators {

namespace {

KindValues boll_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  const double mult = float_param(params, "mult", 2.0);
  const std::size_t size = bars.size();
  if (n > size) return lines_of(missing_series(size), missing_series(size), missing_series(size));
  // One pass: the incremental mean of sma_series, the running deviation, and both bands.
  Series up(size), mid(size), dn(size);
  const double* c = bars.close.data();
  const double count = static_cast<double>(n);
  RollingDeviation deviation(c, n);
  double sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    sum += c[i];
    if (i >= n) sum -= c[i - n];
    const double sd = deviation.advance(i);
    const double m = i + 1 >= n ? sum / count : std::nan("");
    mid[i] = m;
    up[i] = mult * sd + m;
    dn[i] = m - mult * sd;
  }
  return lines_of(std::move(up), std::move(mid), std::move(dn));
}

std::vector<IndicatorSeries> boll_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"UP", "#2962ff", 1}, {"MID", "#f59e0b", 1}, {"DN", "#2962ff", 1}}, v.lines);
}

KindValues kc_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  const double mult = float_param(params, "mult", 2.0);
  Series mid = ema_series(bars.close, n);
  const Series range = atr_series(bars.high, bars.low, bars.close, n);
  Series upper(bars.size()), lower(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    upper[i] = range[i] * mult + mid[i];
    lower[i] = mid[i] - range[i] * mult;
  }
  return lines_of(std::move(upper), std::move(mid), std::move(lower));
}

std::vector<IndicatorSeries> kc_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"KC上轨", "#38bdf8", 1}, {"KC中轨", "#f59e0b", 1}, {"KC下轨", "#38bdf8", 1}}, v.lines);
}

KindValues dc_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  Series upper = rolling_max(bars.high, n);
  Series lower = rolling_min(bars.low, n);
  Series middle(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) middle[i] = (upper[i] + lower[i]) * 0.5;
  return lines_of(std::move(upper), std::move(middle), std::move(lower));
}

std::vector<IndicatorSeries> dc_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"DC上轨", "#22c55e", 1}, {"DC中轨", "#94a3b8", 1}, {"DC下轨", "#ef4444", 1}}, v.lines);
}

KindValues envelope_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  const double percent = float_param(params, "percent", 5.0);
  Series mid = sma_series(bars.close, n);
  Series upper(bars.size()), lower(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    upper[i] = mid[i] * (1.0 + percent / 100.0);
    lower[i] = mid[i] * (1.0 - percent / 100.0);
  }
  return lines_of(std::move(upper), std::move(mid), std::move(lower));
}

std::vector<IndicatorSeries> envelope_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"UPPER", "#f59e0b", 1}, {"ENE", "#2962ff", 1}, {"LOWER", "#089981", 1}}, v.lines);
}

KindValues vwap_values(const Bars& bars, const Params&) {
  Series out(bars.size());
  double weighted = 0, weights = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double tp = (bars.high[i] + bars.low[i] + bars.close[i]) / 3.0;
    const double w = std::max(bars.candles[i].volume, 1.0);
    weighted += tp * w;
    weights += w;
    out[i] = weighted / weights;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> vwap_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"VWAP", "#a855f7", 2}}, v.lines);
}

const KindEntry kKinds[] = {
    {"BOLL", boll_values, boll_build},
    {"KC", kc_values, kc_build},
    {"DC", dc_values, dc_build},
    {"ENVELOPE", envelope_values, envelope_build},
    {"VWAP", vwap_values, vwap_build},
};

}  // namespace

std::span<const KindEntry> band_kinds() { return kKinds; }

}  // namespace indicators

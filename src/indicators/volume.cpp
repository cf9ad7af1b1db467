// Volume studies: volume bars, rolling volume, A/D, OBV, CMF, MFI, VR.

#include <string>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

// Derives studies from traded volume, taking volume from the candles and prices from the separate
// series in Bars, both indexed by the same bar. AD and OBV accumulate from the first bar, so their
// level depends on where the data starts and only their changes carry meaning. The rolling volume
// keeps a running sum, while CMF, MFI and VR rescan their window at each bar. Each values function
// feeds a build function through lines matched by position, and the table at the end pairs them.
double volume_at(const Bars& bars, std::size_t i) { return bars.candles[i].volume; }

// Money-flow multiplier times volume of one bar; 0 when the bar has no range.
double flow_volume(const Bars& bars, std::size_t i) {
  const double range = bars.high[i] - bars.low[i];
  // The negated test also sends a NaN range to 0, so one such bar does not spoil a running total.
  if (!(range > 0)) return 0.0;
  // The multiplier runs from -1 at the low to 1 at the high: high 12, low 8, close 11 and volume
  // 100 give (3 - 1) / 4 * 100 = 50.
  return ((bars.close[i] - bars.low[i]) - (bars.high[i] - bars.close[i])) / range * volume_at(bars, i);
}

KindValues vol_values(const Bars& bars, const Params&) {
  Series volume(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) volume[i] = volume_at(bars, i);
  return lines_of(std::move(volume));
}

std::vector<IndicatorSeries> vol_build(const Bars& bars, const Params&, const Colours& colours, const KindValues& v) {
  // The suffix is appended as text; on a colour written as #rrggbb the two extra hex digits act as
  // CSS alpha, making the bars translucent.
  const std::string up = std::string(colours.up) + "99";
  const std::string down = std::string(colours.down) + "99";
  std::vector<IndicatorPoint> points;
  points.reserve(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const models::Candle& c = bars.candles[i];
    // The colour compares a candle's own close and open, not the previous close, and an unchanged
    // candle counts as up.
    points.push_back({c.time, v.lines[0][i], c.close >= c.open ? up : down});
  }
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("VOL", std::string(colours.up), "histogram", 1, std::move(points)));
  return series;
}

KindValues vol24_values(const Bars& bars, const Params& params) {
  // The window is counted in bars, whatever time each one covers.
  const std::size_t n = int_param(params, "bars", 24);
  Series out = missing_series(bars.size());
  double sum = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    sum += volume_at(bars, i);
    // The bar leaving the window is removed after the new one is added. With n = 3 and volumes 1,
    // 2, 3, 4, the sums are 6 at bar 2 and 10 - 1 = 9 at bar 3.
    if (i >= n) sum -= volume_at(bars, i - n);
    if (i + 1 >= n) out[i] = sum;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> vol24_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"滚动成交量", "#38bdf8", 2}}, v.lines);
}

KindValues ad_values(const Bars& bars, const Params&) {
  Series out(bars.size());
  double ad = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    ad += flow_volume(bars, i);
    out[i] = ad;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> ad_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"A/D", "#06b6d4", 2}}, v.lines);
}

KindValues obv_values(const Bars& bars, const Params&) {
  Series out(bars.size());
  double obv = 0;
  out[0] = 0;
  for (std::size_t i = 1; i < bars.size(); ++i) {
    // Equal closes leave the total alone: closes 10, 11, 11, 9 with volumes 5, 7, 3, 4 give 0, 7,
    // 7, 3. The first bar's volume is not counted.
    if (bars.close[i] > bars.close[i - 1]) obv += volume_at(bars, i);
    else if (bars.close[i] < bars.close[i - 1]) obv -= volume_at(bars, i);
    out[i] = obv;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> obv_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{"OBV", "#a855f7", 2}}, v.lines);
}

KindValues cmf_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  Series out = missing_series(bars.size());
  // Without this exit the loop would have no full window to start from.
  if (n > bars.size()) return lines_of(std::move(out));
  for (std::size_t i = n - 1; i < bars.size(); ++i) {
    double mfv = 0, vsum = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) {
      mfv += flow_volume(bars, k);
      vsum += volume_at(bars, k);
    }
    // Volume weights the bars: a flow of 50 over a volume of 200 gives 0.25. A window without
    // volume stays missing.
    if (vsum > 0) out[i] = mfv / vsum;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> cmf_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("CMF", int_param(params, "period", 20)), "#22c55e", 2}}, v.lines);
}

KindValues mfi_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 14);
  const Series tp = typical_price(bars.high, bars.low, bars.close);
  Series out = missing_series(bars.size());
  // Starts at n, not n - 1, because the oldest bar of the window is compared with the one before
  // it; n changes need n + 1 bars.
  for (std::size_t i = n; i < bars.size(); ++i) {
    double pos = 0, neg = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) {
      const double flow = tp[k] * volume_at(bars, k);
      // A bar whose typical price did not change adds to neither side.
      if (tp[k] > tp[k - 1]) pos += flow;
      else if (tp[k] < tp[k - 1]) neg += flow;
    }
    // With pos 300 and neg 100 the result is 100 - 100 / 4 = 75. With no falling flow the ratio
    // has no divisor, so the answer is 100, even for a window that did not move at all.
    out[i] = neg == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + pos / neg);
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> mfi_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("MFI", int_param(params, "period", 14)), "#f59e0b", 2}}, v.lines);
}

KindValues vr_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 26);
  Series vr = missing_series(bars.size());
  // As in MFI, the close before the window is needed, so the first value falls at bar n.
  for (std::size_t i = n; i < bars.size(); ++i) {
    double uv = 0, dv = 0, fv = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) {
      const double c = bars.close[k], p = bars.close[k - 1];
      if (c > p) uv += volume_at(bars, k);
      else if (c < p) dv += volume_at(bars, k);
      else fv += volume_at(bars, k);
    }
    // Volume of unchanged bars is split evenly between both sides: uv 60, dv 30 and fv 20 give 70
    // / 40 * 100 = 175. A divisor near zero leaves the bar missing.
    const double d = dv + fv * 0.5;
    if (d > 1e-12) vr[i] = (uv + fv * 0.5) / d * 100.0;
  }
  // The average is taken over the finished ratio line and must be formed before that line is moved
  // out.
  Series mavr = sma_series(vr, int_param(params, "ma", 6));
  return lines_of(std::move(vr), std::move(mavr));
}

std::vector<IndicatorSeries> vr_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  // Labels follow the order of vr_values, ratio first and its average second, and repeat the same
  // defaults of 26 and 6.
  return fixed_lines(bars.candles,
                     {{label_with_period("VR", int_param(params, "period", 26)), "#06b6d4", 2},
                      {label_with_period("MAVR", int_param(params, "ma", 6)), "#f59e0b", 1}},
                     v.lines);
}

const KindEntry kKinds[] = {
    {"VOL", vol_values, vol_build}, {"VOL_24H", vol24_values, vol24_build}, {"AD", ad_values, ad_build},
    {"OBV", obv_values, obv_build}, {"CMF", cmf_values, cmf_build},         {"MFI", mfi_values, mfi_build},
    {"VR", vr_values, vr_build},
};

}  // namespace

std::span<const KindEntry> volume_kinds() { return kKinds; }

}  // namespace indicators

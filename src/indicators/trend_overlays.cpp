// Direction-of-trend overlays: SuperTrend, parabolic SAR, Ichimoku midlines.

#include <algorithm>
#include <cmath>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

// Computes overlays that follow the trend and turns them into drawable series, with a values
// function and a build function per kind joined in a table. SuperTrend and SAR carry their
// direction from bar to bar, so their loops must run from the oldest bar forward, while the
// Ichimoku lines depend on price windows alone. Build functions find their lines by position, so
// the order passed to lines_of is part of the contract. The direction constants are stored in a
// line of doubles and compared exactly, which works because they are only copied.
constexpr double kRising = 1.0;
constexpr double kFalling = 0.0;

// Lines: final lower band, final upper band, direction (1 rising, 0 falling, missing before the
// first ATR value).
KindValues supertrend_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 10);
  const double mult = float_param(params, "mult", 3.0);
  const std::size_t size = bars.size();
  const Series atr = atr_series(bars.high, bars.low, bars.close, n);
  Series lower = missing_series(size), upper = missing_series(size), direction = missing_series(size);
  // The trend is assumed rising until a close breaks the lower band; the state survives bars
  // skipped for a missing ATR.
  double dir = kRising;
  for (std::size_t i = 0; i < size; ++i) {
    if (!present(atr[i])) continue;
    const double mid = (bars.high[i] + bars.low[i]) * 0.5;
    const double m = atr[i] * mult;
    const double basic_upper = mid + m, basic_lower = mid - m;
    // The first bar with an ATR has no earlier band to hold on to and takes the basic bands as
    // they are.
    if (i > 0 && present(upper[i - 1])) {
      const double pu = upper[i - 1], pl = lower[i - 1], pc = bars.close[i - 1];
      // The upper band may only fall while the previous close stayed at or below it. With pu 110
      // and basic_upper 112, a previous close of 105 keeps 110, and one of 111 releases the band
      // to 112.
      upper[i] = (pu <= basic_upper && pu >= pc) ? pu : basic_upper;
      // Mirror rule: the lower band may only rise unless the previous close fell below it. With pl
      // 90 and basic_lower 88, a close of 95 keeps 90 and one of 89 gives 88.
      lower[i] = (basic_lower > pl || pl > pc) ? basic_lower : pl;
    } else {
      upper[i] = basic_upper;
      lower[i] = basic_lower;
    }
    if (i > 0) {
      const double c = bars.close[i];
      // The test uses the bands just settled for this bar, and only the one opposing the current
      // trend. A close exactly on the band does not flip it.
      if (dir == kFalling) {
        if (c > upper[i]) dir = kRising;
      } else if (c < lower[i]) {
        dir = kFalling;
      }
    }
    direction[i] = dir;
  }
  return lines_of(std::move(lower), std::move(upper), std::move(direction));
}

std::vector<IndicatorSeries> supertrend_build(const Bars& bars, const Params&, const Colours& colours,
                                              const KindValues& v) {
  const Series& lower = v.lines[0];
  const Series& upper = v.lines[1];
  const Series& direction = v.lines[2];
  // Each bar with a direction goes to exactly one list, so a flip ends one series and continues in
  // the other.
  std::vector<IndicatorPoint> rising, falling;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (!present(direction[i])) continue;
    if (direction[i] == kRising) {
      rising.push_back({bars.candles[i].time, lower[i], std::nullopt});
    } else {
      falling.push_back({bars.candles[i].time, upper[i], std::nullopt});
    }
  }
  std::vector<IndicatorSeries> series;
  series.push_back(build_line_series("ST多头", std::string(colours.up), 2, std::move(rising)));
  series.push_back(build_line_series("ST空头", std::string(colours.down), 2, std::move(falling)));
  return series;
}

// Lines: the SAR at each candle from index 1 (none with fewer than two candles).
KindValues sar_values(const Bars& bars, const Params& params) {
  const std::size_t size = bars.size();
  // Returning no lines at all is the signal sar_build tests for.
  if (size < 2) return {};
  const double step = float_param(params, "step", 0.02);
  const double max_af = float_param(params, "max", 0.2);
  const Series& h = bars.high;
  const Series& l = bars.low;
  Series out = missing_series(size);
  // The first two bars seed the state: equal closes count as rising, the SAR starts at the far
  // side of bar 0 and the extreme comes from bar 1.
  bool rising = bars.close[1] >= bars.close[0];
  double sar = rising ? l[0] : h[0];
  double extreme = rising ? h[1] : l[1];
  double af = step;
  for (std::size_t i = 1; i < size; ++i) {
    // The SAR closes a fraction af of the gap to the extreme: from 100 towards 110 at 0.02 gives
    // 100.2.
    const double s = (extreme - sar) * af + sar;
    if (rising) {
      if (s > l[i]) {
        rising = false;
        // On a flip the SAR jumps to the old trend's extreme, so it must be copied before extreme
        // is overwritten for the new trend.
        sar = extreme;
        extreme = l[i];
        af = step;
      } else {
        sar = s;
        if (h[i] > extreme) {
          extreme = h[i];
          // Only a new extreme speeds the SAR up; with the defaults, nine of them take af from
          // 0.02 to the cap of 0.2.
          af = std::min(af + step, max_af);
        }
      }
    } else {
      if (s < h[i]) {
        rising = true;
        sar = extreme;
        extreme = h[i];
        af = step;
      } else {
        sar = s;
        if (l[i] < extreme) {
          extreme = l[i];
          af = std::min(af + step, max_af);
        }
      }
    }
    out[i] = sar;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> sar_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  if (v.lines.empty()) return {};
  std::vector<IndicatorPoint> points;
  // The early return guarantees at least two bars here, so the subtraction cannot wrap below zero.
  points.reserve(bars.size() - 1);
  for (std::size_t i = 1; i < bars.size(); ++i) points.push_back({bars.candles[i].time, v.lines[0][i], std::nullopt});
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("SAR", "#f59e0b", "dots", 2, std::move(points)));
  return series;
}

KindValues ichimoku_values(const Bars& bars, const Params& params) {
  Series conversion = window_midline(bars.high, bars.low, int_param(params, "tenkan", 9));
  Series base = window_midline(bars.high, bars.low, int_param(params, "kijun", 26));
  Series span_a(bars.size());
  // Span A is formed before its inputs are moved away, and a NaN in either one carries over. Both
  // spans are stored at the bar they are computed from, with no shift ahead.
  for (std::size_t i = 0; i < bars.size(); ++i) span_a[i] = (conversion[i] + base[i]) * 0.5;
  Series span_b = window_midline(bars.high, bars.low, int_param(params, "senkouB", 52));
  return lines_of(std::move(conversion), std::move(base), std::move(span_a), std::move(span_b));
}

std::vector<IndicatorSeries> ichimoku_build(const Bars& bars, const Params&, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles,
                     {{"转换线", "#2962ff", 1}, {"基准线", "#ef4444", 1}, {"先行带A", "#22c55e", 1},
                      {"先行带B", "#f97316", 1}},
                     v.lines);
}

const KindEntry kKinds[] = {
    {"SUPERTREND", supertrend_values, supertrend_build},
    {"SAR", sar_values, sar_build},
    {"ICHIMOKU", ichimoku_values, ichimoku_build},
};

}  // namespace

std::span<const KindEntry> trend_overlay_kinds() { return kKinds; }

}  // namespace indicators

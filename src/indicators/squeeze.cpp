// Histograms coloured by rules of their own: squeeze momentum and the Williams VIX fix.

#include <cmath>
#include <limits>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

// Turns price bars into two histogram kinds, each split into a values function that computes
// numeric lines and a build function that turns those lines into coloured points. The two halves
// meet only through the position of a line in KindValues, so the order given to lines_of must
// match the indices read later. A table pairs the halves under the kind's name, and squeeze_kinds
// hands that table out. Window lengths for the squeeze are raised to at least 2, because a line
// cannot be fitted through one point.
std::size_t at_least_two(std::size_t length) { return length >= 3 ? length : 2; }

// Lines: momentum, basis, deviation, channel middle, channel range.
KindValues sqzmom_values(const Bars& bars, const Params& params) {
  const std::size_t bb = at_least_two(int_param(params, "bbLen", 20));
  const std::size_t kc = at_least_two(int_param(params, "kcLen", 20));
  const std::size_t size = bars.size();
  Series basis = sma_series(bars.close, bb);
  Series dev = stdev_series(bars.close, bb);
  Series kc_mid = sma_series(bars.close, kc);
  Series rng = sma_series(true_range_series(bars.high, bars.low, bars.close), kc);
  Series mom = missing_series(size);
  // Without a full window the momentum line stays missing; the other lines are still returned.
  if (kc <= size) {
    const Series hh = rolling_max(bars.high, kc), ll = rolling_min(bars.low, kc);
    Series src = missing_series(size);
    for (std::size_t i = kc - 1; i < size; ++i) {
      // Distance of the close from the average of the range midpoint and the mean: with hh 12, ll
      // 8, kc_mid 11 and close 11.5, the centre is (10 + 11) / 2 = 10.5 and src is 1.
      src[i] = bars.close[i] - ((hh[i] + ll[i]) * 0.5 + kc_mid[i]) * 0.5;
    }
    const double dn = static_cast<double>(kc);
    // The x values of the fit are 0 to kc - 1 in every window, so their sums and den are formed
    // once. For kc = 3: sx = 3, sxx = 5, den = 3 * 5 - 9 = 6.
    double sx = 0, sxx = 0;
    for (std::size_t k = 0; k < kc; ++k) {
      sx += static_cast<double>(k);
      sxx += static_cast<double>(k) * static_cast<double>(k);
    }
    const double den = dn * sxx - sx * sx;
    if (std::fabs(den) > 1e-12) {
      for (std::size_t i = kc - 1; i < size; ++i) {
        // y[0] is the oldest bar of the window. src itself starts at kc - 1, so the first complete
        // fit ends no earlier than bar 2 * kc - 2.
        const double* y = src.data() + (i + 1 - kc);
        double sy = 0, sxy = 0;
        bool complete = true;
        for (std::size_t k = 0; k < kc && complete; ++k) {
          complete = std::isfinite(y[k]);
          sy += y[k];
          sxy += static_cast<double>(k) * y[k];
        }
        if (!complete) continue;
        const double slope = (dn * sxy - sx * sy) / den;
        const double intercept = (sy - slope * sx) / dn;
        // The least-squares line is read at its newest point, k = kc - 1. For y = 1, 2, 4: sy = 7,
        // sxy = 10, slope = (30 - 21) / 6 = 1.5, intercept = 2.5 / 3, and the result is about
        // 3.83.
        mom[i] = intercept + slope * (dn - 1.0);
      }
    }
  }
  return lines_of(std::move(mom), std::move(basis), std::move(dev), std::move(kc_mid), std::move(rng));
}

std::vector<IndicatorPoint> momentum_bar_points(Candles candles, Values mom) {
  std::vector<IndicatorPoint> points;
  for (std::size_t i = 0; i < mom.size(); ++i) {
    const double m = mom[i];
    if (!std::isfinite(m)) continue;
    // A missing predecessor counts as 0, so the first bar is coloured by its sign alone.
    const double prev = (i > 0 && std::isfinite(mom[i - 1])) ? mom[i - 1] : 0.0;
    // The sign picks the pair and the move since the previous bar picks the shade: 2 after 1 gives
    // #22c55e, 1 after 2 gives #089981, -2 after -1 gives #f23645. Zero falls in the second pair,
    // and the comparison uses unrounded values.
    const char* color = m > 0 ? (m > prev ? "#22c55e" : "#089981") : (prev > m ? "#f23645" : "#881337");
    points.push_back({candles[i].time, round4(m), std::string(color)});
  }
  return points;
}

std::vector<IndicatorPoint> squeeze_dot_points(Candles candles, const KindValues& v, double mult) {
  const Series& basis = v.lines[1];
  const Series& dev = v.lines[2];
  const Series& kc_mid = v.lines[3];
  const Series& rng = v.lines[4];
  std::vector<IndicatorPoint> points;
  for (std::size_t i = 0; i < basis.size(); ++i) {
    if (!std::isfinite(basis[i]) || !std::isfinite(dev[i]) || !std::isfinite(kc_mid[i]) || !std::isfinite(rng[i])) {
      continue;
    }
    // Both envelopes share one mult, so only dev against rng and the two centres decide the
    // outcome.
    const double up_bb = basis[i] + mult * dev[i], lo_bb = basis[i] - mult * dev[i];
    const double up_kc = kc_mid[i] + mult * rng[i], lo_kc = kc_mid[i] - mult * rng[i];
    const char* color = "#2962ff";
    // Strictly inside on both sides gives #131722: centres 100, dev 1, rng 2 and mult 1.5 make
    // 98.5 to 101.5 within 97 to 103. Strictly outside on both sides gives #787b86; overlap or a
    // shared edge keeps the default.
    if (up_bb < up_kc && lo_bb > lo_kc) color = "#131722";
    else if (lo_bb < lo_kc && up_bb > up_kc) color = "#787b86";
    points.push_back({candles[i].time, 0.0, std::string(color)});
  }
  return points;
}

std::vector<IndicatorSeries> sqzmom_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  const double mult = float_param(params, "mult", 1.5);
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("SQZMOM", "#22c55e", "histogram", 2, momentum_bar_points(bars.candles, v.lines[0])));
  series.push_back(build_line_series("Squeeze", "#787b86", 1, squeeze_dot_points(bars.candles, v, mult)));
  return series;
}

// Lines: wvf, its mean, its deviation.
KindValues vix_fix_values(const Bars& bars, const Params& params) {
  const std::size_t lookback = int_param(params, "lookback", 22);
  const std::size_t bb = int_param(params, "bbLen", 20);
  const Series hc = rolling_max(bars.close, lookback);
  Series wvf = missing_series(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Percentage drop from the highest close to this low: 50 and 45 give 10. The test also fails
    // for NaN, leaving the bar missing, and prevents division by zero.
    if (hc[i] > 0) wvf[i] = (hc[i] - bars.low[i]) / hc[i] * 100.0;
  }
  // Mean and deviation must be taken before wvf is moved into the result.
  Series mid = sma_series(wvf, bb);
  Series sd = stdev_series(wvf, bb);
  return lines_of(std::move(wvf), std::move(mid), std::move(sd));
}

std::vector<IndicatorSeries> vix_fix_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  const double mult = float_param(params, "mult", 2.0);
  const Series& wvf = v.lines[0];
  const Series& mid = v.lines[1];
  const Series& sd = v.lines[2];
  std::vector<IndicatorPoint> points;
  for (std::size_t i = 0; i < wvf.size(); ++i) {
    if (!std::isfinite(wvf[i])) continue;
    // Until both statistics exist the threshold is infinite, so early bars are still drawn but get
    // the plain colour.
    const double band = (std::isfinite(mid[i]) && std::isfinite(sd[i])) ? mid[i] + sd[i] * mult
                                                                         : std::numeric_limits<double>::infinity();
    points.push_back({bars.candles[i].time, round4(wvf[i]), std::string(wvf[i] >= band ? "#22c55e" : "#787b86")});
  }
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("WVF", "#22c55e", "histogram", 2, std::move(points)));
  return series;
}

const KindEntry kKinds[] = {
    {"SQZMOM", sqzmom_values, sqzmom_build},
    {"VIX_FIX", vix_fix_values, vix_fix_build},
};

}  // namespace

std::span<const KindEntry> squeeze_kinds() { return kKinds; }

}  // namespace indicators

// Momentum and trend oscillators: MACD, PPO, AO, TRIX, MOM, ROC, BIAS, PSY.

#include <cmath>
#include <string>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

// A histogram point per finite value, rounded, coloured up + "bb" when value >= 0, else down + "bb".
std::vector<IndicatorPoint> signed_bar_points(Candles candles, Values values, const Colours& colours) {
  // Both colour texts are built once here and copied into the points.
  const std::string up = std::string(colours.up) + "bb";
  const std::string down = std::string(colours.down) + "bb";
  std::vector<IndicatorPoint> points;
  points.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // Skipping leaves a gap in the points, so the time must come from candle i and not from the
    // count of points so far.
    if (!std::isfinite(v)) continue;
    // The sign is taken before rounding: -0.00001 is drawn as zero but keeps the down colour.
    points.push_back({candles[i].time, round4(v), v >= 0 ? up : down});
  }
  return points;
}

// Lines: HIST value 2 * (DIF - DEA), DIF, DEA. The three means run in one pass.
KindValues macd_values(const Bars& bars, const Params& params) {
  // The periods are used as given, with no order forced between them; a fast period longer than
  // the slow one turns the sign of DIF around.
  const std::size_t fast = int_param(params, "fast", 12);
  const std::size_t slow = int_param(params, "slow", 26);
  const std::size_t signal = int_param(params, "signal", 9);
  const std::size_t size = bars.size();
  Series hist(size), dif(size), dea(size);
  // Each mean moves by 2 / (n + 1) of the gap to the new value. The defaults 12, 26 and 9 give
  // about 0.1538, 0.0741 and 0.2.
  const double af = 2.0 / (static_cast<double>(fast) + 1.0), kf = 1.0 - af;
  const double as = 2.0 / (static_cast<double>(slow) + 1.0), ks = 1.0 - as;
  const double ag = 2.0 / (static_cast<double>(signal) + 1.0), kg = 1.0 - ag;
  const double* c = bars.close.data();
  // Both price means start at the first close, so at least one bar is expected, and every bar gets
  // a value with no warm-up gap.
  double f = c[0], s = c[0], g = f - s;
  dif[0] = g;
  dea[0] = g;
  // Zero for a finite first close; g - g instead of a literal 0 lets a NaN seed show as NaN here
  // too.
  hist[0] = 2.0 * (g - g);
  for (std::size_t i = 1; i < size; ++i) {
    f = kf * f + af * c[i];
    s = ks * s + as * c[i];
    // The signal mean must follow both price means, as it smooths this bar's difference. With the
    // defaults and closes 100, 110, the second bar gives d = 0.7977, g = 0.1595 and a histogram
    // value of 1.2764.
    const double d = f - s;
    g = kg * g + ag * d;
    dif[i] = d;
    dea[i] = g;
    hist[i] = 2.0 * (d - g);
  }
  return lines_of(std::move(hist), std::move(dif), std::move(dea));
}

// Reads the lines by position, so the indices here must match the order macd_values passes to
// lines_of.
std::vector<IndicatorSeries> macd_build(const Bars& bars, const Params&, const Colours& colours, const KindValues& v) {
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("HIST", std::string(colours.up), "histogram", 1,
                                signed_bar_points(bars.candles, v.lines[0], colours)));
  series.push_back(build_line_series("DIF", "#2962ff", 1, to_indicator_points(bars.candles, v.lines[1])));
  series.push_back(build_line_series("DEA", "#f59e0b", 1, to_indicator_points(bars.candles, v.lines[2])));
  return series;
}

// Lines: Hist (PPO - Signal where both exist), PPO, Signal.
KindValues ppo_values(const Bars& bars, const Params& params) {
  const std::size_t fast = int_param(params, "fast", 12);
  std::size_t slow = int_param(params, "slow", 26);
  // Keeps the slow period above the fast one: fast 30 with slow 26 uses 31. The largest size_t is
  // left out because adding 1 to it would wrap to 0.
  if (fast != SIZE_MAX) slow = std::max(slow, fast + 1);
  const std::size_t signal = int_param(params, "signal", 9);
  Series ppo = percent_difference(ema_series(bars.close, fast), ema_series(bars.close, slow));
  Series sig = ema_series(ppo, signal);
  Series hist(bars.size());
  // NaN on either side makes the difference NaN, and signed_bar_points then draws no bar. This
  // must run before the two vectors are moved out below.
  for (std::size_t i = 0; i < bars.size(); ++i) hist[i] = ppo[i] - sig[i];
  return lines_of(std::move(hist), std::move(ppo), std::move(sig));
}

std::vector<IndicatorSeries> ppo_build(const Bars& bars, const Params&, const Colours& colours, const KindValues& v) {
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("Hist", std::string(colours.up), "histogram", 1,
                                signed_bar_points(bars.candles, v.lines[0], colours)));
  series.push_back(build_line_series("PPO", "#2962ff", 2, to_indicator_points(bars.candles, v.lines[1])));
  series.push_back(build_line_series("Signal", "#f59e0b", 1, to_indicator_points(bars.candles, v.lines[2])));
  return series;
}

// The fast average's vector is reused for the result, so only the slow one needs a second buffer.
// A bar where either average is NaN becomes NaN.
KindValues ao_values(const Bars& bars, const Params& params) {
  const Series m = median_price(bars.high, bars.low);
  Series ao = sma_series(m, int_param(params, "fast", 5));
  const Series slow = sma_series(m, int_param(params, "slow", 34));
  for (std::size_t i = 0; i < ao.size(); ++i) ao[i] -= slow[i];
  return lines_of(std::move(ao));
}

// Unlike the other histograms here, the colour tells whether the bar rose or fell against the one
// before it, not its sign. Unrounded values are compared, so two bars drawn at the same height can
// differ in colour.
std::vector<IndicatorSeries> ao_build(const Bars& bars, const Params&, const Colours& colours, const KindValues& v) {
  const Series& ao = v.lines[0];
  const std::string up = std::string(colours.up) + "bb";
  const std::string down = std::string(colours.down) + "bb";
  std::vector<IndicatorPoint> points;
  for (std::size_t i = 0; i < ao.size(); ++i) {
    if (!std::isfinite(ao[i])) continue;
    // The first bar is compared with itself, which gives it the up colour when it is finite.
    const double previous = i == 0 ? ao[0] : ao[i - 1];
    // A missing previous value compares false, which gives the down colour.
    points.push_back({bars.candles[i].time, round4(ao[i]), ao[i] >= previous ? up : down});
  }
  std::vector<IndicatorSeries> series;
  series.push_back(build_series("AO", std::string(colours.up), "histogram", 1, std::move(points)));
  return series;
}

// Smooths the log price three times with the same period, then takes the change from bar to bar.
// The first bar has no predecessor and stays missing.
KindValues trix_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 15);
  const Series e3 = ema_series(ema_series(ema_series(log_price(bars.close), n), n), n);
  Series out = missing_series(bars.size());
  // The factor brings small log changes to a readable size: a step of 0.002 reads as 20.
  for (std::size_t i = 1; i < out.size(); ++i) out[i] = (e3[i] - e3[i - 1]) * 10000.0;
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> trix_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("TRIX", int_param(params, "period", 15)), "#a855f7", 2}}, v.lines);
}

KindValues mom_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 10);
  Series out = missing_series(bars.size());
  // Starting at n keeps i - n from going below zero. With period 10 the first value is at bar 10,
  // and a period not shorter than the list leaves every bar missing.
  for (std::size_t i = n; i < out.size(); ++i) out[i] = bars.close[i] - bars.close[i - n];
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> mom_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("MOM", int_param(params, "period", 10)), "#2962ff", 2}}, v.lines);
}

KindValues roc_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 12);
  Series out = missing_series(bars.size());
  for (std::size_t i = n; i < out.size(); ++i) {
    const double base = bars.close[i - n];
    // A zero base has no percentage change, so that bar stays missing. A base of 50 and a close of
    // 55 give 10.
    if (base != 0) out[i] = (bars.close[i] - base) / base * 100.0;
  }
  return lines_of(std::move(out));
}

std::vector<IndicatorSeries> roc_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles, {{label_with_period("ROC", int_param(params, "period", 12)), "#22c55e", 2}}, v.lines);
}

// Shared by bias_values and bias_build, so that the labels and the lines agree on periods,
// defaults and order.
std::array<std::size_t, 3> bias_periods(const Params& params) {
  return {int_param(params, "p1", 6), int_param(params, "p2", 12), int_param(params, "p3", 24)};
}

KindValues bias_values(const Bars& bars, const Params& params) {
  KindValues values;
  for (std::size_t p : bias_periods(params)) {
    Series line = sma_series(bars.close, p);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const double a = line[i];
      // An average of 52 - 2 = 50 under a close of 52 gives 4. An average near zero, negative or
      // NaN fails the comparison and gives NaN, which keeps the division away from tiny divisors.
      line[i] = a > 1e-12 ? (bars.close[i] - a) / a * 100.0 : std::nan("");
    }
    values.lines.push_back(std::move(line));
  }
  return values;
}

std::vector<IndicatorSeries> bias_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  const auto p = bias_periods(params);
  return fixed_lines(bars.candles,
                     {{"BIAS" + std::to_string(p[0]), "#f59e0b", 1},
                      {"BIAS" + std::to_string(p[1]), "#2962ff", 1},
                      {"BIAS" + std::to_string(p[2]), "#a855f7", 1}},
                     v.lines);
}

KindValues psy_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 12);
  const std::size_t size = bars.size();
  Series psy = missing_series(size);
  // n changes need n + 1 closes, so the first value is at bar n and a shorter list has none.
  if (n < size) {
    // Count of strict rises among the n changes ending at i, kept as a running count.
    const double* c = bars.close.data();
    std::size_t rises = 0;
    for (std::size_t k = 1; k <= n; ++k) rises += c[k] > c[k - 1];
    // The share of rising changes in percent: 9 rises out of 12 give 75. Unchanged closes count as
    // not rising.
    psy[n] = static_cast<double>(rises) / static_cast<double>(n) * 100.0;
    for (std::size_t i = n + 1; i < size; ++i) {
      rises += c[i] > c[i - 1];
      // Drops the change that left the window; at i = n + 1 that is the one from bar 0 to bar 1.
      // The test must be the same as the one that counted it, or the running count would drift.
      rises -= c[i - n] > c[i - n - 1];
      psy[i] = static_cast<double>(rises) / static_cast<double>(n) * 100.0;
    }
  }
  // Averages psy before the return statement moves it out.
  Series ma = sma_series(psy, int_param(params, "ma", 6));
  return lines_of(std::move(psy), std::move(ma));
}

std::vector<IndicatorSeries> psy_build(const Bars& bars, const Params& params, const Colours&, const KindValues& v) {
  return fixed_lines(bars.candles,
                     {{label_with_period("PSY", int_param(params, "period", 12)), "#2962ff", 2},
                      {label_with_period("PSYMA", int_param(params, "ma", 6)), "#f59e0b", 1}},
                     v.lines);
}

// Each row pairs a values step with the build step that knows its line order; mixing the two
// across rows would label the wrong vectors.
const KindEntry kKinds[] = {
    {"MACD", macd_values, macd_build}, {"PPO", ppo_values, ppo_build},    {"AO", ao_values, ao_build},
    {"TRIX", trix_values, trix_build}, {"MOM", mom_values, mom_build},    {"ROC", roc_values, roc_build},
    {"BIAS", bias_values, bias_build}, {"PSY", psy_values, psy_build},
};

}  // namespace

std::span<const KindEntry> momentum_kinds() { return kKinds; }

}  // namespace indicators

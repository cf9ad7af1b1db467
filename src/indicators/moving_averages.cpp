// Moving averages of the close, each drawing one line per requested period.

#include <algorithm>
#include <cmath>
#include <optional>

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"

namespace indicators {

namespace {

// One row describes one kind completely: which lines are requested, how they are labelled and
// coloured, and the function that computes one line. The shared templates below do the rest.
struct MaKind {
  std::string_view name;
  // Parameter that gives the period when the request has no "p<n>" at all; without a name here
  // default_period decides, and 0 then means no line.
  std::optional<std::string_view> fallback;
  std::size_t default_period;
  // Shorter requested periods are raised to this. It protects the arithmetic: HMA halves its
  // period, and LINREG needs two points for a slope.
  std::size_t min_length;
  std::string_view label_prefix;
  std::string_view label_suffix;
  const Palette* palette;
  // Shifts the first colour, so that different kinds do not all start with the same one.
  std::size_t palette_offset;
  std::uint8_t width;
  Series (*line)(const Bars& bars, const Params& params, std::size_t length);
};

Series ma_line(const Bars& bars, const Params&, std::size_t n) { return sma_series(bars.close, n); }
Series ema_line(const Bars& bars, const Params&, std::size_t n) { return ema_series(bars.close, n); }
Series wma_line(const Bars& bars, const Params&, std::size_t n) { return wma_series(bars.close, n); }
Series smma_line(const Bars& bars, const Params&, std::size_t n) { return rma_series(bars.close, n); }

// Twice the mean minus the mean of the mean, which takes out part of the lag: 105 and 103 give
// 107. The first vector is overwritten, but only after e2 has been computed from it.
Series dema_line(const Bars& bars, const Params&, std::size_t n) {
  Series e1 = ema_series(bars.close, n);
  const Series e2 = ema_series(e1, n);
  for (std::size_t i = 0; i < e1.size(); ++i) e1[i] = e1[i] + e1[i] - e2[i];
  return e1;
}

Series tema_line(const Bars& bars, const Params&, std::size_t n) {
  Series e1 = ema_series(bars.close, n);
  const Series e2 = ema_series(e1, n);
  const Series e3 = ema_series(e2, n);
  // With means of 105, 103 and 102 this gives 315 - 309 + 102 = 108.
  for (std::size_t i = 0; i < e1.size(); ++i) e1[i] = (3.0 * e1[i] - 3.0 * e2[i]) + e3[i];
  return e1;
}

Series hma_line(const Bars& bars, const Params&, std::size_t n) {
  // Length of the final smoothing, the rounded square root of the period: 20 gives 4, and the half
  // window below is 10.
  const std::size_t s = std::max<std::size_t>(1, static_cast<std::size_t>(std::round(std::sqrt(static_cast<double>(n)))));
  Series a = wma_series(bars.close, n / 2);
  const Series b = wma_series(bars.close, n);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = a[i] + a[i] - b[i];
  return wma_series(a, s);
}

Series vwma_line(const Bars& bars, const Params&, std::size_t p) {
  const std::size_t size = bars.size();
  Series out = missing_series(size);
  if (p > size) return out;
  for (std::size_t i = p - 1; i < size; ++i) {
    double weighted = 0, weights = 0;
    for (std::size_t k = i + 1 - p; k <= i; ++k) {
      // Volumes under 1 count as 1, so bars without volume still weigh in and the divisor cannot
      // be zero. Closes 10 and 20 with volumes 1 and 3 give 70 / 4 = 17.5.
      const double w = std::max(bars.candles[k].volume, 1.0);
      weighted += w * bars.close[k];
      weights += w;
    }
    out[i] = weighted / weights;
  }
  return out;
}

Series alma_line(const Bars& bars, const Params& params, std::size_t n) {
  const std::size_t size = bars.size();
  Series out = missing_series(size);
  if (n > size) return out;  // also keeps an absurd window from allocating its weights
  const double offset = float_param(params, "offset", 0.85);
  // The floor keeps a zero or negative sigma from breaking the division that sets the bell's
  // width.
  const double sigma = std::max(float_param(params, "sigma", 6.0), 0.1);
  // Position of the heaviest weight, counted from the oldest bar. With 9 bars and offset 0.85 it
  // is 6.8, near the newest; sigma 6 makes the width s 1.5.
  const double m = offset * static_cast<double>(n - 1);
  const double s = static_cast<double>(n) / sigma;
  Series weights(n);
  double total = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double d = static_cast<double>(k) - m;
    weights[k] = std::exp(-(d * d) / (2.0 * s * s));
    total += weights[k];
  }
  // The weights depend only on the position in the window, so one set and one total serve every
  // bar.
  for (std::size_t i = n - 1; i < size; ++i) {
    const double* window = bars.close.data() + (i + 1 - n);
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += window[k] * weights[k];
    out[i] = sum / total;
  }
  return out;
}

Series kama_line(const Bars& bars, const Params& params, std::size_t n) {
  const std::size_t size = bars.size();
  Series out = missing_series(size);
  // The measure of change looks back n bars, so the first value needs n + 1 closes.
  if (n >= size) return out;
  const std::size_t fast = int_param(params, "fast", 2);
  std::size_t slow = int_param(params, "slow", 30);
  // Keeps slow above fast without wrapping when fast is already the largest size_t.
  slow = std::max(slow, fast == SIZE_MAX ? fast : fast + 1);
  const double fast_sc = 2.0 / (static_cast<double>(fast) + 1.0);
  const double slow_sc = 2.0 / (static_cast<double>(slow) + 1.0);
  const Series& c = bars.close;
  // The recursion starts from the plain close at bar n; later values build on the one before.
  out[n] = c[n];
  for (std::size_t t = n + 1; t < size; ++t) {
    const double change = std::fabs(c[t] - c[t - n]);
    double volatility = 0;
    for (std::size_t k = t + 1 - n; k <= t; ++k) volatility += std::fabs(c[k] - c[k - 1]);
    // Net move over the path walked: 1 for a straight run, near 0 for back-and-forth. A flat
    // window has no path and counts as 0, avoiding 0 / 0.
    const double er = volatility > 1e-12 ? change / volatility : 0.0;
    const double sc = er * (fast_sc - slow_sc) + slow_sc;
    // The squared factor is the share of the gap closed per bar. With the defaults it is about
    // 0.444 at ratio 1 and 0.0042 at ratio 0, so the line nearly stops in a sideways market.
    out[t] = (c[t] - out[t - 1]) * (sc * sc) + out[t - 1];
  }
  return out;
}

Series linreg_line(const Bars& bars, const Params&, std::size_t n) {
  const std::size_t size = bars.size();
  Series out = missing_series(size);
  if (n > size) return out;
  const double dn = static_cast<double>(n);
  double sx = 0, sxx = 0;
  for (std::size_t k = 0; k < n; ++k) {
    sx += static_cast<double>(k);
    sxx += static_cast<double>(k) * static_cast<double>(k);
  }
  // The x positions are 0 to n - 1 in every window, so their sums and this divisor are computed
  // once. It is 0 for a single point, where no slope exists.
  const double d = dn * sxx - sx * sx;
  if (std::fabs(d) <= 1e-12) return out;
  for (std::size_t i = n - 1; i < size; ++i) {
    const double* y = bars.close.data() + (i + 1 - n);
    double sy = 0, sxy = 0;
    for (std::size_t k = 0; k < n; ++k) {
      sy += y[k];
      sxy += static_cast<double>(k) * y[k];
    }
    const double slope = (dn * sxy - sx * sy) / d;
    // The fitted line's value at the newest bar, x = n - 1. Closes 10, 12, 14 give slope 2 and 10
    // + 2 * 2 = 14.
    out[i] = (sy - slope * sx) / dn + (dn - 1.0) * slope;
  }
  return out;
}

// MA and EMA name no fallback and default to 0, so they draw nothing unless the request has "p<n>"
// parameters.
constexpr MaKind kMaKinds[] = {
    {"MA", std::nullopt, 0, 1, "MA", "", &LINE_PALETTE, 0, 1, ma_line},
    {"EMA", std::nullopt, 0, 1, "EMA", "", &ALT_LINE_PALETTE, 0, 1, ema_line},
    {"ALMA", "window", 9, 2, "ALMA(", ")", &ALT_LINE_PALETTE, 0, 2, alma_line},
    {"WMA", "period", 20, 1, "WMA(", ")", &LINE_PALETTE, 1, 2, wma_line},
    {"HMA", "period", 20, 2, "HMA(", ")", &LINE_PALETTE, 2, 2, hma_line},
    {"DEMA", "period", 20, 1, "DEMA(", ")", &LINE_PALETTE, 0, 2, dema_line},
    {"TEMA", "period", 20, 1, "TEMA(", ")", &LINE_PALETTE, 3, 2, tema_line},
    {"VWMA", "period", 20, 1, "VWMA(", ")", &LINE_PALETTE, 4, 2, vwma_line},
    {"SMMA", "period", 14, 1, "SMMA(", ")", &LINE_PALETTE, 1, 2, smma_line},
    {"KAMA", "period", 10, 1, "KAMA(", ")", &ALT_LINE_PALETTE, 0, 2, kama_line},
    {"LINREG", "period", 25, 2, "LinReg(", ")", &LINE_PALETTE, 3, 2, linreg_line},
};

const MaKind& ma_kind(std::size_t index) { return kMaKinds[index]; }

// KindEntry holds plain function pointers, which carry no data, so the row number is compiled into
// each function.
template <std::size_t I>
KindValues ma_values(const Bars& bars, const Params& params) {
  const MaKind& kind = ma_kind(I);
  KindValues values;
  for (const MaLineSpec& line : extract_ma_lines(params, kind.fallback, kind.default_period)) {
    values.lines.push_back(kind.line(bars, params, std::max(line.period, kind.min_length)));
  }
  return values;
}

template <std::size_t I>
std::vector<IndicatorSeries> ma_build(const Bars& bars, const Params& params, const Colours&,
                                      const KindValues& values) {
  const MaKind& kind = ma_kind(I);
  std::vector<IndicatorSeries> series;
  std::size_t index = 0;
  // Must walk the same list as ma_values with the same arguments, because values.lines is matched
  // by position alone.
  for (const MaLineSpec& line : extract_ma_lines(params, kind.fallback, kind.default_period)) {
    // The label shows the length really used: HMA asked for 1 is labelled HMA(2).
    const std::size_t length = std::max(line.period, kind.min_length);
    std::string label = std::string(kind.label_prefix) + std::to_string(length) + std::string(kind.label_suffix);
    std::string color = line.color ? *line.color
                                   : std::string((*kind.palette)[(line.slot % 10 + kind.palette_offset) % 10]);
    series.push_back(build_line_series(std::move(label), std::move(color), kind.width,
                                       to_indicator_points(bars.candles, values.lines[index++])));
  }
  return series;
}

template <std::size_t... I>
std::vector<KindEntry> make_entries(std::index_sequence<I...>) {
  // Expands to one entry per table row, in table order.
  return {KindEntry{kMaKinds[I].name, ma_values<I>, ma_build<I>}...};
}

}  // namespace

std::span<const KindEntry> moving_average_kinds() {
  // Static, so that the returned span never points at a destroyed vector.
  static const std::vector<KindEntry> kinds = make_entries(std::make_index_sequence<std::size(kMaKinds)>{});
  return kinds;
}

}  // namespace indicators

// Envelopes around the price: Bollinger, Keltner, Donchian, percentage envelope, cumulative VWAP.

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "indicators/kinds.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"
#include "indicators/rolling_deviation.hpp"

namespace indicators {

namespace {

// Turns the close sums in mid and the variances in up over [begin, end) into the mean and both
// bands, two bars at a time: no bar here waits on another, so the divisions and roots overlap.
// A variance <= 0 (or missing) gives deviation 0.
void finish_bands(std::size_t begin, std::size_t end, double count, double mult, double* up, double* mid, double* dn) {
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128d vcount = _mm_set1_pd(count), vmult = _mm_set1_pd(mult), zero = _mm_setzero_pd();
  for (; i + 1 < end; i += 2) {
    const __m128d m = _mm_div_pd(_mm_loadu_pd(mid + i), vcount);
    const __m128d v = _mm_loadu_pd(up + i);
    const __m128d w = _mm_mul_pd(vmult, _mm_sqrt_pd(_mm_and_pd(v, _mm_cmpgt_pd(v, zero))));
    _mm_storeu_pd(mid + i, m);
    _mm_storeu_pd(up + i, _mm_add_pd(w, m));
    _mm_storeu_pd(dn + i, _mm_sub_pd(m, w));
  }
#endif
  for (; i < end; ++i) {
    const double m = mid[i] / count;
    const double sd = up[i] > 0 ? std::sqrt(up[i]) : 0.0;
    mid[i] = m;
    up[i] = mult * sd + m;
    dn[i] = m - mult * sd;
  }
}

// The bands over a close column without missing values, equal bit for bit to the general loop of
// boll_values: the same close sum for the mean, and the shifted sums of RollingDeviation re-based at
// the same bars (0, n, 2n, ...) and added in the same order, with a window of n equal closes as
// deviation 0. Laid out as one block of bars per re-basing, so that the bar loop carries no test of
// where it stands; the running sums go first into mid (close sum) and up (variance), and every few
// hundred bars finish_bands forms the values from them while they are still in cache. A missing
// close turns the close sum missing for good, so a present final sum shows there was none; false
// otherwise, and the vectors are then to be formed by the general loop.
bool boll_no_missing(const double* c, std::size_t size, std::size_t n, double mult, double* up, double* mid,
                     double* dn) {
  constexpr std::size_t kFinishEvery = 512;
  const double count = static_cast<double>(n);
  const double inv_n = 1.0 / count;
  double sum = 0, shift = 0, s1 = 0, s2 = 0, previous = 0;
  std::size_t last_change = 0;  // the latest bar whose close differs from the one before
  std::size_t finished = 0;
  auto record = [&](std::size_t i) {
    const double mean = s1 * inv_n;
    const double var = s2 * inv_n - mean * mean;
    mid[i] = sum;
    up[i] = last_change + n <= i + 1 ? 0.0 : var;
  };
  for (std::size_t r = 0; r < size; r += n) {
    const std::size_t end = std::min(r + n, size);
    // Re-basing at r: the window of n ending at r, from its oldest value.
    const double x = c[r];
    sum += x;
    if (r >= n) sum -= c[r - n];
    if (r == 0 || x != previous) last_change = r;
    shift = x;
    s1 = s2 = 0;
    for (std::size_t j = r + 1 >= n ? r + 1 - n : 0; j <= r; ++j) {
      const double d = c[j] - shift;
      s1 += d;
      s2 += d * d;
    }
    record(r);
    previous = x;
    if (r == 0) {
      // The first window fills up: nothing leaves it yet.
      for (std::size_t i = 1; i < end; ++i) {
        const double v = c[i];
        sum += v;
        if (v != previous) last_change = i;
        const double d = v - shift;
        s1 += d;
        s2 += d * d;
        record(i);
        previous = v;
      }
    } else {
      for (std::size_t i = r + 1; i < end; ++i) {
        const double v = c[i], y = c[i - n];
        sum += v;
        sum -= y;
        if (v != previous) last_change = i;
        const double d = v - shift;
        s1 += d;
        s2 += d * d;
        const double e = y - shift;
        s1 -= e;
        s2 -= e * e;
        record(i);
        previous = v;
      }
    }
    if (end - finished >= kFinishEvery || end == size) {
      finish_bands(finished, end, count, mult, up, mid, dn);
      finished = end;
    }
  }
  // The bars before the first complete window have no bands.
  for (std::size_t i = 0; i + 1 < n && i < size; ++i) up[i] = mid[i] = dn[i] = std::nan("");
  return present(sum);
}

KindValues boll_values(const Bars& bars, const Params& params) {
  const std::size_t n = int_param(params, "period", 20);
  const double mult = float_param(params, "mult", 2.0);
  const std::size_t size = bars.size();
  if (n > size) return lines_of(missing_series(size), missing_series(size), missing_series(size));
  Series up(size), mid(size), dn(size);
  const double* c = bars.close.data();
  if (n >= 1 && boll_no_missing(c, size, n, mult, up.data(), mid.data(), dn.data())) {
    return lines_of(std::move(up), std::move(mid), std::move(dn));
  }
  // One pass: the incremental mean of sma_series, the running deviation, and both bands.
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

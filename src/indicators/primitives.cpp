/*
 * Computes rolling means, deviations, ranges, extremes and band formulas over double vectors in
 * which NaN marks a gap. The rolling operations first reject an unusable length with an
 * all-missing result, then walk the candles once in ascending order. Some carry a running state
 * from candle to candle; others recompute each complete window from its oldest value. No state
 * survives a call, so operations chain freely, each taking another's output as input. Results
 * built as a plain sized vector start uninitialised, so their loops must write every slot, whereas
 * those built by missing_series may skip positions.
 */
#include "indicators/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "indicators/rolling_deviation.hpp"
#include "indicators/window_extreme.hpp"

namespace indicators {

namespace {

// Never equal to itself, which is exactly what present() tests.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Besides guarding divisions by n, this keeps the unsigned index i + 1 - n from wrapping in the
// window loops.
bool usable_length(std::size_t n, std::size_t size) { return n >= 1 && n <= size; }

// The larger of two values, a missing one ignored (std::fmax without the library call).
inline double max_present(double a, double b) {
  // When both are missing this returns a, itself NaN, so the result is missing too.
  if (!present(b)) return a;
  if (!present(a)) return b;
  return a > b ? a : b;
}

// True range of candle i >= 1 against the previous close.
inline double range_at(Values highs, Values lows, Values closes, std::size_t i) {
  // A missing previous close makes both distances NaN, and max_present then falls back to high -
  // low. With high 12, low 10 and previous close 7 the range is max(2, 5, 3) = 5.
  const double p = closes[i - 1];
  return max_present(highs[i] - lows[i], max_present(std::fabs(highs[i] - p), std::fabs(lows[i] - p)));
}

// Sum of a window, added from the oldest value.
double window_sum(const double* first, std::size_t n) {
  // Summing afresh for each window keeps rounding error from carrying over from one window to the
  // next.
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += first[k];
  return sum;
}

// Whether each window of n ending at i holds a missing value, kept with a running count.
class MissingCount {
 public:
  // Holds only a view of the values, so the underlying vector must outlive this object.
  MissingCount(Values values, std::size_t n) : values_(values), n_(n) {}
  // Moves the window to end at i (called for i = 0, 1, ...); true when the window is complete and
  // holds no missing value.
  bool advance(std::size_t i) {
    // The count changes by one entering and one leaving value, so skipping or repeating an index
    // would corrupt it. With n = 3 and i = 5, value 5 enters, value 2 leaves, and the window
    // covers 3 to 5.
    if (!present(values_[i])) ++missing_;
    if (i >= n_ && !present(values_[i - n_])) --missing_;
    return i + 1 >= n_ && missing_ == 0;
  }

 private:
  Values values_;
  std::size_t n_;
  std::size_t missing_ = 0;
};

}  // namespace

Series missing_series(std::size_t size) { return Series(size, kNaN); }

Series sma_series(Values values, std::size_t n) {
  if (!usable_length(n, values.size())) return missing_series(values.size());
  Series out(values.size());
  const double dn = static_cast<double>(n);
  // The sum holds only present values and gaps are counted apart, because a single NaN added to it
  // could never be subtracted out again.
  double sum = 0;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    if (present(x)) sum += x; else ++missing;
    // The value leaving the window must be treated as it was on entry: subtracted if present,
    // otherwise taken off the gap count.
    if (i >= n) {
      const double y = values[i - n];
      if (present(y)) sum -= y; else --missing;
    }
    out[i] = (i + 1 >= n && missing == 0) ? sum / dn : kNaN;
  }
  return out;
}

Series ema_series(Values values, std::size_t n) {
  if (n == 0) return missing_series(values.size());
  Series out(values.size());
  // For n = 3 alpha is 0.5, so inputs 10, 20 give 10, 15.
  const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
  const double keep = 1.0 - alpha;
  std::size_t i = 0;
  // Leading gaps are written out explicitly, since the vector was not filled beforehand.
  for (; i < values.size() && !present(values[i]); ++i) out[i] = kNaN;
  if (i == values.size()) return out;
  double state = values[i];
  out[i] = state;
  for (++i; i < values.size(); ++i) {
    const double x = values[i];
    // A gap yields a missing output but leaves the state alone, so the mean resumes from its last
    // value.
    if (!present(x)) {
      out[i] = kNaN;
      continue;
    }
    state = keep * state + alpha * x;
    out[i] = state;
  }
  return out;
}

Series rma_series(Values values, std::size_t n) {
  Series out = missing_series(values.size());
  if (!usable_length(n, values.size())) return out;
  const double dn = static_cast<double>(n);
  const double k = 1.0 / dn;
  const double keep = 1.0 - k;
  std::size_t i = 0, seen = 0;
  double sum = 0;
  // The seed counts present values, not candles, so leading or interleaved gaps push the first
  // output later. On exit i already points past the seeding value, which the next loop must not
  // use twice.
  for (; i < values.size() && seen < n; ++i) {
    if (!present(values[i])) continue;
    sum += values[i];
    if (++seen == n) out[i] = sum / dn;
  }
  // Fewer than n present values never complete a seed, and the result stays all missing.
  if (seen < n) return out;
  double state = sum / dn;
  for (; i < values.size(); ++i) {
    const double x = values[i];
    if (!present(x)) continue;
    state = state * keep + x * k;
    out[i] = state;
  }
  return out;
}

Series wma_series(Values values, std::size_t n) {
  Series out = missing_series(values.size());
  if (!usable_length(n, values.size())) return out;
  // The sum of the weights 1 to n. For n = 3 it is 6, and the window 1, 2, 3 gives (1 + 4 + 9) / 6
  // = 2.33.
  const double divisor = static_cast<double>(n * (n + 1) / 2);
  MissingCount window(values, n);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // advance must run for every i, including those skipped here, to keep its count right.
    if (!window.advance(i)) continue;
    const double* first = values.data() + (i + 1 - n);
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += static_cast<double>(k + 1) * first[k];
    out[i] = sum / divisor;
  }
  return out;
}

Series stdev_series(Values values, std::size_t n) {
  Series out = missing_series(values.size());
  if (!usable_length(n, values.size())) return out;
  const double dn = static_cast<double>(n);
  MissingCount window(values, n);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!window.advance(i)) continue;
    const double* first = values.data() + (i + 1 - n);
    // The first pass finds the mean, the second the squared distances from it. The window 2, 4 has
    // mean 3 and squares 1 + 1, so the result is sqrt(2 / 2) = 1.
    const double mean = window_sum(first, n) / dn;
    double squares = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double d = first[k] - mean;
      squares += d * d;
    }
    out[i] = std::sqrt(squares / dn);
  }
  return out;
}

Series rolling_stdev_series(Values values, std::size_t n) {
  if (!usable_length(n, values.size())) return missing_series(values.size());
  Series out(values.size());
  RollingDeviation deviation(values.data(), n);
  // The deviation object is stepped through every index in order, and its return value fills each
  // slot.
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = deviation.advance(i);
  return out;
}

Series true_range_series(Values highs, Values lows, Values closes) {
  const std::size_t size = highs.size();
  Series out(size);
  if (size == 0) return out;
  // The first candle has no previous close, so range_at, which reads i - 1, starts at 1.
  out[0] = highs[0] - lows[0];
  for (std::size_t i = 1; i < size; ++i) out[i] = range_at(highs, lows, closes, i);
  return out;
}

Series atr_series(Values highs, Values lows, Values closes, std::size_t n) {
  const std::size_t size = highs.size();
  if (!usable_length(n, size)) return missing_series(size);
  // The Wilder mean of rma_series, fed the true range as it is formed.
  Series out(size);
  const double dn = static_cast<double>(n);
  const double k = 1.0 / dn;
  const double keep = 1.0 - k;
  std::size_t seen = 0;
  double sum = 0, state = kNaN;
  for (std::size_t i = 0; i < size; ++i) {
    const double tr = i == 0 ? highs[0] - lows[0] : range_at(highs, lows, closes, i);
    // Written first because the vector is uninitialised and several paths below leave this slot
    // without a value.
    out[i] = kNaN;
    if (!present(tr)) continue;
    if (seen < n) {
      sum += tr;
      // The n-th present range turns the sum into the seed. With n = 2, ranges 2, 4, 6 give 3 at
      // the second candle, then 3 * 0.5 + 6 * 0.5 = 4.5.
      if (++seen == n) out[i] = state = sum / dn;
    } else {
      out[i] = state = state * keep + tr * k;
    }
  }
  return out;
}

Series rsi_series(Values values, std::size_t n) {
  const std::size_t size = values.size();
  // n changes need n + 1 values, hence n must be strictly below the size.
  if (n == 0 || n >= size) return missing_series(size);
  Series out(size);
  // The first gap found diverts the whole calculation to the general path, which returns from
  // inside this loop. Reaching the loop's end proves there are no gaps, so the code below needs no
  // checks.
  for (double x : values) {
    if (present(x)) continue;
    out = missing_series(size);
    // With missing inputs the gains and losses go through the general Wilder mean, which skips
    // the missing changes on each side separately.
    Series gains(size - 1), losses(size - 1);
    for (std::size_t i = 1; i < size; ++i) {
      const double d = values[i] - values[i - 1];
      gains[i - 1] = d > 0 ? d : 0.0;
      losses[i - 1] = d > 0 ? 0.0 : -d;
    }
    const Series ag = rma_series(gains, n), al = rma_series(losses, n);
    // Change i - 1 leads into candle i, so the averages are shifted by one when written back.
    for (std::size_t i = 1; i < size; ++i) {
      const double g = ag[i - 1], l = al[i - 1];
      if (!present(g) || !present(l)) continue;
      out[i] = l != 0 ? 100.0 - 100.0 / (g / l + 1.0) : (g > 0 ? 100.0 : 50.0);
    }
    return out;
  }
  const double dn = static_cast<double>(n);
  const double k = 1.0 / dn;
  const double keep = 1.0 - k;
  double sum_gain = 0, sum_loss = 0;
  // Only the first n slots are filled here; out[n] and the loop after it write the rest.
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), kNaN);
  for (std::size_t i = 1; i <= n; ++i) {
    const double d = values[i] - values[i - 1];
    sum_gain += d > 0 ? d : 0.0;
    sum_loss += d > 0 ? 0.0 : -d;
  }
  double ag = sum_gain / dn, al = sum_loss / dn;
  auto rsi = [](double g, double l) {
    // Without losses the ratio has no divisor: the result is 100 if there were gains and 50 if
    // nothing moved. A gain of 2 against a loss of 1 gives 100 - 100 / 3 = 66.67.
    return l != 0 ? 100.0 - 100.0 / (g / l + 1.0) : (g > 0 ? 100.0 : 50.0);
  };
  out[n] = rsi(ag, al);
  for (std::size_t i = n + 1; i < size; ++i) {
    const double d = values[i] - values[i - 1];
    // Branch-free split of the change (a rise or fall is a coin toss to the branch predictor);
    // a zero change adds -0 or +0 to the loss, which leaves every sum unchanged.
    const double gain = d > 0.0 ? d : 0.0;
    const double loss = -d > 0.0 ? -d : 0.0;
    ag = ag * keep + gain * k;
    al = al * keep + loss * k;
    out[i] = rsi(ag, al);
  }
  return out;
}

std::size_t highest_high_index(Candles run) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < run.size(); ++i) {
    // The >= lets a later equal high take over: highs 5, 7, 7 give position 2.
    if (run[i].high >= run[best].high) best = i;
  }
  return best;
}

std::size_t lowest_low_index(Candles run) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < run.size(); ++i) {
    // The strict < keeps the earlier of equal lows: lows 3, 1, 1 give position 1.
    if (run[i].low < run[best].low) best = i;
  }
  return best;
}

namespace {

// Keeps candidate indices in a WindowExtreme and reads the winner at its front. Gaps are never
// pushed, so they cannot win, and a window left without candidates yields none.
template <typename Better>
Series rolling_extreme(Values values, std::size_t n, double none) {
  Series out = missing_series(values.size());
  if (!usable_length(n, values.size())) return out;
  WindowExtreme<Better> window(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (present(values[i])) window.push(i, values[i], values.data());
    if (i + 1 < n) continue;
    // Eviction must precede the read, or the front could lie outside the window. With n = 3 and i
    // = 4, indices below 2 are dropped.
    window.evict_before(i + 1 - n);
    out[i] = window.empty() ? none : values[window.front()];
  }
  return out;
}

}  // namespace

Series rolling_max(Values values, std::size_t n) { return rolling_extreme<LatestMax>(values, n, -kInf); }
Series rolling_min(Values values, std::size_t n) { return rolling_extreme<LatestMin>(values, n, kInf); }

// Tracks both extremes in one pass; lows must be as long as highs. If a window has neither highs
// nor lows, -inf + inf gives NaN, so the result is missing.
Series window_midline(Values highs, Values lows, std::size_t n) {
  Series out = missing_series(highs.size());
  if (!usable_length(n, highs.size())) return out;
  WindowExtreme<LatestMax> top(highs.size());
  WindowExtreme<LatestMin> bottom(lows.size());
  for (std::size_t i = 0; i < highs.size(); ++i) {
    if (present(highs[i])) top.push(i, highs[i], highs.data());
    if (present(lows[i])) bottom.push(i, lows[i], lows.data());
    if (i + 1 < n) continue;
    top.evict_before(i + 1 - n);
    bottom.evict_before(i + 1 - n);
    const double h = top.empty() ? -kInf : highs[top.front()];
    const double l = bottom.empty() ? kInf : lows[bottom.front()];
    out[i] = (h + l) * 0.5;
  }
  return out;
}

Series typical_price(Values highs, Values lows, Values closes) {
  Series out(highs.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (highs[i] + lows[i] + closes[i]) / 3.0;
  return out;
}

Series median_price(Values highs, Values lows) {
  Series out(highs.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (highs[i] + lows[i]) * 0.5;
  return out;
}

Series log_price(Values values) {
  Series out(values.size());
  // fmax discards a NaN operand and lifts zero or negative input to the floor, so the logarithm
  // never sees a value outside its domain.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::log(std::fmax(values[i], 1e-9));
  return out;
}

Series band_upper(Values middle, Values deviation, double k) {
  Series out(middle.size());
  // A gap in either input carries through the arithmetic. Middle 100, deviation 1.5 and k = 2 give
  // 103 here and 97 in band_lower.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = k * deviation[i] + middle[i];
  return out;
}

Series band_lower(Values middle, Values deviation, double k) {
  Series out(middle.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = middle[i] - k * deviation[i];
  return out;
}

Series percent_b(Values closes, Values middle, Values deviation, double k) {
  Series out = missing_series(middle.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double w = k * 2.0 * deviation[i];
    // A NaN width also fails this test, so gaps and collapsed bands both stay missing. The result
    // is 0 at the lower band and 1 at the upper one.
    if (w > 1e-12) out[i] = (closes[i] - (middle[i] - k * deviation[i])) / w;
  }
  return out;
}

Series band_width(Values middle, Values deviation, double k) {
  Series out = missing_series(middle.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The width is a fraction of the middle, not a percentage: 2 * 2 * 1.5 / 100 = 0.06.
    if (middle[i] > 0) out[i] = k * 2.0 * deviation[i] / middle[i];
  }
  return out;
}

Series percent_difference(Values a, Values b) {
  Series out = missing_series(a.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The difference is relative to b, so 110 against 100 gives 10; a b that is missing or nearly
    // zero leaves a gap.
    if (std::fabs(b[i]) > 1e-12) out[i] = (a[i] - b[i]) / b[i] * 100.0;
  }
  return out;
}

}  // namespace indicators

#pragma once
// Series operations shared by every indicator kind. A series is a vector of doubles aligned with the
// candles; a missing value is NaN. Each operation allocates its result once, at full length, filled
// with NaN, and writes only the positions it computes. A length outside what the operation needs
// (for most, 1 <= n <= size) gives the all-missing vector, never an error. Pure; any thread.

#include <cstddef>
#include <memory>
#include <utility>
#include <span>
#include <vector>

#include "models/candle.hpp"

namespace indicators {

// Leaves the elements of `Series(n)` uninitialised: every operation writes each position once
// itself, so a zero-fill pass over a million-bar vector would be wasted memory traffic.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}  // NOLINT: rebinding copy
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Series = std::vector<double, DefaultInitAllocator<double>>;
using Values = std::span<const double>;
using Candles = std::span<const models::Candle>;

inline bool present(double v) { return v == v; }

// A vector of `size` missing values.
Series missing_series(std::size_t size);

// Rolling simple mean with an incremental sum; a window holding a missing value has none.
Series sma_series(Values values, std::size_t n);
// Exponential mean, factor 2/(n+1), seeded by the first present value; no warm-up. n = 0: missing.
Series ema_series(Values values, std::size_t n);
// Wilder's mean: seeded by the mean of the first n present values, then factor 1/n.
Series rma_series(Values values, std::size_t n);
// Linearly weighted mean (weights 1..n, newest heaviest), each window summed afresh.
Series wma_series(Values values, std::size_t n);
// Rolling population standard deviation, two passes over each complete window.
Series stdev_series(Values values, std::size_t n);
// The same deviation kept with running sums re-based every n bars, and an exact 0 over windows of
// equal values. Agrees with stdev_series within far less than the four-decimal output rounding;
// used where no threshold test or colour comparison depends on the last bits.
Series rolling_stdev_series(Values values, std::size_t n);

// True range per candle from the high, low and close columns; candle 0 is high - low.
Series true_range_series(Values highs, Values lows, Values closes);
// Average true range: rma_series of the true range, in one pass.
Series atr_series(Values highs, Values lows, Values closes, std::size_t n);
// Wilder relative strength index; needs 1 <= n < size, first value at index n.
Series rsi_series(Values values, std::size_t n);

// Position of the highest high in a non-empty run (the last of equal highs wins).
std::size_t highest_high_index(Candles run);
// Position of the lowest low in a non-empty run (the first of equal lows wins).
std::size_t lowest_low_index(Candles run);

// Highest (lowest) value of each trailing window of n, missing values ignored; a window without any
// present value gives -inf (+inf). Values from index n - 1; needs 1 <= n <= size.
Series rolling_max(Values values, std::size_t n);
Series rolling_min(Values values, std::size_t n);
// (highest high + lowest low) / 2 of each trailing window of n.
Series window_midline(Values highs, Values lows, std::size_t n);

// (high + low + close) / 3 and (high + low) * 0.5 per candle.
Series typical_price(Values highs, Values lows, Values closes);
Series median_price(Values highs, Values lows);
// ln(max(v, 1e-9)); a missing value gives ln(1e-9).
Series log_price(Values values);

Series band_upper(Values middle, Values deviation, double k);
Series band_lower(Values middle, Values deviation, double k);
Series percent_b(Values closes, Values middle, Values deviation, double k);
Series band_width(Values middle, Values deviation, double k);
Series percent_difference(Values a, Values b);

}  // namespace indicators

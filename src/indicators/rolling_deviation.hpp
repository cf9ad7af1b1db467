#pragma once
// Running population deviation of a trailing window, O(1) per bar. Sums of (x - shift) with a
// recent value as shift keep the sums small; every n bars they are formed afresh, so rounding
// cannot accumulate; a window of equal values answers exactly 0.

#include <cmath>
#include <cstddef>

#include "indicators/primitives.hpp"

namespace indicators {

class RollingDeviation {
 public:
  RollingDeviation(const double* values, std::size_t n) : v_(values), n_(n), inv_n_(1.0 / static_cast<double>(n)) {}

  // Moves the window to end at i (i = 0, 1, ... in order) and answers its deviation, or NaN when
  // the window is incomplete or holds a missing value.
  double advance(std::size_t i) {
    const double x = v_[i];
    if (present(x)) {
      add(x, 1.0);
      equal_run_ = (i > 0 && x == v_[i - 1]) ? equal_run_ + 1 : 1;
    } else {
      ++missing_;
      equal_run_ = 0;
    }
    if (i >= n_) {
      const double y = v_[i - n_];
      if (present(y)) add(y, -1.0); else --missing_;
    }
    if (until_rebase_ == 0 && present(x)) rebase(i);
    if (until_rebase_ > 0) --until_rebase_;
    if (i + 1 < n_ || missing_ != 0) return std::nan("");
    if (equal_run_ >= n_) return 0.0;
    const double mean = s1_ * inv_n_;
    const double var = s2_ * inv_n_ - mean * mean;
    return var > 0 ? std::sqrt(var) : 0.0;
  }

 private:
  void add(double x, double sign) {
    const double d = x - shift_;
    s1_ += sign * d;
    s2_ += sign * (d * d);
  }
  void rebase(std::size_t i) {
    shift_ = v_[i];
    s1_ = s2_ = 0;
    for (std::size_t k = (i + 1 >= n_ ? i + 1 - n_ : 0); k <= i; ++k) {
      if (present(v_[k])) add(v_[k], 1.0);
    }
    until_rebase_ = n_;
  }

  const double* v_;
  std::size_t n_;
  double inv_n_;
  double shift_ = 0, s1_ = 0, s2_ = 0;
  std::size_t missing_ = 0, equal_run_ = 0, until_rebase_ = 0;
};

}  // namespace indicators

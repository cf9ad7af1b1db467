#pragma once
// Running extreme of a trailing window in amortised O(1) per bar (a monotonic queue of indices).
// Exact: it answers the same value a scan of the window would.

#include <cstddef>
#include <vector>

namespace indicators {

// `Better(a, b)` is true when a new value a displaces an older value b (for the latest of equal
// maxima: a >= b; for the latest of equal minima: a <= b). The queue holds at most `capacity`
// indices; pushes must come in ascending index order.
template <typename Better>
class WindowExtreme {
 public:
  explicit WindowExtreme(std::size_t capacity) : slots_(capacity) {}

  // Adds value x at index i (missing values are simply not pushed by callers).
  void push(std::size_t i, double x, const double* values) {
    while (tail_ > head_ && Better{}(x, values[slots_[tail_ - 1]])) --tail_;
    slots_[tail_++] = i;
  }
  // Drops the indices older than `first` (the oldest index of the window).
  void evict_before(std::size_t first) {
    while (head_ < tail_ && slots_[head_] < first) ++head_;
  }
  bool empty() const { return head_ == tail_; }
  std::size_t front() const { return slots_[head_]; }

 private:
  std::vector<std::size_t> slots_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

struct LatestMax {
  bool operator()(double a, double b) const { return a >= b; }
};
struct LatestMin {
  bool operator()(double a, double b) const { return a <= b; }
};

}  // namespace indicators

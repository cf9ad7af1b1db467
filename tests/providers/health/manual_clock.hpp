/*
 * Supplies runtime::Clock from two atomic millisecond counters, one for wall time and one for
 * monotonic time. advance() moves both by the same amount, while set_wall_ms() changes wall time
 * alone.
 */
#pragma once
// A clock that only moves when a test moves it.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "runtime/clock.hpp"

namespace providers_test {

class ManualClock final : public runtime::Clock {
 public:
  explicit ManualClock(std::int64_t wall_ms = 1'700'000'000'000) : wall_ms_(wall_ms) {}
  std::int64_t now_ms() const override { return wall_ms_.load(); }
  std::chrono::steady_clock::time_point now_mono() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_ms_.load()));
  }
  void advance(std::chrono::milliseconds by) {
    wall_ms_ += by.count();
    mono_ms_ += by.count();
  }
  // Acts like a system clock being set: time spans measured with now_mono() stay unaffected.
  void set_wall_ms(std::int64_t ms) { wall_ms_ = ms; }

 private:
  std::atomic<std::int64_t> wall_ms_;
  std::atomic<std::int64_t> mono_ms_{1'000'000};
};

}  // namespace providers_test

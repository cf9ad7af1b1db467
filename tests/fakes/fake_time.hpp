#pragma once
// A settable clock and a sleeper that records instead of sleeping, for components that take a
// runtime::Clock and runtime::Sleeper. Thread-safe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/wake_signal.hpp"

namespace fakes {

class FakeClock : public runtime::Clock {
 public:
  explicit FakeClock(std::int64_t now_ms = 1'715'324'400'000) : now_ms_(now_ms) {}
  std::int64_t now_ms() const override { return now_ms_.load(); }
  std::chrono::steady_clock::time_point now_mono() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_ms_.load()));
  }
  void set_now_ms(std::int64_t now_ms) { now_ms_ = now_ms; }
  void advance(std::chrono::milliseconds by) {
    now_ms_ += by.count();
    mono_ms_ += by.count();
  }

 private:
  std::atomic<std::int64_t> now_ms_;
  std::atomic<std::int64_t> mono_ms_{0};
};

// Records every requested sleep and returns at once; advances `clock` by the slept time when
// one is given.
class RecordingSleeper : public runtime::Sleeper {
 public:
  explicit RecordingSleeper(FakeClock* clock = nullptr) : clock_(clock) {}
  void sleep_for(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
    }
    if (clock_ != nullptr) clock_->advance(duration);
  }
  bool sleep_or_wake(std::chrono::milliseconds duration, runtime::WakeSignal&) override {
    sleep_for(duration);
    return false;
  }
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  FakeClock* clock_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace fakes

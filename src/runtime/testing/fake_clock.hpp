#pragma once
// A clock and a sleeper for tests: time moves only when the test (or a sleep) moves it, so
// schedules, cool-downs and retries run without real waiting. Thread-safe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/clock.hpp"

namespace runtime::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t start_ms = 1'700'000'000'000) : wall_ms_(start_ms) {}

  std::int64_t now_ms() const override { return wall_ms_.load(); }
  std::chrono::steady_clock::time_point now_mono() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(mono_ms_.load()));
  }

  // Moves both clocks forward.
  void advance(std::chrono::milliseconds by) {
    wall_ms_ += by.count();
    mono_ms_ += by.count();
  }
  // Sets the wall clock only (the monotonic clock never goes back).
  void set_wall_ms(std::int64_t ms) { wall_ms_ = ms; }

 private:
  std::atomic<std::int64_t> wall_ms_;
  std::atomic<std::int64_t> mono_ms_{1'000'000};
};

// Sleeps return at once after advancing the clock by the requested time. A raised wake signal
// ends sleep_or_wake without advancing. `on_sleep`, when set, runs after every sleep (tests use
// it to change the world between iterations of a loop or to stop it).
class FakeSleeper final : public Sleeper {
 public:
  explicit FakeSleeper(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

  void sleep_for(std::chrono::milliseconds duration) override {
    record(duration);
    clock_->advance(duration);
    notify(duration);
  }

  bool sleep_or_wake(std::chrono::milliseconds duration, WakeSignal& signal) override;

  // Every requested duration, in order.
  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  void set_on_sleep(std::function<void(std::chrono::milliseconds)> hook) {
    std::lock_guard lock(mutex_);
    on_sleep_ = std::move(hook);
  }

 private:
  void record(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
  }
  void notify(std::chrono::milliseconds duration) {
    std::function<void(std::chrono::milliseconds)> hook;
    {
      std::lock_guard lock(mutex_);
      hook = on_sleep_;
    }
    if (hook) hook(duration);
  }

  std::shared_ptr<FakeClock> clock_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::function<void(std::chrono::milliseconds)> on_sleep_;
};

}  // namespace runtime::testing

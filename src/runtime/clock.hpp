#pragma once
// Injectable time: every component that reads the clock or sleeps takes a Clock and a Sleeper, so
// tests run schedules, cool-downs and retries without real waiting.

#include <chrono>
#include <cstdint>
#include <memory>

namespace runtime {

class WakeSignal;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, Unix milliseconds. Any thread.
  virtual std::int64_t now_ms() const = 0;
  // Monotonic time for durations and cool-downs. Any thread.
  virtual std::chrono::steady_clock::time_point now_mono() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Sleeps for `duration`. Any thread.
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Sleeps for at most `duration` or until `signal` is raised (its permit is consumed); returns
  // true when woken by the signal. Any thread.
  virtual bool sleep_or_wake(std::chrono::milliseconds duration, WakeSignal& signal) = 0;
};

// The real clock and sleeper of production.
std::shared_ptr<Clock> system_clock();
std::shared_ptr<Sleeper> system_sleeper();

}  // namespace runtime

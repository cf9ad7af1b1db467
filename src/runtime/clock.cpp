/*
 * Implements the clock and sleeper interfaces on the standard library and hands out one shared
 * instance of each. Interruptible sleeps are delegated to the wake signal, so a permit stored
 * beforehand ends them at once.
 */
#include "runtime/clock.hpp"

#include <thread>

#include "runtime/wake_signal.hpp"

namespace runtime {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  std::chrono::steady_clock::time_point now_mono() const override { return std::chrono::steady_clock::now(); }
};

class SystemSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  bool sleep_or_wake(std::chrono::milliseconds duration, WakeSignal& signal) override {
    return signal.wait_for(duration);
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  // Initialisation of a function-local static is thread-safe, so concurrent first callers get the
  // same instance.
  static auto clock = std::make_shared<SystemClock>();
  return clock;
}

std::shared_ptr<Sleeper> system_sleeper() {
  static auto sleeper = std::make_shared<SystemSleeper>();
  return sleeper;
}

}  // namespace runtime

/*
 * Records the requested sleep, then takes a stored permit or advances the fake clock, and runs the
 * hook last either way.
 */
#include "runtime/testing/fake_clock.hpp"

#include "runtime/wake_signal.hpp"

namespace runtime::testing {

bool FakeSleeper::sleep_or_wake(std::chrono::milliseconds duration, WakeSignal& signal) {
  record(duration);
  bool woken = signal.try_take();
  if (!woken) clock_->advance(duration);
  notify(duration);
  return woken;
}

}  // namespace runtime::testing

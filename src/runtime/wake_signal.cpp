/*
 * Keeps the permit as a flag under the mutex, so a raise is not lost when nobody is waiting.
 */
#include "runtime/wake_signal.hpp"

namespace runtime {

void WakeSignal::raise() {
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
  }
  cv_.notify_one();
}

void WakeSignal::wait() {
  std::unique_lock lock(mutex_);
  // The predicate returns at once for a stored permit and ignores spurious wake-ups.
  cv_.wait(lock, [this] { return permit_; });
  permit_ = false;
}

bool WakeSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return permit_; })) return false;
  permit_ = false;
  return true;
}

bool WakeSignal::try_take() {
  std::lock_guard lock(mutex_);
  bool had = permit_;
  permit_ = false;
  return had;
}

}  // namespace runtime

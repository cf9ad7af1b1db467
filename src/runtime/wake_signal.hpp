#pragma once
// A wake-up signal with one stored permit: raising it while nobody waits makes the next wait return
// at once, and several raises before a wait count as one.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace runtime {

class WakeSignal {
 public:
  // Stores the permit and wakes one waiter. Any thread.
  void raise();

  // Blocks until a permit is available, then consumes it. Any thread.
  void wait();

  // Waits at most `timeout`; returns true when woken by a permit (which is consumed), false on
  // time-out. Any thread.
  bool wait_for(std::chrono::milliseconds timeout);

  // Consumes a stored permit without waiting; returns whether there was one.
  bool try_take();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
};

}  // namespace runtime

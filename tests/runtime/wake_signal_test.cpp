/*
 * Checks that raises made before a wait leave a single permit, and that a raise from another
 * thread ends a wait.
 */
#include "runtime/wake_signal.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(WakeSignal, RaiseBeforeWaitIsStoredAsOnePermit) {
  runtime::WakeSignal signal;
  signal.raise();
  signal.raise();
  signal.raise();
  EXPECT_TRUE(signal.wait_for(0ms));
  // Several raises count as one: the second wait times out.
  EXPECT_FALSE(signal.wait_for(10ms));
}

TEST(WakeSignal, RaiseWakesAWaiterOnAnotherThread) {
  runtime::WakeSignal signal;
  std::thread raiser([&] {
    std::this_thread::sleep_for(20ms);
    signal.raise();
  });
  EXPECT_TRUE(signal.wait_for(5s));
  raiser.join();
  // The successful wait used up the permit, so none is left.
  EXPECT_FALSE(signal.try_take());
}

/*
 * Checks that a pool survives a throwing job, that the process-wide pools run work, and that the
 * fake sleeper either advances its clock or takes a permit.
 */
#include "runtime/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "runtime/testing/fake_clock.hpp"
#include "runtime/wake_signal.hpp"

TEST(ThreadPool, RunsEveryJobAndSurvivesAThrowingOne) {
  // Must outlive the pool, whose jobs hold a reference to it.
  std::atomic<int> done{0};
  {
    runtime::ThreadPool pool(3);
    // Capture starts before the throwing job is posted, so its message cannot slip past.
    testing::internal::CaptureStderr();
    pool.post([] { throw std::runtime_error("bad job"); });
    for (int i = 0; i < 100; ++i) pool.post([&] { ++done; });
  }  // the destructor drains the queue
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad job"), std::string::npos);
  EXPECT_EQ(done.load(), 100);
}

TEST(ThreadPool, ProcessPoolsRunJobs) {
  std::promise<int> from_async, from_blocking;
  runtime::async_pool().post([&] { from_async.set_value(1); });
  runtime::blocking_pool().post([&] { from_blocking.set_value(2); });
  EXPECT_EQ(from_async.get_future().get() + from_blocking.get_future().get(), 3);
}

TEST(FakeSleeper, AdvancesTheClockOrReturnsOnAStoredPermit) {
  auto clock = std::make_shared<runtime::testing::FakeClock>(1000);
  runtime::testing::FakeSleeper sleeper(clock);
  runtime::WakeSignal signal;
  EXPECT_FALSE(sleeper.sleep_or_wake(std::chrono::seconds(15), signal));
  EXPECT_EQ(clock->now_ms(), 16000);
  // Two raises leave one permit: the 120 s sleep takes it and the clock stays at 16000, then the 1
  // s sleep runs in full, giving 16000 + 1000 + 5 = 17005.
  signal.raise();
  signal.raise();
  EXPECT_TRUE(sleeper.sleep_or_wake(std::chrono::seconds(120), signal));
  EXPECT_EQ(clock->now_ms(), 16000);
  EXPECT_FALSE(sleeper.sleep_or_wake(std::chrono::seconds(1), signal));
  sleeper.sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sleeper.sleeps().size(), 4u);
  EXPECT_EQ(clock->now_ms(), 17005);
}

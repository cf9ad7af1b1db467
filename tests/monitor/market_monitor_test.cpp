#include "monitor/market_monitor.hpp"

#include <gtest/gtest.h>

#include "monitor_fixture.hpp"

namespace monitor_test {
namespace {

using namespace std::chrono_literals;
using providers::router::SnapshotBatch;

class MarketMonitorTest : public MonitorTest {
 protected:
  void run(std::size_t polls) { monitor::run_market_monitor(handle_, services_, {.max_polls = polls}); }
};

TEST_F(MarketMonitorTest, WaitsThreeSecondsThenBySession) {
  watch({"600519.SH"});
  // 11:35:50 UTC+8: the first poll at 11:35:53 is in the session (15 s), the next at 11:36:08 not.
  clock_->set_wall_ms(china_ms(2024, 3, 6, 11, 35, 50));
  run(3);
  EXPECT_EQ(sleeper_->sleeps(), (std::vector<std::chrono::milliseconds>{3s, 15s, 120s}));
  EXPECT_EQ(world_->snapshot_calls().size(), 3u);
  for (const auto& call : world_->snapshot_calls()) EXPECT_FALSE(call.allow_fallback);
}

TEST_F(MarketMonitorTest, AWakeEndsTheWaitAndManyWakesCountAsOne) {
  watch({"600519.SH"});
  clock_->set_wall_ms(china_ms(2024, 3, 6, 20, 0, 0));
  std::vector<std::int64_t> poll_times;
  world_->on_fetch = [&] {
    poll_times.push_back(clock_->now_ms());
    // Three saves of enabled alerts during the first poll.
    if (poll_times.size() == 1) {
      for (int i = 0; i < 3; ++i) state_->monitor_wake.raise();
    }
  };
  run(3);
  ASSERT_EQ(poll_times.size(), 3u);
  // The wait after the first poll ends at once (no time passes); the one after the second runs out.
  EXPECT_EQ(poll_times[1], poll_times[0]);
  EXPECT_EQ(poll_times[2] - poll_times[1], 120'000);
  EXPECT_EQ(sleeper_->sleeps(), (std::vector<std::chrono::milliseconds>{3s, 120s, 120s}));
}

TEST_F(MarketMonitorTest, AWakeDuringTheStartDelayShortensTheFirstWait) {
  watch({"600519.SH"});
  clock_->set_wall_ms(china_ms(2024, 3, 6, 20, 0, 0));
  state_->monitor_wake.raise();
  std::vector<std::int64_t> poll_times;
  world_->on_fetch = [&] { poll_times.push_back(clock_->now_ms()); };
  run(2);
  ASSERT_EQ(poll_times.size(), 2u);
  EXPECT_EQ(poll_times[0], china_ms(2024, 3, 6, 20, 0, 3));
  EXPECT_EQ(poll_times[1], poll_times[0]);
}

TEST_F(MarketMonitorTest, AFailedPollIsLoggedAndTheLoopGoesOn) {
  watch({"600519.SH"});
  world_->answer = [](const std::vector<std::string>&) { return util::Result<SnapshotBatch>(util::make_error("boom")); };
  testing::internal::CaptureStderr();
  run(2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "background market monitor poll error: boom\nbackground market monitor poll error: boom\n");
  EXPECT_EQ(world_->snapshot_calls().size(), 2u);
}

}  // namespace
}  // namespace monitor_test

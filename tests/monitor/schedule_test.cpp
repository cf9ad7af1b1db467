/*
 * Pins the monitor's timing rules: when the mainland share session is open, how long the poll
 * waits, whether a symbol's tail gets a pass, and how waits grow after failures. The functions
 * under test take the instant as epoch milliseconds, so the tables feed them fixed moments and
 * need no clock. Share hours are judged in UTC+8, while currency and metal weekends are judged in
 * UTC.
 */
#include "monitor/schedule.hpp"

#include <gtest/gtest.h>

#include "monitor_fixture.hpp"

namespace monitor_test {
namespace {

using namespace std::chrono_literals;

// 2024-03-06 is a Wednesday; 03-08 a Friday, 03-09 a Saturday, 03-10 a Sunday, 03-11 a Monday.
TEST(TradingSession, EdgesAndWeekendsByUtcInstant) {
  struct Row {
    const char* what;
    std::int64_t at;
    bool open;
  };
  // Opening seconds count and closing seconds do not: 09:15:00 is open, 11:36:00 is shut, and the
  // afternoon runs from 12:55:00 up to but not including 15:06:00.
  const Row rows[] = {
      {"09:14:59 UTC+8", utc_ms(2024, 3, 6, 1, 14, 59), false},
      {"09:15:00", utc_ms(2024, 3, 6, 1, 15, 0), true},
      {"11:35:59", utc_ms(2024, 3, 6, 3, 35, 59), true},
      {"11:36:00", utc_ms(2024, 3, 6, 3, 36, 0), false},
      {"12:54:59", utc_ms(2024, 3, 6, 4, 54, 59), false},
      {"12:55:00", utc_ms(2024, 3, 6, 4, 55, 0), true},
      {"15:05:59", utc_ms(2024, 3, 6, 7, 5, 59), true},
      {"15:06:00", utc_ms(2024, 3, 6, 7, 6, 0), false},
      {"Wednesday 10:00 UTC+8 is 02:00 UTC", utc_ms(2024, 3, 6, 2, 0, 0), true},
      {"Wednesday 10:00 UTC is 18:00 UTC+8", utc_ms(2024, 3, 6, 10, 0, 0), false},
      {"Saturday 10:00 UTC+8", china_ms(2024, 3, 9, 10, 0, 0), false},
      {"Sunday 13:00 UTC+8", china_ms(2024, 3, 10, 13, 0, 0), false},
      {"Friday 23:30 UTC is Saturday 07:30 UTC+8", utc_ms(2024, 3, 8, 23, 30, 0), false},
      {"Sunday 17:20 UTC is Monday 01:20 UTC+8", utc_ms(2024, 3, 10, 17, 20, 0), false},
      {"Monday 09:30 UTC+8 is Monday 01:30 UTC", utc_ms(2024, 3, 11, 1, 30, 0), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(monitor::is_cn_trading_session(row.at), row.open) << row.what;
    EXPECT_EQ(monitor::monitor_poll_wait(row.at), row.open ? 15s : 120s) << row.what;
  }
}

TEST(TailSchedule, CycleByMarketAndCalendar) {
  const std::int64_t wed_session = china_ms(2024, 3, 6, 10, 0, 0);
  const std::int64_t wed_evening = china_ms(2024, 3, 6, 20, 0, 0);
  const std::int64_t fri_23_utc = utc_ms(2024, 3, 8, 23, 0, 0);  // Saturday 07:00 UTC+8
  const std::int64_t sat_00_utc = utc_ms(2024, 3, 9, 0, 0, 0);
  struct Row {
    const char* symbol;
    std::int64_t at;
    bool pass;
    std::chrono::seconds interval;
  };
  // An idle cycle has interval 0. FX and metals stop at Saturday 00:00 UTC and resume at Monday
  // 00:00 UTC, so Friday 23:00 UTC still gets a pass.
  const Row rows[] = {
      {"", wed_session, false, 0s},
      {"600519.SH", wed_session, true, 3s},
      {"600519.SH", wed_evening, false, 0s},
      {"BTCUSDT.CRYPTO", wed_evening, true, 2s},
      {"BTCUSDT.CRYPTO", sat_00_utc, true, 2s},
      {"USDCNH.FX", fri_23_utc, true, 3s},
      {"USDCNH.FX", sat_00_utc, false, 0s},
      {"XAU.METAL", fri_23_utc, true, 3s},
      {"XAU.METAL", utc_ms(2024, 3, 10, 23, 59, 59), false, 0s},
      {"XAU.METAL", utc_ms(2024, 3, 11, 0, 0, 0), true, 3s},
      {"00700.HK", wed_session, false, 0s},
      {"AAPL.US", wed_session, false, 0s},
      {"WHATEVER", wed_session, false, 0s},
  };
  for (const Row& row : rows) {
    const monitor::TailCycle cycle = monitor::tail_cycle_for(row.symbol, row.at);
    EXPECT_EQ(cycle.pass, row.pass) << row.symbol << " at " << row.at;
    EXPECT_EQ(cycle.interval, row.interval) << row.symbol << " at " << row.at;
  }
}

TEST(TailSchedule, BackOffAfterFailures) {
  // The wait is the failure count times the interval, up to a cap: with 3 s the fourth failure
  // would give 12 s and gets 10 s.
  const std::vector<std::chrono::seconds> two{2s, 4s, 6s, 8s, 8s, 8s};
  const std::vector<std::chrono::seconds> three{3s, 6s, 9s, 10s, 10s, 10s};
  for (std::uint32_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(monitor::tail_failure_wait(n, 2s), two[n - 1]) << n;
    EXPECT_EQ(monitor::tail_failure_wait(n, 3s), three[n - 1]) << n;
  }
  // Twice this largest 32-bit count is 8,589,934,590, which no longer fits 32 bits; the cap must
  // still come out.
  EXPECT_EQ(monitor::tail_failure_wait(4'294'967'295u, 2s), 8s);
}

}  // namespace
}  // namespace monitor_test

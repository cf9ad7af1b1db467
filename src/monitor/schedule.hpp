#pragma once
// When the background loops work: the A-share trading session in UTC+8, the monitor's wait
// between polls, and the tail reconciler's cycle per market with its back-off after failures.
// Pure functions of an instant (Unix milliseconds); any thread.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace monitor {

// Wait of the monitor loop inside and outside the session.
inline constexpr std::chrono::seconds kSessionPollWait{15};
inline constexpr std::chrono::seconds kOffSessionPollWait{120};
// Wait of an idle reconciler cycle, and the longest wait after failed passes.
inline constexpr std::chrono::seconds kTailIdleWait{15};
inline constexpr std::chrono::seconds kTailMaxFailureWait{10};

// Monday to Friday of the UTC+8 calendar, minute of the day (seconds dropped) in 555..695 or
// 775..905: 09:15:00-11:35:59 and 12:55:00-15:05:59. No holiday calendar.
bool is_cn_trading_session(std::int64_t epoch_ms);

// Monday to Friday of the UTC calendar (no UTC+8 shift): the forex and metals week.
bool is_utc_weekday(std::int64_t epoch_ms);

// The monitor's wait after a poll that ended at `epoch_ms`: 15 s in the session, else 120 s.
std::chrono::seconds monitor_poll_wait(std::int64_t epoch_ms);

// One reconciler cycle for the trimmed focused symbol: a pass with its interval, or idle.
struct TailCycle {
  bool pass = false;
  std::chrono::seconds interval{0};  // 2 s or 3 s for a pass; 0 when idle
};

// Empty symbol: idle. A-shares: 3 s in the session, else idle. Crypto: always 2 s. Forex and
// metals: 3 s on UTC weekdays, else idle. Hong Kong, US and others: idle.
TailCycle tail_cycle_for(std::string_view symbol, std::int64_t epoch_ms);

// The wait after `failure_count` consecutive failed passes (at least 1) at `interval`:
// min(min(failure_count, 4) x interval, 10 s).
std::chrono::seconds tail_failure_wait(std::uint32_t failure_count, std::chrono::seconds interval);

}  // namespace monitor

/*
 * Turns an instant, and for the reconciler a symbol, into a wait or a poll interval. Both loops
 * share the A-share session test, while forex and metals use a separate UTC weekday test. No state
 * is kept: the caller passes the failure count in.
 */
#include "monitor/schedule.hpp"

#include <algorithm>

#include "providers/provider.hpp"
#include "runtime/china_time.hpp"

namespace monitor {

namespace {

constexpr int kMorningOpen = 9 * 60 + 15;     // 555
constexpr int kMorningClose = 11 * 60 + 35;   // 695
constexpr int kAfternoonOpen = 12 * 60 + 55;  // 775
constexpr int kAfternoonClose = 15 * 60 + 5;  // 905

constexpr std::chrono::seconds kCryptoInterval{2};
constexpr std::chrono::seconds kSessionInterval{3};

// Plain division truncates toward zero, which would put instants before 1970 in the wrong day: -1
// ms must give day -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool is_cn_trading_session(std::int64_t epoch_ms) {
  namespace ct = runtime::china_time;
  if (!ct::is_weekday(epoch_ms)) return false;
  const int minute = ct::minute_of_day(epoch_ms);
  // Both bounds are inclusive whole minutes, so 11:35:59 is minute 695 and still inside, while
  // 11:36:00 is 696 and outside.
  return (minute >= kMorningOpen && minute <= kMorningClose) ||
         (minute >= kAfternoonOpen && minute <= kAfternoonClose);
}

bool is_utc_weekday(std::int64_t epoch_ms) {
  // 1970-01-01 was a Thursday: day 0 has index 3 when Monday is 0.
  std::int64_t weekday = (floor_div(epoch_ms, runtime::china_time::kDayMs) + 3) % 7;
  // The remainder keeps the dividend's sign: day -5 gives -2, which becomes 5, a Saturday.
  if (weekday < 0) weekday += 7;
  return weekday < 5;
}

std::chrono::seconds monitor_poll_wait(std::int64_t epoch_ms) {
  return is_cn_trading_session(epoch_ms) ? kSessionPollWait : kOffSessionPollWait;
}

TailCycle tail_cycle_for(std::string_view symbol, std::int64_t epoch_ms) {
  if (symbol.empty()) return {};
  using providers::provider::Market;
  switch (Market::from_thscode(symbol)) {
    case Market::Cn:
      if (is_cn_trading_session(epoch_ms)) return {true, kSessionInterval};
      return {};
    case Market::Crypto:
      return {true, kCryptoInterval};
    case Market::Forex:
    case Market::Metal:
      if (is_utc_weekday(epoch_ms)) return {true, kSessionInterval};
      return {};
    default:
      return {};
  }
}

std::chrono::seconds tail_failure_wait(std::uint32_t failure_count, std::chrono::seconds interval) {
  // Capping the count first keeps the product small. At 3 s the waits run 3, 6, 9, then 10 s; at 2
  // s they stop at 8 s.
  const auto steps = static_cast<std::int64_t>(std::min<std::uint32_t>(failure_count, 4));
  return std::min(std::chrono::seconds(steps * interval.count()), kTailMaxFailureWait);
}

}  // namespace monitor

/*
 * Picks the order of the daily services for a market and decides from China dates whether stored
 * bars are recent enough. The chain holds views of string literals, so they stay valid after the
 * call.
 */
#include "providers/router/daily_chain.hpp"

#include "providers/calendar.hpp"
#include "util/text.hpp"

namespace providers::router {

using provider::Market;
namespace cal = calendar;

std::vector<std::string_view> daily_provider_chain(Market market, std::string_view policy, bool fuyao_key_set) {
  switch (market) {
    case Market::Cn:
      if (!fuyao_key_set) return {"tickflow", "tencent", "yahoo"};
      if (util::trim(policy) == "fuyao_first") return {"fuyao", "tencent", "tickflow", "yahoo"};
      return {"tickflow", "tencent", "fuyao", "yahoo"};
    case Market::Hk: return {"tencent", "tickflow", "yahoo"};
    case Market::Us: return {"yahoo", "tickflow"};
    default: return {"tickflow", "yahoo"};
  }
}

bool is_daily_cache_fresh(std::int64_t last_date_ms, std::int64_t now_ms, std::string_view adjust) {
  const std::optional<std::int64_t> last_day = cal::china_day_of_ms(last_date_ms);
  const std::optional<std::int64_t> today = cal::china_day_of_ms(now_ms);
  if (!last_day || !today) return false;
  if (*last_day >= *today) return true;
  const int weekday = cal::weekday(*today);
  const std::int64_t china_seconds = cal::floor_div(now_ms, 1000) + cal::kChinaOffsetSeconds;
  const std::int64_t time_of_day = china_seconds - *today * cal::kSecondsPerDay;
  // Reached only when the last bar is older than today, so a "backward" series that already has
  // today's bar stays fresh after 15:05.
  if (adjust == "backward" && weekday < 5 && time_of_day >= 15 * 3600 + 5 * 60) return false;
  // Weekday 0 is Monday and 6 is Sunday, so a Friday bar passes on both days.
  const int allowed_lag = weekday == 0 ? 3 : weekday == 6 ? 2 : 1;
  return *last_day >= *today - allowed_lag;
}

}  // namespace providers::router

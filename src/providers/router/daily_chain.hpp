#pragma once
// The pieces every daily-history path walks with: the market's ordered daily services and the rule
// that says whether a stored daily series is good for today. Pure, any thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "providers/provider.hpp"

namespace providers::router {

// Daily services of `market`, in order. `policy` is the setting "data_source_policy" ("auto" when
// absent); "fuyao_first" (exact after trimming) only matters for A-shares with a key.
std::vector<std::string_view> daily_provider_chain(provider::Market market, std::string_view policy,
                                                   bool fuyao_key_set);

// Whether a stored daily series whose last bar is stamped `last_date_ms` may be served at
// `now_ms` without a fetch, by China (UTC+8) dates: a bar dated today is fresh; otherwise the lag
// allowed by today's weekday (Monday: back to Friday; Tuesday-Saturday: one day; Sunday: two),
// except that a "backward" series goes stale at 15:05 China time on weekdays. No holiday calendar.
bool is_daily_cache_fresh(std::int64_t last_date_ms, std::int64_t now_ms, std::string_view adjust);

}  // namespace providers::router

#pragma once
// The codes one monitor poll watches: the focused chart's symbol, the watchlist in stored order,
// the symbols of enabled alerts in stored order, then the caller's extra codes. Each code is
// trimmed of Unicode white space (case kept, so 300750.sz and 300750.SZ are two codes); blank
// codes and repeats are dropped, so the first occurrence keeps its position.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace app {
struct AppState;
}

namespace monitor {

struct MonitoredCodes {
  std::vector<std::string> list;            // poll order
  std::unordered_set<std::string> seen;     // the same texts, to reject repeats
};

// Adds the trimmed `candidate` unless it is blank or already present.
void push_monitored_code(MonitoredCodes& codes, std::string_view candidate);

// Reads the chart context (under its lock, copied), the watchlist and the alerts afresh. A failed
// watchlist or alert read skips that source silently. Any thread; blocks on the store.
std::vector<std::string> collect_monitored_codes(app::AppState& state, const std::vector<std::string>& extra_codes);

}  // namespace monitor

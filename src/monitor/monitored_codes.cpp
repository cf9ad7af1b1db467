/*
 * Builds one ordered, duplicate-free list in which earlier sources win the position:
 * collect_monitored_codes passes each source through push_monitored_code.
 */
#include "monitor/monitored_codes.hpp"

#include "app/app_state.hpp"
#include "util/text.hpp"

namespace monitor {

void push_monitored_code(MonitoredCodes& codes, std::string_view candidate) {
  std::string_view code = util::trim(candidate);
  if (code.empty()) return;
  // The set stores its own copy of the trimmed view; a code appended twice would be requested
  // twice.
  auto [it, inserted] = codes.seen.emplace(code);
  if (inserted) codes.list.push_back(*it);
}

std::vector<std::string> collect_monitored_codes(app::AppState& state, const std::vector<std::string>& extra_codes) {
  MonitoredCodes codes;
  if (auto symbol = state.active_symbol.get()) push_monitored_code(codes, *symbol);
  if (auto watchlist = state.storage->get_watchlist(); watchlist.ok()) {
    for (const auto& item : *watchlist) push_monitored_code(codes, item.thscode);
  }
  if (auto alerts = state.storage->get_alerts(); alerts.ok()) {
    for (const auto& alert : *alerts) {
      if (alert.enabled) push_monitored_code(codes, alert.symbol);
    }
  }
  for (const std::string& extra : extra_codes) push_monitored_code(codes, extra);
  // A member of a local is not moved implicitly, so std::move avoids copying the list.
  return std::move(codes.list);
}

}  // namespace monitor

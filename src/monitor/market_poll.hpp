#pragma once
// One monitor poll: gathers the watched codes, fetches their quotes through the router, sends
// them to every window, folds the real-time ones into every cached series of their code, then
// evaluates the alerts against the real-time quotes and delivers what fired.
//
// Order of effects: "snapshots-updated" (every returned quote, demo and end-of-day ones too, with
// the poll's one clock reading), one "live-bar-updated" per changed series, then, when any alert
// fired, the stored alert changes, one notification and (with a webhook URL) one webhook push per
// trigger, and "alerts-triggered" once.
//
// Quotes that no real-time service answered (end-of-day and demo quotes) are neither merged into
// series nor tested against alerts. A fired alert is written with one conditional update that
// sets only `enabled` and `triggered_at` while the stored alert is still enabled; its trigger is
// delivered only when that update changed the row, so two overlapping polls fire it once and an
// edit the user saves meanwhile is kept. "alerts-triggered" carries the alerts as stored after
// the writes.
//
// Threads: blocks on the network and the store; runs on the monitor's thread or a command task,
// possibly two at once. No lock is held across the router request.

#include <vector>

#include "models/snapshot.hpp"
#include "monitor/services.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace monitor {

// Title of an alert's notification and webhook message: "Solvane 警报 · {name} ({symbol})".
std::string alert_title(const std::string& name, const std::string& symbol);

// Runs one poll. `from_monitor_loop` switches the router's end-of-day and demo fallback for
// Hong Kong and US codes off. Returns the router's quotes in its order (empty when there was no
// code to watch or no quote), or the router's error text.
util::Result<std::vector<models::Snapshot>> poll_market_once(shell::AppHandle& app, app::AppState& state,
                                                             const std::vector<std::string>& extra_codes,
                                                             bool from_monitor_loop, const MonitorServices& services);

// The same with the production services.
util::Result<std::vector<models::Snapshot>> poll_market_once(shell::AppHandle& app, app::AppState& state,
                                                             const std::vector<std::string>& extra_codes,
                                                             bool from_monitor_loop);

}  // namespace monitor

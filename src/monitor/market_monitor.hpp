#pragma once
// The market monitor: a background loop that polls 3 s after start, then again after 15 s inside
// the A-share session and 120 s outside it, or at once when AppState::monitor_wake is raised (its
// one stored permit makes any number of raises during a poll cause exactly one extra poll).
// A failed poll writes "background market monitor poll error: {}" to standard error.

#include <cstddef>
#include <optional>

#include "monitor/services.hpp"
#include "shell/app_handle.hpp"

namespace monitor {

struct MonitorLoopOptions {
  // Stop after this many polls (tests); none runs for ever.
  std::optional<std::size_t> max_polls;
};

// Runs the loop on the calling thread with the managed state of `app` (returns at once when none
// is registered). Never returns unless `options.max_polls` is set.
void run_market_monitor(const shell::AppHandlePtr& app, const MonitorServices& services,
                        const MonitorLoopOptions& options);

// The production loop: the default services, for ever.
void run_market_monitor(const shell::AppHandlePtr& app);

}  // namespace monitor

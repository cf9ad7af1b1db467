/*
 * Repeats market polls on the calling thread, sleeping between them until the wait runs out or a
 * wake arrives. An error is logged and the loop carries on.
 */
#include "monitor/market_monitor.hpp"

#include <iostream>

#include "app/app_state.hpp"
#include "monitor/market_poll.hpp"
#include "monitor/schedule.hpp"

namespace monitor {

namespace {
constexpr std::chrono::seconds kStartDelay{3};
}  // namespace

void run_market_monitor(const shell::AppHandlePtr& app, const MonitorServices& services,
                        const MonitorLoopOptions& options) {
  std::shared_ptr<app::AppState> state = app->state();
  if (!state) return;
  // A plain sleep: a wake raised meanwhile stays stored and shortens the first wait.
  services.sleeper->sleep_for(kStartDelay);
  for (std::size_t polls = 0;;) {
    auto polled = poll_market_once(*app, *state, {}, /*from_monitor_loop=*/true, services);
    if (!polled.ok()) std::cerr << "background market monitor poll error: " << polled.error() << '\n';
    // Failed polls count too, and the test follows the poll, so a limit of 0 still runs one.
    if (options.max_polls && ++polls >= *options.max_polls) return;
    // The clock is read after the poll, so the wait starts from its end.
    services.sleeper->sleep_or_wake(monitor_poll_wait(state->clock->now_ms()), state->monitor_wake);
  }
}

void run_market_monitor(const shell::AppHandlePtr& app) {
  run_market_monitor(app, default_monitor_services(), {});
}

}  // namespace monitor

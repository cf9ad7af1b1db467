/*
 * Copies the page's chart selection into three separate values of the application state, then
 * raises one shared change signal. All arguments are read before the first write, so a rejected
 * call leaves the stored selection as it was. The raise comes after the writes so that whoever
 * reacts to it finds the new values in place.
 */
#include "commands/chart_context_commands.hpp"

#include "commands/state_access.hpp"
#include "util/text.hpp"

namespace commands {

Reply set_chart_context(Call& call) {
  auto thscode = call.args.text("thscode");
  if (!thscode) return error_of(thscode);
  auto timeframe = call.args.text("timeframe");
  if (!timeframe) return error_of(timeframe);
  auto adjust = call.args.text("adjust");
  if (!adjust) return error_of(adjust);

  app::AppState& state = *call.state;
  if (std::string symbol = util::trimmed(*thscode); !symbol.empty()) {
    state.active_symbol.set(std::move(symbol));
  }
  if (std::string frame = util::trimmed(*timeframe); !frame.empty()) {
    state.active_timeframe.set(std::move(frame));
  }
  if (std::string adjustment = util::trimmed(*adjust); !adjustment.empty()) {
    state.active_adjust.set(std::move(adjustment));
  }
  state.chart_context_changed.raise();
  return null_reply();
}

Reply set_active_symbol(Call& call) {
  auto thscode = call.args.text("thscode");
  if (!thscode) return error_of(thscode);
  std::string symbol = util::trimmed(*thscode);
  // Leaving before the raise keeps a blank symbol from signalling a change when nothing was
  // stored.
  if (symbol.empty()) return null_reply();
  call.state->active_symbol.set(std::move(symbol));
  call.state->chart_context_changed.raise();
  return null_reply();
}

}  // namespace commands

/*
 * Reads the optional code list, runs one monitor poll inside the call, marked as not the loop's
 * own, and replies with its quotes or error.
 */
#include "commands/poll_commands.hpp"

#include "app/app_state.hpp"
#include "monitor/market_poll.hpp"

namespace commands {

Reply poll_snapshots_now(Call& call) {
  auto extra = call.args.optional_text_list("extraCodes");
  if (!extra) return error_of(extra);
  const std::vector<std::string> codes = extra->value_or(std::vector<std::string>{});
  return json_or_error(monitor::poll_market_once(*call.app, *call.state, codes, /*from_monitor_loop=*/false));
}

}  // namespace commands

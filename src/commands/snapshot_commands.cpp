/*
 * The command reads the code list and hands it to the state-level overload, which asks the router
 * with fallback allowed and keeps only the quotes of the returned batch.
 */
#include "commands/snapshot_commands.hpp"

#include <utility>

#include "app/app_state.hpp"
#include "providers/router/market_data_router.hpp"

namespace commands {

util::Result<std::vector<models::Snapshot>> get_snapshots(app::AppState& state,
                                                          const std::vector<std::string>& thscodes) {
  if (thscodes.empty()) return std::vector<models::Snapshot>();
  auto batch = providers::router::MarketDataRouter::get_snapshots(state, thscodes, /*allow_fallback=*/true);
  if (!batch) return error_of(batch);
  // Moves the list out of the local batch, which ends here anyway, sparing a copy.
  return std::move(batch->snapshots);
}

Reply get_snapshots(Call& call) {
  auto thscodes = call.args.text_list("thscodes");
  if (!thscodes) return error_of(thscodes);
  return json_or_error(get_snapshots(*call.state, *thscodes));
}

}  // namespace commands

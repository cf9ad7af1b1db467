/*
 * Replaces the stored list, then answers through get_watchlist, so the page receives what storage
 * now holds, not an echo of its input. A failed replace returns before that read.
 */
#include "commands/watchlist_commands.hpp"

#include "commands/state_access.hpp"
#include "models/arg_reader.hpp"

namespace commands {

Reply get_watchlist(Call& call) { return json_or_error(storage_of(call).get_watchlist()); }

Reply save_watchlist(Call& call) {
  auto items = call.args.list<models::WatchlistItem>("items", models::read_watchlist_item);
  if (!items) return error_of(items);
  auto replaced = storage_of(call).replace_watchlist(*items);
  if (!replaced) return error_of(replaced);
  return get_watchlist(call);
}

}  // namespace commands

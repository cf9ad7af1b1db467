/*
 * Passes the query text to the router's search and turns the resulting list or error into the
 * reply.
 */
#include "commands/search_cmd.hpp"

#include "providers/router/market_data_router.hpp"

namespace commands {

Reply search_tickers(Call& call) {
  auto query = call.args.text("query");
  if (!query) return error_of(query);
  return json_or_error(providers::router::MarketDataRouter::search_tickers(*call.state, *query));
}

}  // namespace commands

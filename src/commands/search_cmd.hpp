#pragma once
// The ticker search command of the symbol search, compare and batch-import dialogs.
//
//   search_tickers (query: text, any text, empty included) -> [TickerInfo]: the router's answer in
//                  its order, each entry as {thscode, ticker, name, exchange, asset_type,
//                  currency} (always six strings); the query is passed on exactly as received
//
// Asynchronous body (async pool; it blocks on the search services). Fails only with the router's
// error text (a failed read of the data-service key), unchanged.

#include "commands/call.hpp"

namespace commands {

Reply search_tickers(Call& call);

}  // namespace commands

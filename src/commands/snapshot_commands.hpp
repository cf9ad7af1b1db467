#pragma once
// get_snapshots: the live quotes of the codes the caller names, through the market data router
// (which picks the services per market, fails over, keeps health and stores real-time quotes in
// the live-snapshot cache). Codes are passed on exactly as received: no trimming, case folding or
// de-duplication here. Overseas codes without a real-time answer get an end-of-day or demo quote.
//
// Threads: an async-pool task; blocks on the network. Failures: the argument errors of the
// dispatch, or the router's error text unchanged; a failing quote service is never an error.

#include <string>
#include <vector>

#include "commands/call.hpp"
#include "models/snapshot.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace commands {

// The router's quotes of `thscodes`, in its order; an empty list answers at once, asking nothing.
util::Result<std::vector<models::Snapshot>> get_snapshots(app::AppState& state,
                                                          const std::vector<std::string>& thscodes);

// The command: reads the text list thscodes and answers the snapshot list JSON.
Reply get_snapshots(Call& call);

}  // namespace commands

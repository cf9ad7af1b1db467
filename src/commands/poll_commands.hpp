#pragma once
// poll_snapshots_now: one market monitor poll at once, on the page's request, with the optional
// extra codes "extraCodes" (absent, null and [] mean none); answers the poll's quotes as the
// snapshot list JSON. The poll's events reach every window through the calling window's
// application handle.
//
// Threads: an async-pool task; blocks on the network and the store. It may overlap the monitor
// loop's own poll (a fired alert is still delivered once). Failures: the argument errors of the
// dispatch, or the router's error text unchanged.

#include "commands/call.hpp"

namespace commands {

Reply poll_snapshots_now(Call& call);

}  // namespace commands

#pragma once
// Points the six service clients of a state at one loopback fake service, each client under its
// own path prefix so a test routes and counts every service apart:
//   TickFlow "/tickflow/v1"; Tencent quotes "/tq", K-lines "/tk", Sina minutes "/sm";
//   Yahoo "/yahoo"; Fuyao "/fuyao"; Binance "/binance", OKX "/okx";
//   Sina global real-time "/sinahq", forex K-lines "/sinafx", futures K-lines "/sinafut".
// Every client that takes a clock gets `clock`. Replaces the state's clients; leaves its provider
// health as it is. Test thread only, before the state is shared.

#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "runtime/clock.hpp"

namespace fakes {

// `base` is the fake's "http://127.0.0.1:<port>" (no trailing slash).
void point_clients_at(app::AppState& state, const std::string& base, const std::shared_ptr<runtime::Clock>& clock);

}  // namespace fakes

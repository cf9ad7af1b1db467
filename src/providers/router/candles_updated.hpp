#pragma once
// The event "candles-updated": a rebuilt candle answer pushed to every window.

#include "models/candle.hpp"
#include "shell/app_handle.hpp"

namespace providers::router {

// Emits "candles-updated" with the JSON form of `response` to every window. Any thread. Returns
// whether the emission worked.
bool emit_candles_updated(shell::AppHandle& app, const models::CandleResponse& response);

}  // namespace providers::router

#pragma once
// Anchored VWAP with a one-sigma band. Pure, any thread, no state.

#include <cstdint>
#include <span>
#include <vector>

#include "drawing_analytics/types.hpp"
#include "models/candle.hpp"

namespace drawing_analytics {

// One point per candle from the first whose time is not before `anchor` to the end of `candles`
// (ascending in time); empty when there is none. A candle weighs its volume, or 1 when the volume
// is not above 0; the price is the typical price (high + low + close) / 3.
std::vector<AnchoredVwapPoint> anchored_vwap(std::span<const models::Candle> candles,
                                             std::int64_t anchor);

}  // namespace drawing_analytics

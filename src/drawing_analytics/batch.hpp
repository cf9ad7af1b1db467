#pragma once
// The drawing analytics of one chart: one answer per drawing request. Pure, any thread, no state;
// the caller owns the candles and the requests.

#include <span>
#include <vector>

#include "drawing_analytics/types.hpp"
#include "models/candle.hpp"

namespace drawing_analytics {

// One result per request, in request order, each with the request's id and kind:
//   "frvp"          the profile over [t1, t2] ([t1, t1] without t2);
//   "anchored_vp"   the profile over [t1, max(t1, t2 or the last candle's time)];
//   "anchored_vwap" the VWAP points from t1 on (always set, possibly empty);
//   any other kind  neither.
// A profile is set only when its range holds a candle with finite prices. `candles` ascend in
// time. Never fails.
std::vector<DrawingAnalyticsResult> compute_drawing_analytics_batch(
    std::span<const models::Candle> candles, std::span<const DrawingAnalyticsRequest> requests);

}  // namespace drawing_analytics

/*
 * Answers a batch of drawing requests by sending each to the volume-profile or anchored-VWAP
 * computation its kind text names. The requests share only the read-only candles, so one answer
 * never depends on another, and at most one of the two optional results gets filled.
 */
#include "drawing_analytics/batch.hpp"

#include <algorithm>

#include "drawing_analytics/anchored_vwap.hpp"
#include "drawing_analytics/volume_profile.hpp"

namespace drawing_analytics {

namespace {

DrawingAnalyticsResult analyse(std::span<const models::Candle> candles,
                               const DrawingAnalyticsRequest& request) {
  DrawingAnalyticsResult result{request.id, request.kind, std::nullopt, std::nullopt};
  if (request.kind == "frvp") {
    result.frvp = compute_drawing_analytics_one(candles, request.t1, request.t2.value_or(request.t1),
                                                bin_count_for(request.num_bins));
  } else if (request.kind == "anchored_vp") {
    // The max keeps an earlier t2 from stretching the range backwards, since the profile code
    // sorts its two times: t1 = 100 and t2 = 40 give [100, 100] here, but [40, 100] for "frvp".
    const std::int64_t last = candles.empty() ? 0 : candles.back().time;
    const std::int64_t end = std::max(request.t1, request.t2.value_or(last));
    result.frvp = compute_drawing_analytics_one(candles, request.t1, end,
                                                bin_count_for(request.num_bins));
  } else if (request.kind == "anchored_vwap") {
    result.avwap = anchored_vwap(candles, request.t1);
  }
  return result;
}

}  // namespace

std::vector<DrawingAnalyticsResult> compute_drawing_analytics_batch(
    std::span<const models::Candle> candles, std::span<const DrawingAnalyticsRequest> requests) {
  std::vector<DrawingAnalyticsResult> results;
  results.reserve(requests.size());
  for (const DrawingAnalyticsRequest& request : requests) results.push_back(analyse(candles, request));
  return results;
}

}  // namespace drawing_analytics

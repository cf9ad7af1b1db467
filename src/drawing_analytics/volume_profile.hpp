#pragma once
// Volume profile over a time range of a candle list. Pure, any thread, no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drawing_analytics/types.hpp"
#include "models/candle.hpp"

namespace drawing_analytics {

inline constexpr std::size_t kMinBins = 4;
inline constexpr std::size_t kMaxBins = 120;
inline constexpr std::size_t kDefaultBins = 24;

// The bin count of a request: the wished count kept within 4..120, or 24 when none was wished.
std::size_t bin_count_for(std::optional<std::uint64_t> wished);

// The profile of the candles whose time lies in [min(a, b), max(a, b)] (both ends included), in
// `bin_count` bins (at least 1). None when no candle lies in the range or when the range's
// lowest low or highest high is not finite (NaN prices are skipped). `candles` must ascend in
// time: the range is found by binary search. Cost: one pass over the selected candles times the
// bins each one spans.
std::optional<VolumeProfile> compute_drawing_analytics_one(std::span<const models::Candle> candles,
                                                           std::int64_t time_a, std::int64_t time_b,
                                                           std::size_t bin_count);

}  // namespace drawing_analytics

#pragma once
// Folding of candle series into longer bars. Inputs are read-only; every function returns a new
// list and makes one pass over its input. Pure, any thread, never fails.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "models/candle.hpp"

namespace providers {

// Folds daily bars (ascending) into "1w" (ISO week), "1M", "3M", "6M" or "12M" buckets of their
// China (UTC+8) date. A folded bar keeps the open of its first bar and the close and time stamps of
// its last; high/low are the extremes (a NaN high never wins); volume and turnover add up.
// Consecutive bars only join: a key that comes back after another key starts a new bar. Any other
// timeframe ("1d" included) returns a copy.
std::vector<models::Candle> resample_candles(std::span<const models::Candle> candles, std::string_view timeframe);

// Folds bars (ascending) into buckets of `bucket_seconds` aligned to the Unix epoch (UTC). A bucket
// bar is stamped with its bucket start. A length of 0 or less returns a copy.
std::vector<models::Candle> resample_intraday_candles(std::span<const models::Candle> candles,
                                                      std::int64_t bucket_seconds);

}  // namespace providers

#pragma once
// Timeframe texts and bar lengths. Timeframes are case-sensitive: "1m" is one minute, "1M" one
// month. Intraday: "1m" "2m" "3m" "5m" "10m" "15m" "30m" "45m" "60m" "2h" "3h" "4h"; daily and
// longer: "1d" "1w" "1M" "3M" "6M" "12M". Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace providers {

// The minute series a timeframe is built from.
struct IntradayBase {
  std::string_view timeframe;                 // "1m", "5m", "15m", "30m" or "60m" (static text)
  std::optional<std::int64_t> bucket_seconds;  // set when base bars must be folded into this length
};

// "2m"/"3m" come from "1m", "10m" from "5m", "45m" from "15m", "2h"/"3h"/"4h" from "60m"; the base
// timeframes map to themselves; any other text (daily ones included) gives "5m" with no bucket.
IntradayBase base_intraday_timeframe(std::string_view timeframe);

// Bar length in seconds of an intraday timeframe; none for daily and longer or unknown texts.
std::optional<std::int64_t> timeframe_to_seconds(std::string_view timeframe);

// The "scale" (minutes per bar) a minute-kline endpoint takes for the timeframes it serves
// directly: "5m" 5, "15m" 15, "30m" 30, "60m" 60; none for any other text.
std::optional<int> minute_kline_scale(std::string_view timeframe);

}  // namespace providers

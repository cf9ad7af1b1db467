/*
 * Answers questions about timeframe texts from fixed tables, without touching any series. One
 * table holds both the source series and the bar length, so the two lookups built on it agree on
 * which texts are intraday. Matching is exact, and a text outside the table is not an error: it
 * yields a default or no value.
 */
#include "providers/timeframe.hpp"

#include <array>

namespace providers {
namespace {

struct TimeframeRow {
  std::string_view timeframe;
  std::string_view base;
  std::int64_t seconds;
  bool folded;  // the base must be folded into `seconds`
};

// In folded rows `seconds` must be a whole multiple of the base length: "45m" is 2700, three "15m"
// bars of 900.
constexpr std::array<TimeframeRow, 12> kIntraday = {{
    {"1m", "1m", 60, false},
    {"2m", "1m", 120, true},
    {"3m", "1m", 180, true},
    {"5m", "5m", 300, false},
    {"10m", "5m", 600, true},
    {"15m", "15m", 900, false},
    {"30m", "30m", 1800, false},
    {"45m", "15m", 2700, true},
    {"60m", "60m", 3600, false},
    {"2h", "60m", 7200, true},
    {"3h", "60m", 10800, true},
    {"4h", "60m", 14400, true},
}};

const TimeframeRow* find_row(std::string_view timeframe) {
  for (const TimeframeRow& row : kIntraday) {
    if (row.timeframe == timeframe) return &row;
  }
  return nullptr;
}

}  // namespace

IntradayBase base_intraday_timeframe(std::string_view timeframe) {
  const TimeframeRow* row = find_row(timeframe);
  if (row == nullptr) return {"5m", std::nullopt};
  if (!row->folded) return {row->base, std::nullopt};
  return {row->base, row->seconds};
}

std::optional<std::int64_t> timeframe_to_seconds(std::string_view timeframe) {
  const TimeframeRow* row = find_row(timeframe);
  if (row == nullptr) return std::nullopt;
  return row->seconds;
}

std::optional<int> minute_kline_scale(std::string_view timeframe) {
  if (timeframe == "5m") return 5;
  if (timeframe == "15m") return 15;
  if (timeframe == "30m") return 30;
  if (timeframe == "60m") return 60;
  return std::nullopt;
}

}  // namespace providers

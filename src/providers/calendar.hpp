#pragma once
// Calendar arithmetic at any fixed UTC offset (China UTC+8, New York's UTC-5 for US quotes, UTC
// for crypto), ISO weeks and the calendar's range, over the civil conversions of
// runtime::china_time. Days are counted from 1970-01-01. Pure, any thread.

#include <cstdint>
#include <optional>

#include "runtime/china_time.hpp"

namespace providers::calendar {

inline constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;
inline constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  bool operator==(const CivilDate&) const = default;
};

struct IsoWeek {
  std::int64_t year = 1970;  // week-based year
  int week = 1;              // 1..53
  bool operator==(const IsoWeek&) const = default;
};

// Division rounding towards minus infinity.
using runtime::china_time::floor_div;

std::int64_t days_from_civil(std::int64_t year, int month, int day);
CivilDate civil_from_days(std::int64_t days);

// 0 = Monday ... 6 = Sunday.
int weekday(std::int64_t days);

IsoWeek iso_week(std::int64_t days);

// The day number of the instant `epoch_seconds` seen at `offset_seconds` east of UTC, or none when
// that date lies outside the supported calendar range (years -262143 to 262142).
std::optional<std::int64_t> local_day(std::int64_t epoch_seconds, std::int64_t offset_seconds);

// The China (UTC+8) day of an instant in epoch milliseconds (seconds rounded down), or none when
// out of range.
std::optional<std::int64_t> china_day_of_ms(std::int64_t epoch_ms);

// Epoch seconds of 00:00 at `offset_seconds` east of UTC on day `days`.
constexpr std::int64_t local_midnight_seconds(std::int64_t days, std::int64_t offset_seconds) {
  return days * kSecondsPerDay - offset_seconds;
}

}  // namespace providers::calendar

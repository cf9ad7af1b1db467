/*
 * Maps instants to day numbers and day numbers to dates and ISO weeks. The civil conversions are
 * delegated to runtime::china_time, while the offset shift and range check are done here.
 */
#include "providers/calendar.hpp"

#include "runtime/china_time.hpp"


namespace providers::calendar {

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  return runtime::china_time::days_from_date({static_cast<int>(year), month, day});
}

CivilDate civil_from_days(std::int64_t days) {
  const runtime::china_time::Date date = runtime::china_time::date_from_days(days);
  return {date.year, date.month, date.day};
}

int weekday(std::int64_t days) { return static_cast<int>(runtime::china_time::weekday_of_day(days)); }

// 2021-01-01 is a Friday (weekday 4), so its Thursday is 2020-12-31, 365 days after January 1: 365
// / 7 + 1 gives week 53 of 2020.
IsoWeek iso_week(std::int64_t days) {
  // The week belongs to the year of its Thursday.
  const std::int64_t thursday = days - weekday(days) + 3;
  const std::int64_t year = civil_from_days(thursday).year;
  const std::int64_t first_thursday_week = days_from_civil(year, 1, 1);
  return {year, static_cast<int>((thursday - first_thursday_week) / 7 + 1)};
}

std::optional<std::int64_t> local_day(std::int64_t epoch_seconds, std::int64_t offset_seconds) {
  static const std::int64_t kMinDay = days_from_civil(-262143, 1, 1);
  static const std::int64_t kMaxDay = days_from_civil(262142, 12, 31);
  // Instants this far out are beyond the calendar anyway; the guard keeps the addition defined.
  constexpr std::int64_t kFar = std::int64_t{1} << 61;
  if (epoch_seconds > kFar || epoch_seconds < -kFar) return std::nullopt;
  // The offset is added before the division, which must round down: at offset 0, second -1 belongs
  // to day -1, not day 0.
  const std::int64_t day = floor_div(epoch_seconds + offset_seconds, kSecondsPerDay);
  if (day < kMinDay || day > kMaxDay) return std::nullopt;
  return day;
}

// Both divisions round down: -1 ms is second -1, which at UTC+8 is 07:59:59 on day 0.
std::optional<std::int64_t> china_day_of_ms(std::int64_t epoch_ms) {
  return local_day(floor_div(epoch_ms, 1000), kChinaOffsetSeconds);
}

}  // namespace providers::calendar

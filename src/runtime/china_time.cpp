/*
 * Converts between instants, China dates, weekdays and minutes, with the day number as the common
 * form. Instants are shifted by the offset and floor-divided into days, and the way back
 * multiplies and subtracts the offset.
 */
#include "runtime/china_time.hpp"

namespace runtime::china_time {

// Howard Hinnant's days-from-civil algorithm: eras of 400 years starting in March.
std::int64_t days_from_date(const Date& date) {
  // January and February count as the end of the previous year, which puts the leap day last.
  std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (date.month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
  // gives 0.
  return era * 146097 + doe - 719468;
}

Date date_from_days(std::int64_t days) {
  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// Flooring keeps instants before 1970 right: -28,800,001 gives day -1, where plain division would
// give 0.
std::int64_t day_of(std::int64_t epoch_ms) { return floor_div(epoch_ms + kOffsetMs, kDayMs); }

Date date_of(std::int64_t epoch_ms) { return date_from_days(day_of(epoch_ms)); }

Weekday weekday_of_day(std::int64_t days) {
  // 1970-01-01 was a Thursday.
  std::int64_t index = (days % 7 + 7 + 3) % 7;
  // Day 0 gives 3 (Thursday) and day -1 gives 2; adding 7 keeps the remainder from going negative.
  return static_cast<Weekday>(index);
}

Weekday weekday_of(std::int64_t epoch_ms) { return weekday_of_day(day_of(epoch_ms)); }

Weekday weekday_of_date(const Date& date) { return weekday_of_day(days_from_date(date)); }

// Relies on the enum running from Monday = 0 with Saturday and Sunday last.
bool is_weekday(std::int64_t epoch_ms) { return weekday_of(epoch_ms) < Weekday::Saturday; }

int minute_of_day(std::int64_t epoch_ms) {
  std::int64_t local = epoch_ms + kOffsetMs;
  std::int64_t in_day = local - floor_div(local, kDayMs) * kDayMs;
  return static_cast<int>(in_day / 60'000);
}

std::int64_t midnight_ms(const Date& date) { return days_from_date(date) * kDayMs - kOffsetMs; }

std::int64_t midnight_of(std::int64_t epoch_ms) { return day_of(epoch_ms) * kDayMs - kOffsetMs; }

}  // namespace runtime::china_time

#pragma once
// China calendar and clock at the fixed offset UTC+8 (no time-zone database; China has no
// daylight-saving time). Instants are Unix milliseconds. Pure functions, any thread.

#include <compare>
#include <cstdint>

namespace runtime::china_time {

inline constexpr std::int64_t kOffsetMs = 8LL * 3600 * 1000;
inline constexpr std::int64_t kDayMs = 86'400'000;

struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;
};

enum class Weekday { Monday = 0, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };

// Division rounding towards minus infinity.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t days_from_date(const Date& date);
Date date_from_days(std::int64_t days);
// The weekday of a day number (days since 1970-01-01).
Weekday weekday_of_day(std::int64_t days);

// The China day number (days since 1970-01-01 in UTC+8) of an instant.
std::int64_t day_of(std::int64_t epoch_ms);
// The China date of an instant.
Date date_of(std::int64_t epoch_ms);
Weekday weekday_of(std::int64_t epoch_ms);
Weekday weekday_of_date(const Date& date);
// Monday to Friday in China.
bool is_weekday(std::int64_t epoch_ms);
// Minutes since China midnight, 0..1439.
int minute_of_day(std::int64_t epoch_ms);

// The instant of 00:00 UTC+8 on `date` (16:00 UTC of the day before): the stamp of a daily bar.
std::int64_t midnight_ms(const Date& date);
// The instant of 00:00 UTC+8 of the China day that holds `epoch_ms`.
std::int64_t midnight_of(std::int64_t epoch_ms);

}  // namespace runtime::china_time

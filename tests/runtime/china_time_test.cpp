/*
 * Checks the conversion of epoch milliseconds to date, weekday and minute at UTC+8, and back to
 * midnight, around day changes, a leap day and times before 1970.
 */
#include "runtime/china_time.hpp"

#include <gtest/gtest.h>

namespace ct = runtime::china_time;

TEST(ChinaTime, DatesWeekdaysAndMinutesAtUtcPlus8) {
  struct Case {
    std::int64_t epoch_ms;
    ct::Date date;
    ct::Weekday weekday;
    int minute;
  };
  const Case cases[] = {
      {0, {1970, 1, 1}, ct::Weekday::Thursday, 8 * 60},
      // 2024-03-01 15:59:59.999 UTC is 23:59 in China; one millisecond later is the next day.
      {1709308799999, {2024, 3, 1}, ct::Weekday::Friday, 23 * 60 + 59},
      {1709308800000, {2024, 3, 2}, ct::Weekday::Saturday, 0},
      // 2024-02-29 01:30 UTC (leap day) is 09:30 in China.
      {1709170200000, {2024, 2, 29}, ct::Weekday::Thursday, 9 * 60 + 30},
      // Before the epoch: 1969-12-31 15:00 UTC is 23:00 in China.
      {-32400000, {1969, 12, 31}, ct::Weekday::Wednesday, 23 * 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epoch_ms);
    EXPECT_EQ(ct::date_of(c.epoch_ms), c.date);
    EXPECT_EQ(ct::weekday_of(c.epoch_ms), c.weekday);
    EXPECT_EQ(ct::weekday_of_date(c.date), c.weekday);
    EXPECT_EQ(ct::minute_of_day(c.epoch_ms), c.minute);
    // A date turned into a day count and back must come out unchanged, for 1969 too.
    EXPECT_EQ(ct::date_from_days(ct::days_from_date(c.date)), c.date);
  }
  EXPECT_FALSE(ct::is_weekday(1709308800000));
  EXPECT_TRUE(ct::is_weekday(1709308799999));
}

TEST(ChinaTime, MidnightIsSixteenHundredUtcOfThePreviousDay) {
  // 2024-03-02 00:00 UTC+8 = 2024-03-01 16:00 UTC.
  EXPECT_EQ(ct::midnight_ms({2024, 3, 2}), 1709308800000);
  // Five hours into the day still maps to that day's midnight; the product, 18,000,000, fits an
  // int.
  EXPECT_EQ(ct::midnight_of(1709308800000 + 5 * 3600 * 1000), 1709308800000);
  EXPECT_EQ(ct::midnight_of(1709308799999), 1709308800000 - ct::kDayMs);
  // China's midnight comes eight hours before the epoch, so the result is negative: -28,800,000.
  EXPECT_EQ(ct::midnight_ms({1970, 1, 1}), -ct::kOffsetMs);
}

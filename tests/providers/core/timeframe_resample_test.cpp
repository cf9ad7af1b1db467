/*
 * Exercises the calculations that turn stored bars into the bars a chart asks for. A requested
 * timeframe is mapped to a base timeframe plus an optional bucket length, bars are folded by China
 * calendar period or by fixed seconds, and Heikin-Ashi values can be derived from the result.
 * Exchange labels and the calendar arithmetic underneath are checked as well. Bars are built from
 * China dates and times, because grouping by UTC date would move midnight bars into the previous
 * day.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "providers/calendar.hpp"
#include "providers/exchange.hpp"
#include "providers/heikin_ashi.hpp"
#include "providers/resample.hpp"
#include "providers/timeframe.hpp"

namespace {

using models::Candle;
namespace cal = providers::calendar;

// A daily bar stamped at 00:00 China time of the given date.
Candle china_day_bar(int y, int m, int d, double open, double close, double volume = 1) {
  const std::int64_t s = cal::local_midnight_seconds(cal::days_from_civil(y, m, d), cal::kChinaOffsetSeconds);
  // The high sits 1 above the larger of open and close, the low 1 below the smaller, and turnover
  // is ten times the volume, so folded results can be worked out by hand.
  return {s, s * 1000, open, std::max(open, close) + 1, std::min(open, close) - 1, close, volume, volume * 10};
}

// A minute bar at China wall time hh:mm on 2024-03-04.
Candle china_minute_bar(int hh, int mm, double price) {
  const std::int64_t s =
      cal::local_midnight_seconds(cal::days_from_civil(2024, 3, 4), cal::kChinaOffsetSeconds) + hh * 3600 + mm * 60;
  return {s, s * 1000, price, price + 0.5, price - 0.5, price, 10, 100};
}

std::int64_t china_clock_of(std::int64_t epoch_s) {
  // The second modulo keeps the result within 0 to 86399 even for instants before 1970, where the
  // C++ remainder is negative.
  return ((epoch_s + cal::kChinaOffsetSeconds) % 86400 + 86400) % 86400;
}

TEST(TimeframeTest, BaseAndLengthTable) {
  struct Row {
    const char* timeframe;
    const char* base;
    std::optional<std::int64_t> bucket;
    std::optional<std::int64_t> seconds;
  };
  // An empty bucket means the base bars are used as they are; otherwise they are folded, as 45m is
  // built from three 15m bars (2700 seconds). Names are case-sensitive: "1M" is not "1m", and like
  // "1d" and the unknown "1H" it falls back to a 5m base with no length in seconds.
  const Row rows[] = {
      {"1m", "1m", {}, 60},          {"2m", "1m", 120, 120},       {"3m", "1m", 180, 180},
      {"5m", "5m", {}, 300},         {"10m", "5m", 600, 600},      {"15m", "15m", {}, 900},
      {"30m", "30m", {}, 1800},      {"45m", "15m", 2700, 2700},   {"60m", "60m", {}, 3600},
      {"2h", "60m", 7200, 7200},     {"3h", "60m", 10800, 10800},  {"4h", "60m", 14400, 14400},
      {"1d", "5m", {}, {}},          {"1M", "5m", {}, {}},         {"1H", "5m", {}, {}},
  };
  for (const Row& row : rows) {
    const providers::IntradayBase base = providers::base_intraday_timeframe(row.timeframe);
    EXPECT_EQ(base.timeframe, row.base) << row.timeframe;
    EXPECT_EQ(base.bucket_seconds, row.bucket) << row.timeframe;
    EXPECT_EQ(providers::timeframe_to_seconds(row.timeframe), row.seconds) << row.timeframe;
  }
}

TEST(TimeframeTest, MinuteKlineScaleOnlyForDirectlyServedTimeframes) {
  // A timeframe that needs folding has no scale, so 10m and 45m give nothing although they are
  // valid elsewhere. "1h" is not accepted as another spelling of "60m", nor "5M" of "5m".
  const std::pair<const char*, std::optional<int>> rows[] = {
      {"5m", 5}, {"15m", 15}, {"30m", 30}, {"60m", 60},
      {"1m", {}}, {"10m", {}}, {"45m", {}}, {"1h", {}}, {"1d", {}}, {"", {}}, {"5M", {}},
  };
  for (const auto& [timeframe, scale] : rows) {
    EXPECT_EQ(providers::minute_kline_scale(timeframe), scale) << timeframe;
  }
}

TEST(ResampleTest, WeekFoldKeepsFirstOpenLastCloseAndStamp) {
  std::vector<Candle> week;
  // Monday 4 to Friday 8 March: the opens run from 14 to 18, the closes from 15 to 19, and the
  // volume equals the day of the month, so a missing or doubled day changes the sum.
  for (int d = 4; d <= 8; ++d) week.push_back(china_day_bar(2024, 3, d, 10 + d, 11 + d, d));
  const auto out = providers::resample_candles(week, "1w");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].open, week.front().open);
  EXPECT_EQ(out[0].close, week.back().close);
  // The folded bar carries the stamp of its last day, not of its first.
  EXPECT_EQ(out[0].time, week.back().time);
  EXPECT_EQ(out[0].date_ms, week.back().date_ms);
  EXPECT_EQ(out[0].high, 20);  // 19 + 1
  EXPECT_EQ(out[0].low, 13);   // 14 - 1
  EXPECT_EQ(out[0].volume, 4 + 5 + 6 + 7 + 8);
  EXPECT_EQ(out[0].turnover, (4 + 5 + 6 + 7 + 8) * 10);
}

TEST(ResampleTest, BucketsFollowTheChinaCalendar) {
  // 30 Dec 2024 (Mon) to 3 Jan 2025 (Fri): one ISO week, two calendar years.
  std::vector<Candle> bars = {china_day_bar(2024, 12, 30, 1, 2), china_day_bar(2024, 12, 31, 2, 3),
                              china_day_bar(2025, 1, 2, 3, 4), china_day_bar(2025, 1, 3, 4, 5)};
  struct Row {
    const char* timeframe;
    std::size_t bars;
  };
  // The year change splits every calendar period but not the ISO week. Daily, intraday and unknown
  // names return the bars unfolded, and "1m" must not be confused with "1M".
  const Row rows[] = {{"1w", 1}, {"1M", 2}, {"3M", 2}, {"6M", 2}, {"12M", 2}, {"1d", 4}, {"1m", 4}, {"bogus", 4}};
  for (const Row& row : rows) {
    EXPECT_EQ(providers::resample_candles(bars, row.timeframe).size(), row.bars) << row.timeframe;
  }
  // Quarter and half boundaries: March/April split quarters, June/July split halves.
  std::vector<Candle> months = {china_day_bar(2024, 3, 29, 1, 1), china_day_bar(2024, 4, 1, 1, 1),
                                china_day_bar(2024, 6, 28, 1, 1), china_day_bar(2024, 7, 1, 1, 1)};
  // By quarter the dates fall into Q1, Q2, Q2 and Q3, giving three bars; by half-year they are two
  // and two.
  EXPECT_EQ(providers::resample_candles(months, "3M").size(), 3u);
  EXPECT_EQ(providers::resample_candles(months, "6M").size(), 2u);
  EXPECT_EQ(providers::resample_candles(months, "12M").size(), 1u);
}

TEST(ResampleTest, MidnightChinaBarBelongsToItsChinaDate) {
  // 2024-03-01 00:00 China is 2024-02-29 16:00 UTC: it is March's bar, not February's.
  std::vector<Candle> bars = {china_day_bar(2024, 2, 29, 1, 2), china_day_bar(2024, 3, 1, 2, 3)};
  const auto out = providers::resample_candles(bars, "1M");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].date_ms, bars[1].date_ms);
}

TEST(ResampleTest, ReturningKeyStartsNewBarAndNanHighNeverWins) {
  std::vector<Candle> bars = {china_day_bar(2024, 3, 4, 1, 2), china_day_bar(2024, 4, 1, 2, 3),
                              china_day_bar(2024, 3, 5, 3, 4)};
  // Only neighbouring bars are folded together. March, April, March gives three bars because the
  // input is neither sorted nor regrouped, so callers must pass bars in time order.
  EXPECT_EQ(providers::resample_candles(bars, "1M").size(), 3u);
  std::vector<Candle> nan_high = {china_day_bar(2024, 3, 4, 1, 2), china_day_bar(2024, 3, 5, 2, 3)};
  // A plain comparison chain could let NaN replace the running maximum, after which no later high
  // would beat it.
  nan_high[1].high = std::numeric_limits<double>::quiet_NaN();
  const auto out = providers::resample_candles(nan_high, "1M");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].high, nan_high[0].high);
  EXPECT_TRUE(providers::resample_candles({}, "1w").empty());
}

TEST(ResampleIntradayTest, BucketsAlignToEpoch) {
  std::vector<Candle> minutes;
  for (int m = 30; m <= 34; ++m) minutes.push_back(china_minute_bar(9, m, 10 + m));
  const auto three = providers::resample_intraday_candles(minutes, 180);
  // 09:30 to 09:32 share the first bucket and 09:33 to 09:34 the second. At 10 per minute that
  // gives volumes of 30 and 20.
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(china_clock_of(three[0].time), 9 * 3600 + 30 * 60);
  EXPECT_EQ(china_clock_of(three[1].time), 9 * 3600 + 33 * 60);
  EXPECT_EQ(three[1].date_ms, three[1].time * 1000);
  EXPECT_EQ(three[1].open, minutes[3].open);
  EXPECT_EQ(three[1].close, minutes[4].close);
  EXPECT_EQ(three[1].high, minutes[4].high);
  EXPECT_EQ(three[1].low, minutes[3].low);
  EXPECT_EQ(three[1].volume, 20);
  EXPECT_EQ(three[0].volume, 30);

  std::vector<Candle> morning;
  for (int m = 30; m < 60; ++m) morning.push_back(china_minute_bar(9, m, 10));
  morning.push_back(china_minute_bar(10, 0, 11));
  const auto two_hours = providers::resample_intraday_candles(morning, 7200);
  ASSERT_EQ(two_hours.size(), 2u);
  // Buckets count from the epoch, not from the market open. China's offset of 28800 seconds is
  // four whole 7200-second buckets, so edges fall on even China hours and the 09:30 bars land in a
  // bar stamped 08:00.
  EXPECT_EQ(china_clock_of(two_hours[0].time), 8 * 3600);
  EXPECT_EQ(two_hours[0].volume, 300);
  EXPECT_EQ(china_clock_of(two_hours[1].time), 10 * 3600);

  // A bucket length of zero or less means no folding, which also avoids a division by zero.
  EXPECT_EQ(providers::resample_intraday_candles(minutes, 0), minutes);
  EXPECT_EQ(providers::resample_intraday_candles(minutes, -60), minutes);
}

TEST(HeikinAshiTest, SingleBarAndChain) {
  const std::vector<Candle> one = {{100, 100000, 10, 12, 9, 11, 5, 50}};
  const auto ha = providers::to_heikin_ashi(one);
  ASSERT_EQ(ha.size(), 1u);
  // The first bar has no predecessor, so its open is the middle of its own open and close: (10 +
  // 11) / 2. The close is the mean of all four prices: (10 + 12 + 9 + 11) / 4 = 10.5.
  EXPECT_DOUBLE_EQ(ha[0].open, 10.5);
  EXPECT_DOUBLE_EQ(ha[0].close, 10.5);
  EXPECT_DOUBLE_EQ(ha[0].high, 12);
  EXPECT_DOUBLE_EQ(ha[0].low, 9);
  EXPECT_EQ(ha[0].volume, 5);
  EXPECT_EQ(ha[0].time, 100);

  std::vector<Candle> two = {{1, 1000, 10, 12, 9, 11, 0, 0}, {2, 2000, 20, 21, 19, 20, 0, 0}};
  const auto chain = providers::to_heikin_ashi(two);
  EXPECT_DOUBLE_EQ(chain[1].open, (10.5 + 10.5) / 2);  // previous HA open and close
  EXPECT_DOUBLE_EQ(chain[1].close, 20);
  // The HA open takes part in the low as well. It is 10.5 while the bar's own low is 19, so the
  // derived low follows the open.
  EXPECT_DOUBLE_EQ(chain[1].low, 10.5);  // HA open below the bar's low

  std::vector<Candle> nan_bar = {{1, 1000, 10, std::numeric_limits<double>::quiet_NaN(), 9, 11, 0, 0}};
  const auto nan_ha = providers::to_heikin_ashi(nan_bar);
  // The close averages all four prices, so one NaN spoils it, whereas the high below is a maximum
  // that skips NaN operands.
  EXPECT_TRUE(std::isnan(nan_ha[0].close));
  EXPECT_DOUBLE_EQ(nan_ha[0].high, 10.5);  // NaN operands ignored: the HA open wins
  EXPECT_TRUE(providers::to_heikin_ashi({}).empty());
}

TEST(FormatExchangeTest, Table) {
  struct Row {
    std::optional<std::string_view> exchange;
    const char* code;
    const char* label;
  };
  // A given exchange wins over the code's suffix and is put into the usual upper-case label. That
  // holds even for an empty string, which yields an empty label and not SSE. Only a missing
  // exchange falls back to the suffix, and there the case matters: ".sh" is not recognised.
  const Row rows[] = {
      {std::nullopt, "600519.SH", "SSE"}, {"sz", "X", "SZSE"},        {std::nullopt, "AAPL.US", ""},
      {"nasdaq", "AAPL.US", "NASDAQ"},    {"bse", "", "BSE"},         {std::nullopt, "830799.BJ", "BSE"},
      {std::nullopt, "600519.sh", ""},    {"SSE", "", "SSE"},         {"", "600519.SH", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(providers::format_exchange(row.exchange, row.code), row.label) << row.code;
}

TEST(CalendarTest, IsoWeeksAndWeekdays) {
  EXPECT_EQ(cal::weekday(cal::days_from_civil(2024, 3, 4)), 0);  // Monday
  EXPECT_EQ(cal::weekday(cal::days_from_civil(1970, 1, 1)), 3);  // Thursday
  // An ISO week belongs to the year of its Thursday. That Thursday is 2 January 2025 here and 31
  // December 2020 in the next check, so the ISO year differs from the calendar year in both
  // directions.
  EXPECT_EQ(cal::iso_week(cal::days_from_civil(2024, 12, 30)), (cal::IsoWeek{2025, 1}));
  EXPECT_EQ(cal::iso_week(cal::days_from_civil(2021, 1, 3)), (cal::IsoWeek{2020, 53}));
  // Day numbers before 1970 are negative, and a truncating division would get this round trip
  // wrong.
  EXPECT_EQ(cal::civil_from_days(cal::days_from_civil(1969, 12, 31)), (cal::CivilDate{1969, 12, 31}));
  // An instant beyond the supported dates gives no day, not a wrapped one.
  EXPECT_FALSE(cal::china_day_of_ms(std::numeric_limits<std::int64_t>::max()).has_value());
}

}  // namespace

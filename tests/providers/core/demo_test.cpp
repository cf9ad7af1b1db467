/*
 * Checks the generated demo data: candles, the snapshots that go with them, and the ticker search.
 * The candles must be repeatable for a code, fall on weekdays at China midnight, and stay above
 * fixed price floors. Snapshots must match the last candles generated for the same code and
 * instant, so a demo quote and a demo chart never disagree in these checks. The caller supplies
 * the instant, which keeps the expected numbers stable.
 */
#include "providers/demo.hpp"

#include <gtest/gtest.h>

#include "providers/calendar.hpp"

namespace {

namespace cal = providers::calendar;

std::int64_t china_noon_ms(int y, int m, int d) {
  // Noon in China is 04:00 UTC on the same date, so the China and UTC calendars agree on the day
  // and neither boundary is near.
  return (cal::local_midnight_seconds(cal::days_from_civil(y, m, d), cal::kChinaOffsetSeconds) + 12 * 3600) * 1000;
}

TEST(DemoCandlesTest, ReproducesKnownFirstBars) {
  // Two instants more than a year apart must give the same first bar: the prices depend on the
  // code, while the instant only moves the dates. Changing the generator's arithmetic or its order
  // of draws would show up here.
  for (std::int64_t now : {china_noon_ms(2024, 3, 6), china_noon_ms(2025, 7, 12)}) {
    const auto bars = providers::generate_demo_candles("600519.SH", now);
    ASSERT_EQ(bars.size(), 520u);
    EXPECT_DOUBLE_EQ(bars[0].open, 1526.04);
    EXPECT_DOUBLE_EQ(bars[0].high, 1526.28);
    EXPECT_DOUBLE_EQ(bars[0].low, 1469.89);
    EXPECT_DOUBLE_EQ(bars[0].close, 1500.13);
    EXPECT_DOUBLE_EQ(bars[0].volume, 45932871);
    EXPECT_DOUBLE_EQ(bars[0].turnover, 69500404844);
  }
  const auto aapl = providers::generate_demo_candles("AAPL.US", china_noon_ms(2024, 3, 6));
  EXPECT_DOUBLE_EQ(aapl[0].open, 212.14);
  EXPECT_DOUBLE_EQ(aapl[0].close, 216.11);
  // The code is used exactly as spelled, so the lower-case form leads to a different series.
  const auto lower = providers::generate_demo_candles("600519.sh", china_noon_ms(2024, 3, 6));
  EXPECT_NE(lower[0].open, 1526.04);
}

TEST(DemoCandlesTest, WeekdayDatesAtChinaMidnight) {
  // Saturday 9 March 2024: the last bar is Friday's, 520 weekdays are 104 weeks.
  const auto bars = providers::generate_demo_candles("X", china_noon_ms(2024, 3, 9));
  const std::int64_t friday = cal::days_from_civil(2024, 3, 8);
  EXPECT_EQ(bars.back().time, cal::local_midnight_seconds(friday, cal::kChinaOffsetSeconds));
  EXPECT_EQ(bars.back().date_ms, bars.back().time * 1000);
  // Going back 104 * 7 = 728 days from Friday lands on a Friday, and 3 more days reach the Monday
  // that opens the 104-week span.
  EXPECT_EQ(bars.front().time, cal::local_midnight_seconds(friday - 104 * 7 + 3, cal::kChinaOffsetSeconds));
  for (std::size_t i = 1; i < bars.size(); ++i) {
    ASSERT_LT(bars[i - 1].time, bars[i].time);
    // The offset must be added before dividing. China midnight is 16:00 UTC of the previous day,
    // so without it a Monday bar would be read as Sunday.
    const std::int64_t day = cal::floor_div(bars[i].time + cal::kChinaOffsetSeconds, 86400);
    ASSERT_LT(cal::weekday(day), 5);
  }
  // Wednesday: today is the last bar.
  const auto wednesday = providers::generate_demo_candles("X", china_noon_ms(2024, 3, 6));
  EXPECT_EQ(wednesday.back().time,
            cal::local_midnight_seconds(cal::days_from_civil(2024, 3, 6), cal::kChinaOffsetSeconds));
}

// The close floor is 1.0 and the low floor 0.5, checked on every bar. The empty code is included
// because it must still yield a series.
TEST(DemoCandlesTest, FloorsHoldForLowPricedCodes) {
  for (const char* code : {"", "000001.SZ", "ZZZ.US", "penny"}) {
    for (const auto& bar : providers::generate_demo_candles(code, china_noon_ms(2024, 3, 6))) {
      ASSERT_GE(bar.close, 1.0);
      ASSERT_GE(bar.low, 0.5);
    }
  }
}

TEST(DemoSnapshotsTest, AgreeWithDemoChart) {
  const std::vector<std::string> codes = {"600519.SH", "AAPL"};
  const auto snaps = providers::generate_demo_snapshots(codes, china_noon_ms(2025, 7, 12));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[0].thscode, "600519.SH");
  EXPECT_EQ(snaps[0].ticker, "600519");
  // The change is 2068.83 - 2097.77 = -28.94, and -28.94 / 2097.77 is about -1.3796 %, expected
  // here as -1.38.
  EXPECT_DOUBLE_EQ(snaps[0].last_price, 2068.83);
  EXPECT_DOUBLE_EQ(snaps[0].prev_price, 2097.77);
  EXPECT_DOUBLE_EQ(snaps[0].price_change, -28.94);
  EXPECT_DOUBLE_EQ(snaps[0].price_change_ratio_pct, -1.38);
  EXPECT_EQ(snaps[1].ticker, "AAPL");
  const auto bars = providers::generate_demo_candles("600519.SH", china_noon_ms(2025, 7, 12));
  // 12 July 2025 is a Saturday, so the quote carries the date of the last weekday bar and not the
  // instant passed in.
  EXPECT_EQ(snaps[0].timestamp, bars.back().date_ms);
  EXPECT_EQ(snaps[0].volume, bars.back().volume);
}

TEST(DemoTickersTest, Search) {
  auto codes = [](std::string_view q) {
    std::vector<std::string> out;
    for (const auto& t : providers::search_demo_tickers(q)) out.push_back(t.thscode);
    return out;
  };
  EXPECT_EQ(codes("茅台"), std::vector<std::string>{"600519.SH"});
  // The digits match anywhere in the code, which is why 510300.SH is found next to the codes that
  // begin with 300.
  EXPECT_EQ(codes("300"), (std::vector<std::string>{"300750.SZ", "300059.SZ", "510300.SH"}));
  EXPECT_EQ(codes("etf"), std::vector<std::string>{"510300.SH"});
  // A blank query is treated as no filter and returns the whole list of 15.
  EXPECT_EQ(codes("   ").size(), 15u);
  EXPECT_TRUE(codes("SSE").empty());  // exchange is not searched
  const auto all = providers::search_demo_tickers("");
  EXPECT_EQ(all[14].asset_type, "fund-etf");
  EXPECT_EQ(all[1].name, "贵州茅台");
  EXPECT_EQ(all[1].ticker, "600519");
  EXPECT_EQ(all[1].exchange, "SSE");
  EXPECT_EQ(all[1].currency, "CNY");
}

}  // namespace

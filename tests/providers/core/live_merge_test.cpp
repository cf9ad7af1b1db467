/*
 * Covers folding a live quote into the last bars of a chart, and the router helpers built around
 * that. A merge either updates the last bar, appends a new one, or returns nothing when the quote
 * is older, unusable or changes nothing. Which of these happens depends on the timeframe, on the
 * spacing of the bars and on the market's day boundary. The router part adds a flag saying whether
 * the chart counts as live, and a notice when the quote's previous close disagrees with the last
 * bar. Quotes and bars come from small builders whose fixed offsets explain most expected values.
 */
#include "providers/live_merge.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "providers/calendar.hpp"
#include "providers/router/live_overlay.hpp"

namespace {

using models::Candle;
using models::Snapshot;
namespace cal = providers::calendar;
namespace router = providers::router;

std::int64_t utc_ms(int y, int m, int d, int hh = 0, int mm = 0) {
  return (cal::days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60) * 1000;
}

// The other prices follow from the close: open is 1 below, high 1 above, low 2 below. A close of
// 11 therefore gives 10, 12, 9, 11, and tests rely on those offsets.
Candle daily(int y, int m, int d, double close, double volume = 1000) {
  const std::int64_t s = cal::local_midnight_seconds(cal::days_from_civil(y, m, d), cal::kChinaOffsetSeconds);
  return {s, s * 1000, close - 1, close + 1, close - 2, close, volume, volume * close};
}

// The day fields are spread around the price (open -0.5, high +3, low -4) so that a test can tell
// whether the merge used them or only the price. The previous close equals the price unless a test
// overrides it.
Snapshot quote(const char* code, double price, std::optional<std::int64_t> ts) {
  Snapshot s;
  s.thscode = code;
  s.last_price = price;
  s.open_price = price - 0.5;
  s.high_price = price + 3;
  s.low_price = price - 4;
  s.prev_price = price;
  s.volume = 5000;
  s.turnover = 50000;
  s.timestamp = ts;
  return s;
}

// Two 5m bars: 10:00 and 10:05 China time on 2024-03-04.
std::vector<Candle> five_minute_series() {
  // 02:00 UTC is 10:00 in China.
  const std::int64_t base = utc_ms(2024, 3, 4, 2, 0) / 1000;
  return {{base, base * 1000, 10, 11, 9, 10, 100, 1000}, {base + 300, (base + 300) * 1000, 10, 11, 9, 10.5, 100, 1000}};
}

TEST(LiveMergeTest, IntradayBuckets) {
  const auto bars = five_minute_series();
  const std::int64_t last = bars.back().time;
  // Same bucket: high/low/close follow, volume stays.
  auto same = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, (last + 100) * 1000), "5m", 0);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->is_new_bar);
  EXPECT_EQ(same->bar.close, 12);
  EXPECT_EQ(same->bar.high, 12);
  EXPECT_EQ(same->bar.low, 9);
  EXPECT_EQ(same->bar.volume, 100);
  EXPECT_EQ(same->candles.size(), 2u);
  EXPECT_EQ(bars.back().close, 10.5);  // the input is never changed
  // Later bucket: a flat bar with zero volume at the bucket start.
  auto later = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, (last + 320) * 1000), "5m", 0);
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(later->is_new_bar);
  EXPECT_EQ(later->bar, (Candle{last + 300, (last + 300) * 1000, 12, 12, 12, 12, 0, 0}));
  // Earlier bucket, and a quote repeating the last bar: nothing.
  EXPECT_FALSE(providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, (last - 10) * 1000), "5m", 0));
  // The quote lies in the current bucket, but 10.5 is already the close and within the bar's
  // range, so no change is reported.
  EXPECT_FALSE(providers::merge_snapshot_into_candles(bars, quote("600519.SH", 10.5, (last + 1) * 1000), "5m", 0));
}

TEST(LiveMergeTest, RejectsUnusablePricesAndEmptySeries) {
  const auto bars = five_minute_series();
  const std::int64_t ts = (bars.back().time + 10) * 1000;
  // NaN needs its own row because comparing it with zero is false both ways, so a plain "price <=
  // 0" test would let it through.
  for (double price : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(providers::merge_snapshot_into_candles(bars, quote("600519.SH", price, ts), "5m", 0)) << price;
  }
  // With no bars there is nothing to extend, and a series is not started from a quote.
  EXPECT_FALSE(providers::merge_snapshot_into_candles({}, quote("600519.SH", 10, ts), "1d", 0));
}

TEST(LiveMergeTest, UndatedQuoteIsDatedNow) {
  const auto bars = five_minute_series();
  // 400 seconds after the last bar is the next 5m bucket, so a quote dated now must open a new
  // bar.
  const std::int64_t now = (bars.back().time + 400) * 1000;
  // The second value is a date in September 2001. Taken literally it would precede the last bar
  // and give nothing, so a merged result proves that such an old stamp is replaced by the current
  // time, just like a missing one.
  for (std::optional<std::int64_t> ts : {std::optional<std::int64_t>(), std::optional<std::int64_t>(1'000'000'000'000)}) {
    auto merged = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, ts), "5m", now);
    ASSERT_TRUE(merged.has_value());
    EXPECT_TRUE(merged->is_new_bar);
  }
}

TEST(LiveMergeTest, DailyBarsUnderIntradayTimeframeFollowDailyRules) {
  const std::vector<Candle> bars = {daily(2024, 3, 4, 10), daily(2024, 3, 5, 11)};
  // Same China date as the last bar: updated in place, not a new 5m bar.
  auto merged = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, utc_ms(2024, 3, 5, 3)), "5m", 0);
  ASSERT_TRUE(merged.has_value());
  EXPECT_FALSE(merged->is_new_bar);
  EXPECT_EQ(merged->bar.close, 12);
  EXPECT_EQ(merged->bar.high, 15);  // high_price counts under daily rules
}

TEST(LiveMergeTest, DailySameDayAndNewDay) {
  const std::vector<Candle> bars = {daily(2024, 3, 4, 10), daily(2024, 3, 5, 11)};
  const std::int64_t same_day = utc_ms(2024, 3, 5, 6);  // 14:00 China
  auto same = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 11.5, same_day), "1d", 0);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->is_new_bar);
  EXPECT_EQ(same->bar.close, 11.5);
  EXPECT_EQ(same->bar.high, 14.5);   // high_price 14.5 > 12
  EXPECT_EQ(same->bar.low, 7.5);     // low_price 7.5 < 9
  EXPECT_EQ(same->bar.volume, 5000);  // "1d" takes the day's cumulative volume
  EXPECT_EQ(same->bar.turnover, 50000);

  auto next = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, utc_ms(2024, 3, 6, 2)), "1d", 0);
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->is_new_bar);
  const std::int64_t stamp = cal::local_midnight_seconds(cal::days_from_civil(2024, 3, 6), cal::kChinaOffsetSeconds);
  // A new daily bar takes its values from the quote's day fields: open 12 - 0.5, high 12 + 3, low
  // 12 - 4, plus the cumulative volume and turnover. The stamp is China midnight of the quote's
  // date.
  EXPECT_EQ(next->bar, (Candle{stamp, stamp * 1000, 11.5, 15, 8, 12, 5000, 50000}));

  // A quote dated before the last bar: nothing.
  EXPECT_FALSE(providers::merge_snapshot_into_candles(bars, quote("600519.SH", 12, utc_ms(2024, 3, 4, 2)), "1d", 0));
}

TEST(LiveMergeTest, ChangeOfOpenOrTurnoverAloneIsNoChange) {
  std::vector<Candle> bars = {daily(2024, 3, 5, 11)};
  // The quote's open is 10.5 and its turnover 1, so both differ from the bar. Price and volume are
  // equal, and the zero high and low are ignored as absent, which leaves nothing that counts as a
  // change.
  bars[0].open = 0;
  Snapshot q = quote("600519.SH", 11, utc_ms(2024, 3, 5, 3));
  q.high_price = 0;
  q.low_price = 0;
  q.volume = bars[0].volume;
  q.turnover = 1;
  EXPECT_FALSE(providers::merge_snapshot_into_candles(bars, q, "1d", 0));
}

TEST(LiveMergeTest, UsQuoteIsDatedAtUtcMinusFive) {
  const std::vector<Candle> bars = {daily(2024, 3, 1, 10), daily(2024, 3, 3, 11)};
  // 03:00 UTC on 5 March is 4 March in New York.
  auto merged = providers::merge_snapshot_into_candles(bars, quote("AAPL.US", 12, utc_ms(2024, 3, 5, 3)), "1d", 0);
  ASSERT_TRUE(merged.has_value());
  EXPECT_TRUE(merged->is_new_bar);
  // The bar is dated 4 March but stamped at China midnight, which is 16:00 UTC on 3 March. Dating
  // the quote by UTC would have given a stamp one day later.
  EXPECT_EQ(merged->bar.date_ms, utc_ms(2024, 3, 3, 16));
}

TEST(LiveMergeTest, CryptoDayChangesAtUtcMidnightAndIgnoresDayFields) {
  const std::int64_t s = utc_ms(2024, 3, 5) / 1000;
  const std::vector<Candle> bars = {{s, s * 1000, 100, 110, 90, 105, 7, 70}};
  // 23:59 UTC is already 6 March in China, so staying on the same bar shows that crypto days
  // follow UTC. The bar keeps volume 7 although the quote says 5000.
  auto same = providers::merge_snapshot_into_candles(bars, quote("BTCUSDT.CRYPTO", 106, utc_ms(2024, 3, 5, 23, 59)), "1d", 0);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->is_new_bar);
  EXPECT_EQ(same->bar, (Candle{s, s * 1000, 100, 110, 90, 106, 7, 70}));
  auto next = providers::merge_snapshot_into_candles(bars, quote("BTCUSDT.CRYPTO", 107, utc_ms(2024, 3, 6, 0, 1)), "1d", 0);
  ASSERT_TRUE(next.has_value());
  const std::int64_t n = utc_ms(2024, 3, 6) / 1000;
  // The new bar is flat at 107 with no volume: the quote's open of 106.5, high of 110 and low of
  // 103 are all left out.
  EXPECT_EQ(next->bar, (Candle{n, n * 1000, 107, 107, 107, 107, 0, 0}));
}

TEST(LiveMergeTest, WeeklySeriesUsesIsoWeekAndQuoteDateStamp) {
  // Week bar stamped Friday 29 Mar 2024; quote on Sunday 31 Mar (same ISO week, next month).
  const std::vector<Candle> bars = {daily(2024, 3, 29, 10)};
  auto same = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 13, utc_ms(2024, 3, 31, 2)), "1w", 0);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->is_new_bar);
  EXPECT_EQ(same->bar.volume, 1000);  // only "1d" replaces volume
  // 3 April 2024 is the Wednesday of the following ISO week, so a new weekly bar opens.
  auto next = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 13, utc_ms(2024, 4, 3, 2)), "1w", 0);
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->is_new_bar);
  EXPECT_EQ(next->bar.date_ms, daily(2024, 4, 3, 0).date_ms);  // the quote's own date, not Monday
  // The same Sunday quote is still in March, so the monthly bar is updated in place as well.
  auto month = providers::merge_snapshot_into_candles(bars, quote("600519.SH", 13, utc_ms(2024, 3, 31, 2)), "1M", 0);
  ASSERT_TRUE(month.has_value());
  EXPECT_FALSE(month->is_new_bar);
}

TEST(ApplyLiveSnapshotTest, FlagTable) {
  const std::vector<Candle> bars = {daily(2024, 3, 4, 10), daily(2024, 3, 5, 11)};
  const Snapshot repeat = [&] {
    Snapshot q = quote("600519.SH", 11, utc_ms(2024, 3, 5, 3));
    // Zero means absent here. Left at the builder's values, the high of 14 would exceed the bar's
    // 12 and the quote would no longer be a plain repeat. The volume set next matches the bar's
    // default for the same reason.
    q.high_price = q.low_price = 0;
    q.volume = 1000;
    return q;
  }();
  Snapshot bad_price = repeat;
  bad_price.last_price = 0;
  Snapshot next_day_bad = bad_price;
  next_day_bad.timestamp = utc_ms(2024, 3, 6, 3);
  struct Row {
    const char* name;
    std::optional<Snapshot> snap;
    const char* adjust;
    bool live;
    std::size_t size;
  };
  // The flag is true either when a merge took place or when the last bar already reaches the
  // quote's day. That is why a repeated quote and a zero price on the same day are live with 2
  // bars, while the same bad price one day later is not. Backward-adjusted series are left alone,
  // so a valid quote adds no third bar.
  const Row rows[] = {
      {"merged new day", quote("600519.SH", 12, utc_ms(2024, 3, 6, 3)), "forward", true, 3},
      {"backward never", quote("600519.SH", 12, utc_ms(2024, 3, 6, 3)), "backward", false, 2},
      {"no quote", std::nullopt, "forward", false, 2},
      {"repeat, bar reaches quote day", repeat, "forward", true, 2},
      {"zero price, same day", bad_price, "none", true, 2},
      {"zero price, later day", next_day_bad, "none", false, 2},
  };
  for (const Row& row : rows) {
    auto out = router::apply_live_snapshot(bars, row.snap, "1d", row.adjust, 0);
    EXPECT_EQ(out.live_merged, row.live) << row.name;
    EXPECT_EQ(out.candles.size(), row.size) << row.name;
  }
  EXPECT_FALSE(router::apply_live_snapshot({}, quote("600519.SH", 12, utc_ms(2024, 3, 6)), "1d", "none", 0).live_merged);
}

TEST(ExDividendTest, MismatchTable) {
  const std::vector<Candle> bars = {daily(2024, 3, 4, 100)};
  struct Row {
    const char* name;
    std::int64_t quote_ms;
    double prev;
    const char* adjust;
    bool mismatch;
  };
  // A mismatch needs a "forward" series, a quote 1 to 10 days after the last bar, and a previous
  // close more than 0.5 % away from that bar's close of 100. Both edges are pinned: ten days still
  // counts and eleven does not, and a gap of exactly 0.5 % does not count.
  const Row rows[] = {
      {"one day later, 1 %", utc_ms(2024, 3, 5, 3), 101, "forward", true},
      {"same day", utc_ms(2024, 3, 4, 3), 101, "forward", false},
      {"ten days", utc_ms(2024, 3, 14, 3), 101, "forward", true},
      {"eleven days", utc_ms(2024, 3, 15, 3), 101, "forward", false},
      {"exactly 0.5 %", utc_ms(2024, 3, 5, 3), 100.5, "forward", false},
      {"none adjust", utc_ms(2024, 3, 5, 3), 101, "none", false},
      {"backward adjust", utc_ms(2024, 3, 5, 3), 101, "backward", false},
      {"no prev price", utc_ms(2024, 3, 5, 3), 0, "forward", false},
  };
  for (const Row& row : rows) {
    Snapshot q = quote("600519.SH", 100, row.quote_ms);
    q.prev_price = row.prev;
    EXPECT_EQ(router::detect_ex_dividend_mismatch(bars, q, row.adjust, 0), row.mismatch) << row.name;
  }
  EXPECT_FALSE(router::detect_ex_dividend_mismatch({}, quote("600519.SH", 1, utc_ms(2024, 3, 5)), "forward", 0));

  Snapshot q = quote("600519.SH", 100, utc_ms(2024, 3, 5, 3));
  q.prev_price = 102;
  const std::string notice(router::kExDividendNotice);
  // An existing note is kept in front and joined by a separator. An empty note is handled like a
  // missing one, so no stray separator leads the text. Without a mismatch the note comes back as
  // it was.
  EXPECT_EQ(router::combine_ex_dividend_note("A", bars, q, "forward", 0), "A；" + notice);
  EXPECT_EQ(router::combine_ex_dividend_note("", bars, q, "forward", 0), notice);
  EXPECT_EQ(router::combine_ex_dividend_note(std::nullopt, bars, q, "forward", 0), notice);
  EXPECT_EQ(router::combine_ex_dividend_note("A", bars, std::nullopt, "forward", 0), "A");
  EXPECT_EQ(router::combine_ex_dividend_note(std::nullopt, bars, std::nullopt, "forward", 0), std::nullopt);
  EXPECT_EQ(router::combine_ex_dividend_note("A", bars, q, "none", 0), "A");
}

}  // namespace

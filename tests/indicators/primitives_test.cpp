// The series operations, with their seeding, warm-up and missing-value rules.

#include <gtest/gtest.h>

#include "indicators/primitives.hpp"
#include "test_support.hpp"

namespace indicators {
namespace {

using testing::kNaN;

// Missing values are compared through isnan, because NaN never equals NaN and EXPECT_NEAR would
// fail on a matching pair. The length is asserted first so that actual[i] stays in range. A failed
// ASSERT leaves this helper alone, and the calling test goes on with its next check.
void expect_series(const Series& expected, const Series& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << " index " << i << " is " << actual[i];
    } else {
      EXPECT_NEAR(expected[i], actual[i], 1e-12) << what << " index " << i;
    }
  }
}

TEST(SeriesPrimitives, MeansAndDeviationTable) {
  struct Case {
    const char* what;
    Series (*op)(Values, std::size_t);
    Series input;
    std::size_t n;
    Series expected;
  };
  // The smoothed rows follow from their seeds. With n = 3 the ema weight is 2 / (3 + 1) = 0.5, so
  // 10 then 20 gives 15. The rma with n = 2 starts at the mean of 1 and 2, 1.5, then (1.5 + 3) / 2
  // = 2.25 and (2.25 + 4) / 2 = 3.125. In the mixed rsi row the changes +2 and -1 average to a
  // gain of 1 and a loss of 0.5, a ratio of 2.
  const Case cases[] = {
      {"sma gaps", sma_series, {1, 2, kNaN, 4, 5, 6}, 2, {kNaN, 1.5, kNaN, kNaN, 4.5, 5.5}},
      {"sma n > size", sma_series, {1, 2}, 3, {kNaN, kNaN}},
      {"sma n = 0", sma_series, {1, 2}, 0, {kNaN, kNaN}},
      {"ema leading gap", ema_series, {kNaN, 10, 20}, 3, {kNaN, 10, 15}},
      {"ema n = 0", ema_series, {1, 2, 3}, 0, {kNaN, kNaN, kNaN}},
      {"ema gap keeps state", ema_series, {10, kNaN, 20}, 3, {10, kNaN, 15}},
      {"rma seeding", rma_series, {1, 2, 3, 4}, 2, {kNaN, 1.5, 2.25, 3.125}},
      {"rma skips missing", rma_series, {1, kNaN, 3, 4}, 2, {kNaN, kNaN, 2, 3}},
      {"wma", wma_series, {1, 2, 3}, 3, {kNaN, kNaN, 14.0 / 6.0}},
      {"wma missing window", wma_series, {1, kNaN, 3, 4}, 2, {kNaN, kNaN, kNaN, 11.0 / 3.0}},
      {"stdev population", stdev_series, {2, 4}, 2, {kNaN, 1}},
      {"stdev missing window", stdev_series, {2, 4, kNaN, 4, 4}, 2, {kNaN, 1, kNaN, kNaN, 0}},
      {"rolling stdev population", rolling_stdev_series, {2, 4}, 2, {kNaN, 1}},
      {"rolling stdev constant is exactly 0", rolling_stdev_series, {0.1, 0.1, 0.1, 0.7}, 3, {kNaN, kNaN, 0, 0.28284271247461906}},
      {"rsi rising", rsi_series, {1, 2, 3, 4}, 2, {kNaN, kNaN, 100, 100}},
      {"rsi constant", rsi_series, {5, 5, 5, 5}, 2, {kNaN, kNaN, 50, 50}},
      {"rsi n >= size", rsi_series, {1, 2, 3}, 3, {kNaN, kNaN, kNaN}},
      {"rsi mixed", rsi_series, {1, 3, 2}, 2, {kNaN, kNaN, 100.0 - 100.0 / (2.0 + 1.0)}},
  };
  for (const Case& c : cases) expect_series(c.expected, c.op(c.input, c.n), c.what);
}

TEST(SeriesPrimitives, RollingDeviationAgreesWithTwoPassOverLongInput) {
  Series values;
  double x = 1000;
  for (int i = 0; i < 20000; ++i) {
    // The steps add 5 once and subtract 0.7 six times in seven, a net rise of 0.8, so the level
    // climbs slowly under the sine. x also advances on the bars stored as missing, and the series
    // resumes at the moved level after a gap.
    x += std::sin(i * 0.37) * 3 + (i % 7 == 0 ? 5 : -0.7);
    values.push_back(i % 997 == 0 ? kNaN : x);
  }
  const Series exact = stdev_series(values, 20), fast = rolling_stdev_series(values, 20);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Both versions must be missing at the same indices, which also shows that the rolling one
    // recovers once a gap has left its window of 20.
    ASSERT_EQ(std::isnan(exact[i]), std::isnan(fast[i])) << i;
    if (!std::isnan(exact[i])) {
      ASSERT_NEAR(exact[i], fast[i], 1e-7) << i;
    }
  }
}

TEST(SeriesPrimitives, TrueRangeAndAtr) {
  // Bar 2 shows why the previous close counts: its own range is 15 - 13 = 2, but 15 - 11 = 4 is
  // larger.
  const auto candles = testing::candles_from({{10, 12, 9, 11, 0}, {11, 11.5, 10.5, 11, 0}, {11, 15, 13, 14, 0}});
  const Bars bars(candles);
  expect_series({3, 1, 4}, true_range_series(bars.high, bars.low, bars.close), "true range");
  expect_series({3, 1, 4}, atr_series(bars.high, bars.low, bars.close, 1), "atr 1 is the true range");
  expect_series({kNaN, kNaN, kNaN}, atr_series(bars.high, bars.low, bars.close, 4), "atr longer than input");
  // The seed is the mean of 3 and 1, and the next value is (2 + 4) / 2 = 3.
  expect_series({kNaN, 2, 3}, atr_series(bars.high, bars.low, bars.close, 2), "atr seeded with bar 0");
}

TEST(SeriesPrimitives, ExtremeIndicesTieRules) {
  std::vector<testing::Ohlcv> rows;
  // The tied values sit at indices 1 and 2 in both arrays. The later bar wins for the high and the
  // earlier one for the low.
  const double highs[] = {5, 7, 7, 3}, lows[] = {4, 2, 2, 9};
  for (int i = 0; i < 4; ++i) rows.push_back({1, highs[i], lows[i], 1, 0});
  const auto candles = testing::candles_from(rows);
  EXPECT_EQ(2u, highest_high_index(candles));
  EXPECT_EQ(1u, lowest_low_index(candles));
}

TEST(SeriesPrimitives, WindowsAndDerivedColumns) {
  expect_series({kNaN, 3, 3, 4}, rolling_max(Series{1, 3, 2, 4}, 2), "rolling max");
  expect_series({kNaN, 1, 2, 2}, rolling_min(Series{1, 3, 2, 4}, 2), "rolling min");
  // Unlike the moving averages above, a window with a gap still yields the extreme of the values
  // it has.
  expect_series({kNaN, 3, 2}, rolling_max(Series{3, kNaN, 2}, 2), "rolling max ignores missing");
  const Series midline = window_midline(Series{kNaN, kNaN}, Series{kNaN, kNaN}, 1);
  EXPECT_FALSE(std::isfinite(midline[0])) << "a window without values is not finite";
  const double floor_log = std::log(1e-9);
  // Zero, negative and missing prices all take the logarithm of the 1e-9 floor, so the result
  // stays finite.
  expect_series({floor_log, floor_log, floor_log, 0}, log_price(Series{0, -5, kNaN, 1}), "log price");
  // A base of 1e-13 counts as zero here, which gives a missing value instead of a huge percentage.
  expect_series({100, kNaN, kNaN}, percent_difference(Series{2, 1, 1}, Series{1, 0, 1e-13}), "percent difference");
  // With zero deviation the two bands coincide and there is no position between them. In the
  // second bar the bands are 8 and 12, so 10 lies at 0.5.
  expect_series({kNaN, 0.5}, percent_b(Series{1, 10}, Series{1, 10}, Series{0, 1}, 2), "percent b");
  // The width is relative to the middle line, (12 - 8) / 10 = 0.4, and is missing where that line
  // is zero or negative.
  expect_series({kNaN, kNaN, 0.4}, band_width(Series{0, -1, 10}, Series{1, 1, 1}, 2), "band width");
  expect_series({12, 8}, Series{band_upper(Series{10}, Series{1}, 2)[0], band_lower(Series{10}, Series{1}, 2)[0]},
                "band arithmetic");
}

}  // namespace
}  // namespace indicators

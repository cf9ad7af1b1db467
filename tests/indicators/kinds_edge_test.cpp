// Edge cases of the indicator families, as tables of input and expected shape or values.

#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "indicators/kinds.hpp"
#include "test_support.hpp"

namespace indicators {
namespace {

using testing::candles_from;
using testing::flat_candles;
using testing::kDown;
using testing::kNaN;
using testing::kUp;
using testing::rising_candles;
using testing::run;

std::vector<std::size_t> point_counts(const std::vector<IndicatorSeries>& series) {
  std::vector<std::size_t> counts;
  for (const auto& s : series) counts.push_back(s.data.size());
  return counts;
}

std::vector<std::string> labels(const std::vector<IndicatorSeries>& series) {
  std::vector<std::string> out;
  for (const auto& s : series) out.push_back(s.label + " " + s.color + " " + s.style + " " + std::to_string(s.line_width));
  return out;
}

TEST(IndicatorKinds, SeriesShapesTable) {
  struct Case {
    std::string kind;
    Params params;
    std::size_t bars;
    std::vector<std::size_t> counts;
  };
  const Case cases[] = {
      {"MA", {}, 30, {}},
      {"MA", {{"p1", 5}, {"p2", 10}}, 30, {26, 21}},
      {"KAMA", {{"period", 10}}, 10, {0}},
      {"KAMA", {{"period", 9}}, 10, {1}},
      {"MA", {{"p1", 40}}, 30, {0}},
      {"WMA", {{"p1", 40}}, 30, {0}},
      {"HMA", {{"p1", 40}}, 30, {0}},
      {"VWMA", {{"p1", 40}}, 30, {0}},
      {"ALMA", {{"p1", 40}}, 30, {0}},
      {"LINREG", {{"p1", 40}}, 30, {0}},
      {"SMMA", {{"p1", 40}}, 30, {0}},
      {"EMA", {{"p1", 400}}, 30, {30}},
      {"DEMA", {{"p1", 400}}, 30, {30}},
      {"TEMA", {{"p1", 400}}, 30, {30}},
      {"HMA", {{"p1", 9}}, 30, {30 - 8 - 2}},  // first value at (n - 1) + (round(sqrt n) - 1)
      {"BOLL", {}, 19, {0, 0, 0}},
      {"KC", {{"period", 10}}, 5, {0, 5, 0}},
      {"SAR", {}, 1, {}},
      {"SAR", {}, 2, {1}},
      {"SUPERTREND", {}, 9, {0, 0}},
      {"ICHIMOKU", {}, 30, {22, 5, 5, 0}},
      {"PIVOT", {}, 5, {5, 5, 5, 5, 5}},
      {"AUTO_TREND", {}, 5, {}},
      {"AUTO_FIB", {}, 40, {2, 2, 2, 2, 2, 2, 2}},
      {"ZIGZAG", {}, 1, {1}},
      {"MACD", {}, 1, {1, 1, 1}},
      {"PPO", {}, 1, {1, 1, 1}},
      {"AO", {}, 40, {7}},
      {"MOM", {{"period", 10}}, 10, {0}},
      {"VOL", {}, 3, {3}},
      {"VOL_24H", {{"bars", 25}}, 24, {0}},
      {"CMF", {{"period", 5}}, 4, {0}},
      {"CMF", {{"period", 5}}, 5, {1}},
      {"MFI", {{"period", 5}}, 5, {0}},
      {"VR", {{"period", 5}}, 5, {0, 0}},
      {"ATR", {{"period", 31}}, 30, {0}},
      {"AROON", {{"period", 30}}, 30, {0, 0}},
      {"RSI", {{"period", 30}}, 30, {0}},
      {"STOCH", {}, 40, {40 - 15, 40 - 17}},  // first %K at k + smooth - 2, %D at k + smooth + d - 3
      {"STOCH_RSI", {}, 40, {40 - 29, 40 - 31}},
      {"UO", {}, 40, {40 - 28}},
      {"SQZMOM", {{"kcLen", 5}, {"bbLen", 5}}, 20, {20 - 8, 20 - 4}},
      {"VIX_FIX", {}, 30, {30 - 21}},
  };
  for (const Case& c : cases) {
    const auto series = run(c.kind, c.params, rising_candles(c.bars));
    EXPECT_EQ(c.counts, point_counts(series)) << c.kind << " over " << c.bars;
  }
}

TEST(IndicatorKinds, LabelsColoursStylesTable) {
  struct Case {
    std::string kind;
    Params params;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"MA", {{"p1", 5}, {"p2", 10}}, {"MA5 #f59e0b line 1", "MA10 #2962ff line 1"}},
      {"EMA", {{"p3", 20}}, {"EMA20 #8b5cf6 line 1"}},
      {"WMA", {}, {"WMA(20) #2962ff line 2"}},
      {"WMA", {{"period", 7.5}}, {"WMA(8) #2962ff line 2"}},
      {"WMA", {{"period", 0.3}}, {}},
      {"SMMA", {{"p1", 14}}, {"SMMA(14) #2962ff line 2"}},
      {"VWMA", {{"p1", 20}}, {"VWMA(20) #10b981 line 2"}},
      {"ALMA", {{"window", 1}}, {"ALMA(2) #06b6d4 line 2"}},
      {"LINREG", {{"p1", 1}}, {"LinReg(2) #ec4899 line 2"}},
      {"MA", {{"p1", 5}, {"c1", 0}}, {"MA5 #000000 line 1"}},
      {"PIVOT", {}, {"R2 #ef4444 line 1", "R1 #f97316 line 1", "P #f59e0b line 2", "S1 #22c55e line 1", "S2 #06b6d4 line 1"}},
      {"AUTO_FIB", {}, {"Fib 0 #787b86 line 1", "Fib 0.236 #ef4444 line 1", "Fib 0.382 #f59e0b line 1", "Fib 0.5 #22c55e line 1",
                        "Fib 0.618 #2962ff line 1", "Fib 0.786 #a855f7 line 1", "Fib 1 #787b86 line 1"}},
      {"AUTO_TREND", {}, {"阻力趋势 " + kDown + " line 2", "支撑趋势 " + kUp + " line 2"}},
      {"SUPERTREND", {}, {"ST多头 " + kUp + " line 2", "ST空头 " + kDown + " line 2"}},
      {"SAR", {}, {"SAR #f59e0b dots 2"}},
      {"MACD", {}, {"HIST " + kUp + " histogram 1", "DIF #2962ff line 1", "DEA #f59e0b line 1"}},
      {"BIAS", {}, {"BIAS6 #f59e0b line 1", "BIAS12 #2962ff line 1", "BIAS24 #a855f7 line 1"}},
      {"VOL", {}, {"VOL " + kUp + " histogram 1"}},
      {"CHOP", {{"period", 1}}, {"CHOP(2) #f59e0b line 2"}},
      {"BBP", {{"period", 2}}, {"%B(2) #2962ff line 2"}},
      {"ADX", {}, {"ADX #f59e0b line 2", "+DI " + kUp + " line 1", "-DI " + kDown + " line 1"}},
      {"UO", {}, {"UO(7,14,28) #a855f7 line 2"}},
      {"SQZMOM", {}, {"SQZMOM #22c55e histogram 2", "Squeeze #787b86 line 1"}},
      {"VIX_FIX", {}, {"WVF #22c55e histogram 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, labels(run(c.kind, c.params, rising_candles(60)))) << c.kind;
}

// The first and last point values of the first series, for value checks over tiny inputs.
struct ValueCase {
  std::string kind;
  Params params;
  std::vector<models::Candle> candles;
  std::size_t series;
  std::vector<double> expected;  // every point of the chosen series
};

TEST(IndicatorKinds, ValuesOverSmallInputsTable) {
  const auto line = candles_from({{1, 1, 1, 1, 0}, {2, 2, 2, 2, 0}, {3, 3, 3, 3, 0}, {4, 4, 4, 4, 0}});
  const auto flat = flat_candles({5, 5, 5, 5, 5, 5});
  const ValueCase cases[] = {
      {"LINREG", {{"p1", 2}}, line, 0, {2, 3, 4}},
      {"DEMA", {{"p1", 3}}, line, 0, {1, 1.75, 2.75, 3.8125}},
      {"BOLL", {{"period", 3}}, flat, 0, {5, 5, 5, 5}},
      {"ENVELOPE", {{"period", 2}, {"percent", 0}}, flat, 0, {5, 5, 5, 5, 5}},
      {"VWAP", {}, candles_from({{1, 3, 1, 2, 0}, {1, 6, 3, 3, 0}}), 0, {2, 3}},
      {"DC", {{"period", 1}}, candles_from({{1, 3, 1, 2, 0}}), 1, {2}},
      {"STDDEV", {{"period", 2}}, flat_candles({2, 4}), 0, {1}},
      {"BBW", {{"period", 2}}, flat, 0, {0, 0, 0, 0, 0}},
      {"BBP", {{"period", 2}}, flat, 0, {}},
      {"CCI", {{"period", 2}}, flat, 0, {}},
      {"RSI", {{"period", 2}}, line, 0, {100, 100}},
      {"RSI", {{"period", 2}}, flat, 0, {50, 50, 50, 50}},
      {"PSY", {{"period", 2}}, flat, 0, {0, 0, 0, 0}},
      {"STOCH", {{"k", 2}, {"smooth", 1}, {"d", 1}}, flat, 0, {50, 50, 50, 50, 50}},
      {"WILLR", {{"period", 2}}, flat, 0, {-50, -50, -50, -50, -50}},
      {"KDJ", {{"n", 2}, {"m1", 1}}, flat, 0, {50, 50, 50, 50, 50}},
      {"KDJ", {{"m1", 0}}, rising_candles(12), 0, {}},
      {"KDJ", {{"m2", 0}}, rising_candles(12), 1, {}},
      {"ROC", {{"period", 1}}, flat_candles({0, 2, 3}), 0, {50}},
      {"BIAS", {{"p1", 1}}, flat_candles({0, 1}), 0, {0}},
      {"TRIX", {{"period", 1}}, flat_candles({0, -5}), 0, {0}},
      {"VOL_24H", {{"bars", 1}}, candles_from({{1, 1, 1, 1, 7}, {1, 1, 1, 1, 9}}), 0, {7, 9}},
      {"OBV", {}, candles_from({{1, 1, 1, 1, 7}, {2, 2, 2, 2, 9}, {2, 2, 2, 2, 5}, {1, 1, 1, 1, 3}}), 0, {0, 9, 9, 6}},
      {"AD", {}, candles_from({{1, 2, 0, 2, 10}, {1, 1, 1, 1, 5}}), 0, {10, 10}},
      {"CMF", {{"period", 2}}, candles_from({{1, 1, 1, 1, 10}, {1, 1, 1, 1, 5}}), 0, {0}},
      {"CMF", {{"period", 2}}, candles_from({{1, 2, 0, 1, 0}, {1, 2, 0, 1, 0}}), 0, {}},
      {"MFI", {{"period", 2}}, flat, 0, {100, 100, 100, 100}},
      {"MFI", {{"period", 2}}, flat_candles({5, 4, 3}), 0, {0}},
      {"VR", {{"period", 2}}, flat, 0, {100, 100, 100, 100}},
      {"VR", {{"period", 2}}, candles_from({{1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}}), 0, {}},
      {"ATR", {{"period", 1}}, candles_from({{1, 3, 1, 2, 0}, {2, 2.5, 2, 2, 0}}), 0, {2, 0.5}},
      {"ADX", {{"period", 2}}, candles_from({{5, 6, 4, 5, 1}, {5, 6, 4, 5, 1}, {5, 6, 4, 5, 1}, {5, 6, 4, 5, 1}}), 0, {}},
      {"ADX", {{"period", 2}}, candles_from({{5, 6, 4, 5, 1}, {5, 6, 4, 5, 1}, {5, 6, 4, 5, 1}}), 1, {0, 0}},
      {"AROON", {{"period", 2}}, candles_from({{1, 5, 1, 1, 0}, {1, 5, 1, 1, 0}, {1, 4, 2, 1, 0}}), 0, {50}},
      {"AROON", {{"period", 2}}, candles_from({{1, 5, 1, 1, 0}, {1, 5, 1, 1, 0}, {1, 4, 2, 1, 0}}), 1, {50}},
      {"AROON", {{"period", 1}}, rising_candles(3), 0, {100, 100}},
      {"CHOP", {{"period", 2}}, flat, 0, {}},
      {"UO", {{"p1", 2}, {"p2", 2}, {"p3", 2}}, line, 0, {100, 100}},
  };
  for (const ValueCase& c : cases) {
    const auto series = run(c.kind, c.params, c.candles);
    ASSERT_LT(c.series, series.size()) << c.kind;
    std::vector<double> got;
    for (const auto& p : series[c.series].data) got.push_back(p.value);
    ASSERT_EQ(c.expected.size(), got.size()) << c.kind << " " << c.series;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(c.expected[i], got[i], 1e-9) << c.kind << " point " << i;
  }
}

TEST(IndicatorKinds, PerBarColourRules) {
  // VOL: close >= open takes the up colour, raw volume kept.
  auto vol = run("VOL", {}, candles_from({{2, 3, 1, 2, 1234.56789}, {2, 3, 1, 1, 5}}));
  EXPECT_EQ(kUp + "99", *vol[0].data[0].color);
  EXPECT_EQ(1234.56789, vol[0].data[0].value);
  EXPECT_EQ(kDown + "99", *vol[0].data[1].color);

  // MACD over one bar: a zero histogram bar in the up colour.
  auto macd = run("MACD", {}, flat_candles({7}));
  EXPECT_EQ(0.0, macd[0].data[0].value);
  EXPECT_EQ(kUp + "bb", *macd[0].data[0].color);

  // AO: the first bar after warm-up compares with a missing value (down); fast = slow = 1 compares
  // bar 0 with itself (up).
  auto ao = run("AO", {}, rising_candles(40));
  EXPECT_EQ(kDown + "bb", *ao[0].data[0].color);
  EXPECT_EQ(kUp + "bb", *ao[0].data[1].color);
  auto ao1 = run("AO", {{"fast", 1}, {"slow", 1}}, rising_candles(3));
  EXPECT_EQ(kUp + "bb", *ao1[0].data[0].color);

  // VIX_FIX: bars before the band exists are grey.
  auto vix = run("VIX_FIX", {{"lookback", 2}, {"bbLen", 3}}, rising_candles(6));
  EXPECT_EQ("#787b86", *vix[0].data[0].color);
  EXPECT_EQ("#787b86", *vix[0].data[1].color);
  EXPECT_TRUE(run("VIX_FIX", {{"lookback", 1}}, flat_candles({0, 0, -1}))[0].data.empty());

  // SQZMOM: the first momentum point compares with 0; squeeze dots have value 0 and start at
  // max(bb, kc) - 1; a flat stretch (equal bands) is blue.
  auto sqz = run("SQZMOM", {{"bbLen", 1}, {"kcLen", 3}}, flat_candles({5, 5, 5, 5, 5, 5}));
  ASSERT_FALSE(sqz[0].data.empty());
  EXPECT_EQ(0.0, sqz[0].data[0].value);
  EXPECT_EQ("#881337", *sqz[0].data[0].color);
  EXPECT_EQ(4u, sqz[1].data.size());
  for (const auto& p : sqz[1].data) {
    EXPECT_EQ(0.0, p.value);
    EXPECT_EQ("#2962ff", *p.color);
  }
}

TEST(IndicatorKinds, TrendAndStructureRules) {
  // SUPERTREND on a steady rise: only rising points, each on the final lower band.
  auto st = run("SUPERTREND", {{"period", 3}}, rising_candles(30));
  EXPECT_EQ(28u, st[0].data.size());
  EXPECT_TRUE(st[1].data.empty());

  // SAR with max below step: af stays at max after the first new extreme.
  auto sar = run("SAR", {{"step", 0.5}, {"max", 0.1}},
                 candles_from({{9, 10, 9, 10, 0}, {11, 12, 11, 12, 0}, {13, 14, 13, 14, 0}, {15, 16, 15, 16, 0}, {17, 18, 17, 18, 0}}));
  const double expected_sar[] = {10.5, 11.25, 11.525, 11.9725};
  ASSERT_EQ(4u, sar[0].data.size());
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(expected_sar[i], sar[0].data[i].value, 1e-12) << i;
  // A reversal candle shows the old extreme.
  EXPECT_EQ(12.0, run("SAR", {{"step", 0.5}}, rising_candles(4))[0].data[0].value);

  // ICHIMOKU with tenkan = kijun: span A equals both lines.
  auto ich = run("ICHIMOKU", {{"tenkan", 5}, {"kijun", 5}}, rising_candles(20));
  for (std::size_t i = 0; i < ich[2].data.size(); ++i) EXPECT_EQ(ich[0].data[i].value, ich[2].data[i].value);

  // AUTO_FIB over a flat range: every level at the same price.
  for (const auto& s : run("AUTO_FIB", {}, flat_candles({3, 3, 3}))) EXPECT_EQ(3.0, s.data[0].value);

  // AUTO_TREND: later of equal highs, earlier of equal lows; halves 0-2 and 3-5.
  auto trend = run("AUTO_TREND", {{"lookback", 6}},
                   candles_from({{1, 5, 1, 1, 0}, {1, 5, 1, 1, 0}, {1, 4, 2, 1, 0}, {1, 6, 0, 1, 0}, {1, 6, 0, 1, 0}, {1, 2, 1, 1, 0}}));
  ASSERT_EQ(2u, trend.size());
  EXPECT_EQ(1001, trend[0].data[0].time);
  EXPECT_EQ(1004, trend[0].data[1].time);
  EXPECT_EQ(1000, trend[1].data[0].time);
  EXPECT_EQ(1003, trend[1].data[1].time);

  // ZIGZAG with deviation 0 confirms a swing at every bar that does not extend the candidate.
  auto zz = run("ZIGZAG", {{"deviation", 0}}, candles_from({{5, 5, 5, 5, 0}, {5, 6, 4, 5, 0}, {5, 5.5, 4.5, 5, 0}, {5, 4.4, 3, 4, 0}, {4, 4, 3.5, 4, 0}}));
  std::vector<double> values;
  for (const auto& p : zz[0].data) values.push_back(p.value);
  EXPECT_EQ((std::vector<double>{5, 6, 3, 4}), values);
}

TEST(IndicatorKinds, SeriesNeverRepeatATime) {
  // One candle: ZIGZAG's first point and last candidate, and AUTO_FIB's two ends, share a time.
  const auto one = flat_candles({4});
  for (const std::string kind : {"ZIGZAG", "AUTO_FIB"}) {
    for (const auto& s : run(kind, {}, one)) ASSERT_EQ(1u, s.data.size()) << kind;
  }
  // A swing confirmed before any new extreme repeats the first candle: the later point is kept.
  auto zz = run("ZIGZAG", {{"deviation", 1}}, candles_from({{10, 10, 10, 10, 0}, {10, 10, 8, 9, 0}, {9, 9.5, 7, 8, 0}}));
  ASSERT_EQ(2u, zz[0].data.size());
  EXPECT_EQ(1000, zz[0].data[0].time);
  EXPECT_EQ(1002, zz[0].data[1].time);
  EXPECT_EQ(7.0, zz[0].data[1].value);
  auto fib = run("AUTO_FIB", {{"lookback", 1}}, rising_candles(10));
  for (const auto& s : fib) ASSERT_EQ(1u, s.data.size());
}

// Closes without a missing value take a faster route through the bands than closes with one; a
// missing close after the last bar leaves every earlier value of the slower route as it was, so
// both routes must give the same bits there, across flat stretches, windows of equal closes, and
// windows longer than a few hundred bars.
TEST(IndicatorKinds, BollingerBandsAgreeBitForBitWithAndWithoutAMissingClose) {
  std::vector<double> closes;
  std::uint64_t state = 7;
  double price = 50;
  for (std::size_t i = 0; i < 1300; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const bool flat = (i >= 400 && i < 430) || (i >= 900 && i < 903);
    if (!flat) price *= 1 + (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.05;
    closes.push_back(i == 700 ? 0.0 : price);
  }
  std::vector<double> with_missing = closes;
  with_missing.push_back(kNaN);
  const Bars clean_bars(flat_candles(closes)), missing_bars(flat_candles(with_missing));
  const KindEntry* boll = find_kind("BOLL");
  ASSERT_NE(nullptr, boll);
  auto same = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (double period : {1.0, 2.0, 3.0, 20.0, 30.0, 600.0, 1300.0}) {
    const Params params{{"period", period}, {"mult", 2.5}};
    const KindValues fast = boll->values(clean_bars, params);
    const KindValues general = boll->values(missing_bars, params);
    ASSERT_EQ(3u, fast.lines.size());
    for (std::size_t line = 0; line < 3; ++line) {
      ASSERT_EQ(closes.size(), fast.lines[line].size());
      for (std::size_t i = 0; i < closes.size(); ++i) {
        ASSERT_TRUE(same(general.lines[line][i], fast.lines[line][i]))
            << "period " << period << " line " << line << " bar " << i << ": " << general.lines[line][i]
            << " vs " << fast.lines[line][i];
      }
    }
  }
}

TEST(IndicatorKinds, AbsurdParametersStayBoundedByTheSeries) {
  const auto candles = rising_candles(50);
  for (const auto& kind : all_kinds()) {
    Params params;
    for (const char* name : {"period", "window", "p1", "p2", "p3", "lookback", "fast", "slow", "signal", "k",
                             "smooth", "d", "n", "rsiPeriod", "stochPeriod", "bbLen", "kcLen", "bars", "ma",
                             "tenkan", "kijun", "senkouB"}) {
      params[name] = 1e300;
    }
    const auto series = run(std::string(kind.name), params, candles);
    for (const auto& s : series) EXPECT_LE(s.data.size(), candles.size()) << kind.name;
  }
}

}  // namespace
}  // namespace indicators

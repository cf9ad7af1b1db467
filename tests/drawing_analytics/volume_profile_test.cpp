// Volume profile rules: selection, bin counts, flat ranges, weights, point of control, value area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawing_analytics/batch.hpp"
#include "drawing_analytics/candles.hpp"
#include "drawing_analytics/volume_profile.hpp"

namespace drawing_analytics {
namespace {

using drawing_analytics_test::at_price;
using drawing_analytics_test::bar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> totals(const VolumeProfile& profile) {
  std::vector<double> out;
  for (const auto& bin : profile.bins) out.push_back(bin.total_volume);
  return out;
}

// Bars at one price each over the price range [0, bins]: bin j gets the volumes of bars at j + 0.5;
// the bars at 0 and at `bins` fix the range and land in the first and last bin.
std::vector<models::Candle> bars_with_bin_totals(const std::vector<double>& bin_totals) {
  std::vector<models::Candle> candles;
  const auto top = static_cast<double>(bin_totals.size());
  std::int64_t t = 100;
  candles.push_back(at_price(t++, 0, bin_totals.front()));
  for (std::size_t j = 1; j + 1 < bin_totals.size(); ++j) {
    candles.push_back(at_price(t++, static_cast<double>(j) + 0.5, bin_totals[j]));
  }
  candles.push_back(at_price(t++, top, bin_totals.back()));
  return candles;
}

TEST(VolumeProfile, BinCountIsKeptWithinFourToOneHundredTwenty) {
  const struct {
    std::optional<std::uint64_t> wished;
    std::size_t bins;
  } rows[] = {{std::nullopt, 24}, {0, 4}, {3, 4}, {4, 4}, {5, 5}, {120, 120}, {121, 120},
              {1000, 120}, {UINT64_MAX, 120}};
  const std::vector<models::Candle> candles = {bar(10, 1, 2, 0.5, 1.5, 10)};
  for (const auto& row : rows) {
    EXPECT_EQ(bin_count_for(row.wished), row.bins);
    const DrawingAnalyticsRequest request{"d", "frvp", 10, 10, row.wished};
    const auto results = compute_drawing_analytics_batch(candles, std::span(&request, 1));
    ASSERT_TRUE(results[0].frvp.has_value());
    EXPECT_EQ(results[0].frvp->bins.size(), row.bins);
  }
}

TEST(VolumeProfile, RangesAreInclusiveInEitherOrderAndFollowEachKind) {
  const std::vector<models::Candle> candles = {bar(100, 1, 2, 1, 2, 1), bar(200, 2, 4, 2, 3, 2),
                                               bar(300, 3, 6, 3, 5, 4), bar(400, 5, 8, 4, 7, 8)};
  const struct {
    const char* label;
    const char* kind;
    std::int64_t t1;
    std::optional<std::int64_t> t2;
    std::optional<double> total;  // totalVolume of the selected bars; none: no profile
  } rows[] = {
      {"frvp both ends included", "frvp", 200, 300, 6},
      {"frvp reversed bounds", "frvp", 300, 200, 6},
      {"frvp without t2 is the single time t1", "frvp", 300, std::nullopt, 4},
      {"frvp without t2 between bars selects nothing", "frvp", 250, std::nullopt, std::nullopt},
      {"frvp after the last bar", "frvp", 401, 900, std::nullopt},
      {"anchored_vp without t2 runs to the last bar", "anchored_vp", 200, std::nullopt, 14},
      {"anchored_vp with t2 before t1 covers t1 only", "anchored_vp", 300, 100, 4},
      {"anchored_vp with t2", "anchored_vp", 100, 200, 3},
      {"anchored_vp anchored after the last bar", "anchored_vp", 500, std::nullopt, std::nullopt},
      {"kind compared exactly", "FRVP", 100, 400, std::nullopt},
  };
  for (const auto& row : rows) {
    const DrawingAnalyticsRequest request{"id", row.kind, row.t1, row.t2, std::nullopt};
    const auto results = compute_drawing_analytics_batch(candles, std::span(&request, 1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, "id");
    EXPECT_EQ(results[0].kind, row.kind);
    EXPECT_FALSE(results[0].avwap.has_value()) << row.label;
    ASSERT_EQ(results[0].frvp.has_value(), row.total.has_value()) << row.label;
    if (row.total) {
      EXPECT_EQ(results[0].frvp->total_volume, *row.total) << row.label;
    }
  }
  // Swapped bounds give the very same profile.
  const DrawingAnalyticsRequest both[] = {{"a", "frvp", 100, 400, 7}, {"b", "frvp", 400, 100, 7}};
  const auto results = compute_drawing_analytics_batch(candles, both);
  EXPECT_EQ(totals(*results[0].frvp), totals(*results[1].frvp));
  EXPECT_EQ(results[0].frvp->poc_price, results[1].frvp->poc_price);
}

TEST(VolumeProfile, FlatRangeIsWidenedAndLandsInTheFirstBin) {
  const struct {
    double price;
    double top;
  } rows[] = {{100, 100 + 0.001 * 100}, {2, 2 + 0.01}, {-5, -5 + 0.01}, {0, 0.01}};
  for (const auto& row : rows) {
    const std::vector<models::Candle> candles = {at_price(1, row.price, 3), at_price(2, row.price, 5)};
    const auto profile = compute_drawing_analytics_one(candles, 1, 2, 8);
    ASSERT_TRUE(profile.has_value()) << row.price;
    EXPECT_EQ(profile->min_price, row.price);
    EXPECT_EQ(profile->max_price, row.top);
    EXPECT_EQ(profile->bins[0].total_volume, 8) << row.price;
    EXPECT_EQ(profile->poc_price, profile->bins[0].price_mid);
    EXPECT_EQ(profile->poc_volume, 8);
  }
  EXPECT_DOUBLE_EQ(compute_drawing_analytics_one(std::vector{at_price(1, 100, 1)}, 1, 1, 4)->max_price,
                   100.1);
}

TEST(VolumeProfile, WeightsSidesAndOverlapShares) {
  // Range 0..4 in 4 bins of height 1.
  const std::vector<models::Candle> candles = {
      bar(1, 1.0, 4.0, 0.0, 2.0, 0),      // spans all bins: weight 1 in quarters, up
      bar(2, 3.5, 3.5, 1.0, 1.0, 10),     // 1.0..3.5 over bins 1..3 (1, 1, 0.5): down
      at_price(3, 2.5, -7),               // negative volume weighs 1; close == open: up
      bar(4, kNaN, 0.5, 0.5, 0.5, kNaN),  // NaN open: down; NaN volume weighs 1
      bar(5, 1, kNaN, 1.5, 1.5, 2),       // NaN high replaced by the low: one price, up
  };
  const auto profile = compute_drawing_analytics_one(candles, 1, 5, 4);
  ASSERT_TRUE(profile.has_value());
  const struct {
    double up;
    double down;
  } expected[] = {{0.25, 1}, {0.25 + 2, 4}, {0.25 + 1, 4}, {0.25, 2}};
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(profile->bins[j].up_volume, expected[j].up) << j;
    EXPECT_DOUBLE_EQ(profile->bins[j].down_volume, expected[j].down) << j;
    EXPECT_DOUBLE_EQ(profile->bins[j].total_volume, expected[j].up + expected[j].down) << j;
  }
  EXPECT_EQ(profile->total_volume, 1 + 10 + 1 + 1 + 2);
  EXPECT_EQ(profile->bins[2].price_low, 2);
  EXPECT_EQ(profile->bins[2].price_high, 3);
  EXPECT_EQ(profile->bins[2].price_mid, 2.5);
}

TEST(VolumeProfile, NaNPricesAreSkippedAndAnAllNaNRangeHasNoProfile) {
  const std::vector<models::Candle> all_nan = {bar(1, kNaN, kNaN, kNaN, kNaN, 5),
                                               bar(2, 1, kNaN, kNaN, 1, 5)};
  EXPECT_FALSE(compute_drawing_analytics_one(all_nan, 1, 2, 4).has_value());
  const std::vector<models::Candle> one_finite = {bar(1, kNaN, kNaN, kNaN, kNaN, 5),
                                                  bar(2, 1, 3, 1, 2, 5)};
  const auto profile = compute_drawing_analytics_one(one_finite, 1, 2, 4);
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->min_price, 1);
  EXPECT_EQ(profile->max_price, 3);
  EXPECT_EQ(profile->bins[0].down_volume, 5);  // the all-NaN bar: bin 0, down
  EXPECT_EQ(profile->total_volume, 10);
  const std::vector<models::Candle> infinite = {bar(1, 1, std::numeric_limits<double>::infinity(), 1, 1, 1)};
  EXPECT_FALSE(compute_drawing_analytics_one(infinite, 1, 1, 4).has_value());
}

TEST(VolumeProfile, PointOfControlPrefersTheMiddleRowOnTies) {
  const struct {
    std::vector<double> bin_totals;
    std::size_t poc;
  } rows[] = {
      {{1, 5, 5, 1}, 1},           // equal distance from the middle 1.5: the lower wins
      {{5, 1, 1, 5, 1}, 3},        // nearer the middle 2
      {{5, 1, 1, 1, 5}, 0},        // equal distance: the earlier
      {{1, 2, 9, 3, 9, 1, 1}, 2},  // middle row 3: rows 2 and 4 are equally near, the lower wins
      {{1, 1, 1, 1, 1, 9}, 5},
  };
  for (const auto& row : rows) {
    const auto candles = bars_with_bin_totals(row.bin_totals);
    const auto profile = compute_drawing_analytics_one(candles, 0, 1000, row.bin_totals.size());
    ASSERT_TRUE(profile.has_value());
    ASSERT_EQ(totals(*profile), row.bin_totals);
    EXPECT_EQ(profile->poc_price, profile->bins[row.poc].price_mid) << ::testing::PrintToString(row.bin_totals);
    EXPECT_EQ(profile->poc_volume, row.bin_totals[row.poc]);
  }
}

TEST(VolumeProfile, ValueAreaGrowsTwoRowsAtATimeTowardsTheBusierSide) {
  const struct {
    const char* label;
    std::vector<double> bin_totals;
    std::size_t val_bin;
    std::size_t vah_bin;
  } rows[] = {
      // Total 10, target 7: from the top row downwards, two rows in one step.
      {"poc at the top grows downwards only", {1, 1, 1, 1, 1, 5}, 3, 5},
      // Total 15, target 10.5: one row reaches the target, the second is not taken.
      {"second row only while below target", {1, 1, 1, 1, 1, 10}, 4, 5},
      // Up and down offer 2 each: up wins the tie.
      {"up wins ties", {1, 1, 1, 10, 1, 1, 1}, 3, 5},
      {"down when busier", {1, 3, 1, 10, 1, 1, 1}, 1, 3},
      // The POC alone reaches the target: both bounds from the POC row.
      {"poc alone", {1, 1, 20, 1}, 2, 2},
      // Tied edges keep the bottom row as POC; only the last upward step reaches the target.
      {"grows to the whole profile", {2, 1, 1, 2}, 0, 3},
      {"poc at the bottom grows upwards", {6, 1, 1, 1, 1}, 0, 1},
      // Equal rows: the POC is the lower middle row; down offers only one row.
      {"one row below the poc", {1, 1, 1, 1}, 1, 3},
  };
  for (const auto& row : rows) {
    const auto candles = bars_with_bin_totals(row.bin_totals);
    const auto profile = compute_drawing_analytics_one(candles, 0, 1000, row.bin_totals.size());
    ASSERT_TRUE(profile.has_value()) << row.label;
    ASSERT_EQ(totals(*profile), row.bin_totals) << row.label;
    EXPECT_EQ(profile->val_price, profile->bins[row.val_bin].price_low) << row.label;
    EXPECT_EQ(profile->vah_price, profile->bins[row.vah_bin].price_high) << row.label;
  }
}

TEST(VolumeProfile, EmptyCandleListAnswersIdAndKindOnly) {
  const DrawingAnalyticsRequest requests[] = {{"a", "frvp", 1, 2, 10},
                                              {"b", "anchored_vp", 1, std::nullopt, std::nullopt},
                                              {"c", "anchored_vwap", 1, std::nullopt, std::nullopt}};
  const auto results = compute_drawing_analytics_batch({}, requests);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_FALSE(results[0].frvp || results[0].avwap);
  EXPECT_FALSE(results[1].frvp || results[1].avwap);
  ASSERT_TRUE(results[2].avwap.has_value());
  EXPECT_TRUE(results[2].avwap->empty());
  EXPECT_FALSE(results[2].frvp.has_value());
}

}  // namespace
}  // namespace drawing_analytics

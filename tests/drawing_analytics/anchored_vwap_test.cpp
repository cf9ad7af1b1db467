// Anchored VWAP: anchor search, running weights and the one-sigma band.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing_analytics/anchored_vwap.hpp"
#include "drawing_analytics/batch.hpp"
#include "drawing_analytics/candles.hpp"

namespace drawing_analytics {
namespace {

using drawing_analytics_test::at_price;
using drawing_analytics_test::bar;

TEST(AnchoredVwap, RunsFromTheFirstBarNotBeforeTheAnchor) {
  // Typical prices 10, 20, 40; weights 1, 3 and 1 (a zero volume weighs 1).
  const std::vector<models::Candle> candles = {at_price(100, 99, 50), at_price(200, 10, 1),
                                               at_price(300, 20, 3), at_price(400, 40, 0)};
  const auto points = anchored_vwap(candles, 150);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].time, 200);
  EXPECT_EQ(points[0].vwap, 10);
  EXPECT_EQ(points[0].upper, 10);
  EXPECT_EQ(points[0].lower, 10);
  // W 4, S1 70, S2 1300: vwap 17.5, variance 325 - 306.25.
  EXPECT_EQ(points[1].time, 300);
  EXPECT_EQ(points[1].vwap, 17.5);
  EXPECT_DOUBLE_EQ(points[1].upper, 17.5 + std::sqrt(18.75));
  EXPECT_DOUBLE_EQ(points[1].lower, 17.5 - std::sqrt(18.75));
  // W 5, S1 110, S2 2900: vwap 22, variance 580 - 484.
  EXPECT_EQ(points[2].vwap, 22);
  EXPECT_DOUBLE_EQ(points[2].upper, 22 + std::sqrt(96.0));

  EXPECT_EQ(anchored_vwap(candles, 200).size(), 3u);  // an anchor on a bar includes it
  EXPECT_EQ(anchored_vwap(candles, -5).size(), 4u);
  EXPECT_TRUE(anchored_vwap(candles, 401).empty());
  EXPECT_TRUE(anchored_vwap({}, 0).empty());
}

TEST(AnchoredVwap, TypicalPriceUsesHighLowAndClose) {
  const std::vector<models::Candle> candles = {bar(1, 100, 12, 6, 9, 2)};
  const auto points = anchored_vwap(candles, 1);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].vwap, 9);
  // Equal prices can leave a tiny negative variance from rounding; the band never turns NaN.
  const std::vector<models::Candle> same = {at_price(1, 0.1, 3), at_price(2, 0.1, 7), at_price(3, 0.1, 11)};
  for (const auto& point : anchored_vwap(same, 0)) {
    EXPECT_FALSE(std::isnan(point.upper));
    EXPECT_FALSE(std::isnan(point.lower));
    EXPECT_LE(point.lower, point.vwap);
    EXPECT_GE(point.upper, point.vwap);
  }
}

TEST(AnchoredVwap, BatchAlwaysSetsThePointListForTheKind) {
  const std::vector<models::Candle> candles = {at_price(10, 5, 1)};
  const DrawingAnalyticsRequest requests[] = {{"late", "anchored_vwap", 11, std::nullopt, std::nullopt},
                                              {"on", "anchored_vwap", 10, 999, 7}};
  const auto results = compute_drawing_analytics_batch(candles, requests);
  ASSERT_TRUE(results[0].avwap.has_value());
  EXPECT_TRUE(results[0].avwap->empty());
  ASSERT_TRUE(results[1].avwap.has_value());
  EXPECT_EQ(results[1].avwap->size(), 1u);  // t2 and numBins play no part
  EXPECT_FALSE(results[1].frvp.has_value());
}

}  // namespace
}  // namespace drawing_analytics

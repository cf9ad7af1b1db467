// The committed fixture batch: every analytics kind over twelve daily bars, answered as expected.
#include <gtest/gtest.h>

#include "drawing_analytics/batch.hpp"
#include "drawing_analytics/json_io.hpp"
#include "drawing_analytics/candles.hpp"

namespace drawing_analytics {
namespace {

TEST(ProfileFixture, BatchAnswersTheExpectedBinsPocValueAreaAndBands) {
  const nlohmann::ordered_json fixture = drawing_analytics_test::load_profile_fixture();
  const auto candles = drawing_analytics_test::profile_fixture_candles(fixture);
  ASSERT_EQ(candles.size(), fixture["candles"].size());
  std::vector<DrawingAnalyticsRequest> requests;
  for (const auto& value : fixture["requests"]) {
    auto request = read_request(nlohmann::json::parse(value.dump()));
    ASSERT_TRUE(request.ok()) << request.error();
    requests.push_back(*request);
  }
  const std::string text = write_results_json(compute_drawing_analytics_batch(candles, requests));
  // Ordered comparison: same keys in the same order, numbers equal as doubles.
  const auto answered = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(answered.size(), fixture["expected"].size());
  for (std::size_t i = 0; i < answered.size(); ++i) {
    EXPECT_EQ(answered[i], fixture["expected"][i]) << "result " << i << ": " << answered[i].dump();
  }
}

}  // namespace
}  // namespace drawing_analytics

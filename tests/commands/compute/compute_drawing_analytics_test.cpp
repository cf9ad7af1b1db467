// compute_drawing_analytics through the dispatch: the fixture batch, the request reader, the
// early answer to an empty list and the replay cut.
#include <gtest/gtest.h>

#include "commands/compute/compute_fixture.hpp"
#include "drawing_analytics/candles.hpp"

namespace commands {
namespace {

using testing::Answer;
using testing::ComputeCommandTest;
using testing::error;
using testing::ok;

TEST_F(ComputeCommandTest, AnalyticsFixtureBatchThroughTheDispatch) {
  const auto fixture = drawing_analytics_test::load_profile_fixture();
  // The held key is the one args() writes, so the command finds these candles in memory.
  hold(drawing_analytics_test::profile_fixture_candles(fixture));
  const Answer answer = invoke("compute_drawing_analytics", args(R"("requests":)" + fixture["requests"].dump()));
  ASSERT_TRUE(answer.ok) << answer.payload;
  // ordered_json keeps keys in written order and compares them in that order, so a reordered field
  // fails here as well as a wrong value.
  EXPECT_EQ(nlohmann::ordered_json::parse(answer.payload), fixture["expected"]);
  // Profile of both kinds under "frvp", points under "avwap", nothing but id and kind otherwise.
  EXPECT_NE(answer.payload.find(R"({"id":"avp-1","kind":"anchored_vp","frvp":{"bins":[)"), std::string::npos);
  // Kinds are matched by exact case: "Anchored_VWAP" is no error but comes back with its id and
  // kind alone, as a request without a result does.
  EXPECT_NE(answer.payload.find(R"({"id":"fr-out","kind":"frvp"},{"id":"odd","kind":"Anchored_VWAP"}])"),
            std::string::npos);
  // A result that does not exist is left out rather than written as null, and the text is compact,
  // with no blanks between tokens.
  EXPECT_EQ(answer.payload.find("null"), std::string::npos);
  EXPECT_EQ(answer.payload.find(' '), std::string::npos);
}

TEST_F(ComputeCommandTest, AnalyticsEmptyRequestsNeedNoLookup) {
  // No series is held, so with the table gone a lookup can only fail. The empty lists still answer
  // [], and the last call proves that a single request does reach the lookup.
  break_candle_lookup();
  EXPECT_EQ(invoke("compute_drawing_analytics", args(R"("requests":[])")), ok("[]"));
  EXPECT_EQ(invoke("compute_drawing_analytics", args(R"("requests":[],"cutoffIndex":3)")), ok("[]"));
  EXPECT_EQ(invoke("compute_drawing_analytics", args(R"("requests":[{"id":"a","kind":"frvp","t1":1}])")),
            error(testing::kLookupFailure));
}

TEST_F(ComputeCommandTest, AnalyticsRequestReader) {
  hold(testing::sample_bars(4));
  // This is the time of the first bar from sample_bars.
  const std::string first_time = "1704124800";
  // The five-value array with nulls reads like the object without t2 and numBins.
  EXPECT_EQ(invoke("compute_drawing_analytics", args(R"("requests":[["a","frvp",)" + first_time + ",null,null]]")),
            invoke("compute_drawing_analytics", args(R"("requests":[{"id":"a","kind":"frvp","t1":)" + first_time + "}]")));
  // Times and bin counts must be written as integers, so even 2.0 is refused, and t1 is required.
  // The array form needs exactly five values: four and six both fail, although the missing fifth
  // could have been null.
  for (const char* request : {
           R"({"id":"a","kind":"frvp","t1":1.7e9})",
           R"({"id":"a","kind":"frvp","t1":1,"numBins":-1})",
           R"({"id":"a","kind":"frvp","t1":1,"numBins":24.5})",
           R"({"id":"a","kind":"frvp","t1":1,"t2":2.0})",
           R"({"id":"a","kind":"frvp"})",
           R"(["a","frvp",1,null])",
           R"(["a","frvp",1,null,null,null])",
           R"("a")",
       }) {
    const Answer answer = invoke("compute_drawing_analytics", args(std::string(R"("requests":[)") + request + "]"));
    EXPECT_FALSE(answer.ok) << request;
    // rfind from position 0 only matches at the start, so this pins the argument and command named
    // but leaves the detail after them open.
    EXPECT_EQ(answer.payload.rfind("invalid args `requests` for command `compute_drawing_analytics`: ", 0), 0u)
        << request << ": " << answer.payload;
  }
  EXPECT_EQ(invoke("compute_drawing_analytics", args(R"("requests":null)")),
            error("invalid args `requests` for command `compute_drawing_analytics`: invalid type: null, "
                  "expected a sequence"));
}

TEST_F(ComputeCommandTest, AnalyticsBinCountsAndTheReplayCut) {
  const auto bars = testing::sample_bars(6);
  hold(bars);
  // Gives the number of bins in the first result, or 0 when it has no profile.
  auto bins_of = [&](const std::string& request, const std::string& extra = "") {
    const auto parsed = nlohmann::json::parse(value_of("compute_drawing_analytics",
                                                       args(R"("requests":[)" + request + "]" + extra)));
    return parsed[0].contains("frvp") ? parsed[0]["frvp"]["bins"].size() : 0u;
  };
  // The closing brace is left off so that each call can add its own numBins or just close the
  // object.
  const std::string all = R"({"id":"p","kind":"anchored_vp","t1":0)";
  // Bin counts out of range are adjusted, not refused: 0 becomes 4 and 500 becomes 120. A null or
  // absent count gives 24.
  EXPECT_EQ(bins_of(all + R"(,"numBins":0})"), 4u);
  EXPECT_EQ(bins_of(all + R"(,"numBins":500})"), 120u);
  EXPECT_EQ(bins_of(all + R"(,"numBins":null})"), 24u);
  EXPECT_EQ(bins_of(all + "}"), 24u);

  // With the cut at bar 2 the anchored profile ends at bar 2, a range after the cut holds nothing,
  // and a VWAP anchored after the cut has an empty point list.
  const std::string t3 = std::to_string(bars[3].time);
  // t3 is the time of bar 3, the first bar beyond the cut. The last range ends far in the future,
  // so only the cut can empty it.
  const auto cut = nlohmann::ordered_json::parse(value_of(
      "compute_drawing_analytics",
      args(R"("requests":[{"id":"p","kind":"anchored_vp","t1":0},)"
           R"({"id":"late","kind":"frvp","t1":)" + t3 + R"(,"t2":9999999999},)"
           R"({"id":"w","kind":"anchored_vwap","t1":)" + t3 + R"(},)"
           R"({"id":"w0","kind":"anchored_vwap","t1":0}],"cutoffIndex":2)")));
  // The first three volumes are 1000, 1010 and 1020, so the total is 3030; whole numbers of this
  // size are exact in a double.
  EXPECT_EQ(cut[0]["frvp"]["totalVolume"].get<double>(), bars[0].volume + bars[1].volume + bars[2].volume);
  // The two kinds show emptiness differently: a profile without bars drops its "frvp" key, while a
  // VWAP without points keeps "avwap" with an empty list.
  EXPECT_EQ(cut[1], nlohmann::ordered_json::parse(R"({"id":"late","kind":"frvp"})"));
  EXPECT_EQ(cut[2], nlohmann::ordered_json::parse(R"({"id":"w","kind":"anchored_vwap","avwap":[]})"));
  EXPECT_EQ(cut[3]["avwap"].size(), 3u);
  EXPECT_EQ(cut[3]["avwap"][2]["time"].get<std::int64_t>(), bars[2].time);
}

}  // namespace
}  // namespace commands

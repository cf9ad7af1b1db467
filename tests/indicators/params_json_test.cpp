// Parameter readers, multi-line extraction, point building and the JSON forms of the engine.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "indicators/json_io.hpp"
#include "indicators/params.hpp"
#include "indicators/points.hpp"
#include "test_support.hpp"

namespace indicators {
namespace {

TEST(IndicatorParams, IntegerAndRealReaders) {
  struct Case {
    double given;
    std::size_t expected;
  };
  // Halves round away from zero, so 2.5 gives 3 while 7.49 gives 7. Results below 1 are raised to
  // 1, as is NaN, and 1e30 saturates at SIZE_MAX instead of overflowing the conversion.
  const Case cases[] = {{2.5, 3}, {-2.5, 1}, {0, 1}, {7.49, 7}, {testing::kNaN, 1}, {1e30, SIZE_MAX}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, int_param({{"period", c.given}}, "period", 20)) << c.given;
  // The default serves only an absent name; a present but unusable value goes to 1, as in the
  // table above.
  EXPECT_EQ(20u, int_param({}, "period", 20));
  EXPECT_EQ(20u, int_param({{"Period", 5}}, "period", 20)) << "names are case-sensitive";
  // Real parameters have no lower bound applied here: -2 comes back as it is.
  EXPECT_EQ(-2.0, float_param({{"mult", -2}}, "mult", 2.0));
  EXPECT_EQ(2.0, float_param({}, "mult", 2.0));
}

TEST(IndicatorParams, LineColours) {
  struct Case {
    Params params;
    std::optional<std::string> expected;
  };
  // The number is a colour packed as 0xRRGGBB: 2712319 is 0x2962ff. Values outside 0 to 16777215
  // give no colour, as does NaN. Fractions round first, so 255.5 becomes 256, or #000100.
  const Case cases[] = {
      {{{"c1", 0}}, "#000000"},           {{{"c1", 2712319}}, "#2962ff"},      {{{"c1", 16777215}}, "#ffffff"},
      {{{"c1", 16777216}}, std::nullopt}, {{{"c1", -1}}, std::nullopt},        {{}, std::nullopt},
      {{{"c1", 255.5}}, "#000100"},       {{{"c1", testing::kNaN}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, line_color_param(c.params, 1));
  EXPECT_EQ("#00000c", line_color_param({{"c12", 12}}, 12));
}

TEST(IndicatorParams, MultiLineExtraction) {
  using Lines = std::vector<MaLineSpec>;
  struct Case {
    Params params;
    std::optional<std::string_view> fallback;
    std::size_t default_period;
    Lines expected;
  };
  // The expected index is zero-based, so p2 yields index 1. Lines come out in numeric order: p2
  // precedes p10, though "p10" sorts first as text. A v below 0.5 hides its line, the fallback
  // line included. A period that rounds to 0 drops the line, unlike int_param, which would raise
  // it to 1. The fallback name and default period apply only when no p-number names a line.
  const Case cases[] = {
      {{}, std::nullopt, 0, {}},
      {{{"p2", 10}}, std::nullopt, 0, {{1, 10, std::nullopt}}},
      {{{"p1", 5}, {"v1", 0.4}}, std::nullopt, 0, {}},
      {{{"p1", 0.4}}, std::nullopt, 0, {}},
      {{{"p1", 5}, {"v1", 0.5}}, std::nullopt, 0, {{0, 5, std::nullopt}}},
      {{{"p10", 3}, {"p2", 7}, {"c2", 0}}, std::nullopt, 0, {{1, 7, "#000000"}, {9, 3, std::nullopt}}},
      {{{"p0", 5}, {"p", 6}, {"px", 7}}, "period", 20, {{0, 20, std::nullopt}}},  // none names a line
      {{{"p01", 4}}, std::nullopt, 0, {{0, 4, std::nullopt}}},
      {{{"period", 7.5}}, "period", 20, {{0, 8, std::nullopt}}},
      {{{"period", 0.3}}, "period", 20, {}},
      {{}, "period", 20, {{0, 20, std::nullopt}}},
      {{{"v1", 0.2}}, "period", 20, {}},
      {{{"p1", 5}, {"v2", 0}}, std::nullopt, 0, {{0, 5, std::nullopt}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, extract_ma_lines(c.params, c.fallback, c.default_period));
}

TEST(IndicatorPoints, RoundingAndGaps) {
  const auto candles = testing::flat_candles({1, 1, 1, 1});
  // NaN and infinity produce no point at all, so four values leave two points, rounded to four
  // decimals.
  const auto points = to_indicator_points(candles, Series{12.34567, -3.14159, testing::kNaN, INFINITY});
  ASSERT_EQ(2u, points.size());
  EXPECT_EQ(12.3457, points[0].value);
  EXPECT_EQ(-3.1416, points[1].value);
  EXPECT_FALSE(points[0].color.has_value());
  // Half of the last kept decimal rounds away from zero on both sides of it.
  EXPECT_EQ(0.0001, round4(0.00005));
  EXPECT_EQ(-0.0001, round4(-0.00005));
  EXPECT_EQ(1u, to_indicator_points(candles, Series{5}).size()) << "shorter of candles and values";
}

TEST(IndicatorJson, RequestsParseAndFailOnBadShapes) {
  using nlohmann::json;
  // The unknown member "x" must be ignored, not rejected.
  auto ok = parse_requests(json::parse(R"([{"id":"a","kind":"MA","pane":"main","params":{"p1":5,"v1":0.5},"x":1}])"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ("MA", ok.value()[0].kind);
  EXPECT_EQ(5.0, ok.value()[0].params.at("p1"));
  // In order: no id, no params, a string as parameter value, a numeric kind, params as an array, a
  // lone object in place of the list, and a list element that is no object. Each must come back as
  // a failed result, not as an exception.
  const char* bad[] = {
      R"([{"kind":"MA","pane":"main","params":{}}])",
      R"([{"id":"a","kind":"MA","pane":"main"}])",
      R"([{"id":"a","kind":"MA","pane":"main","params":{"p1":"5"}}])",
      R"([{"id":"a","kind":3,"pane":"main","params":{}}])",
      R"([{"id":"a","kind":"MA","pane":"main","params":[]}])",
      R"({"id":"a"})",
      R"([1])",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_requests(json::parse(text)).ok()) << text;
}

TEST(IndicatorJson, WriterKeyOrderEscapingAndNumbers) {
  std::vector<IndicatorResult> results(1);
  results[0] = {"i\"d", "MA", "main", {}};
  // The values cover the writer's special cases: a point without a colour omits the key, NAN
  // becomes null because JSON has no such number, and 1e21 is written with an exponent. The quote
  // in the id and the newline in the label must be escaped, while the Chinese text passes through
  // unchanged.
  IndicatorSeries series{"MA5 上轨\n", "#f59e0b", "line", 2,
                         {{1, 0.1, std::nullopt}, {2, 12.3457, "#f23645bb"}, {-3, NAN, std::nullopt}, {4, 1e21, std::nullopt}}};
  results[0].series.push_back(series);
  EXPECT_EQ(
      R"([{"id":"i\"d","kind":"MA","pane":"main","series":[{"label":"MA5 上轨\n","color":"#f59e0b","style":"line","line_width":2,)"
      R"("data":[{"time":1,"value":0.1},{"time":2,"value":12.3457,"color":"#f23645bb"},{"time":-3,"value":null},{"time":4,"value":1e+21}]}]}])",
      write_results_json(results));
  EXPECT_EQ("[]", write_results_json({}));
  // A result without series still writes the key, with an empty array.
  results[0].series.clear();
  EXPECT_EQ(R"([{"id":"i\"d","kind":"MA","pane":"main","series":[]}])", write_results_json(results));
}

TEST(IndicatorEngine, EmptyInputsAndUnknownKinds) {
  // The last three kinds differ from real names by case, by being cut short and by an extra
  // letter, so a lookup that is loose in any of these ways would fail.
  const std::vector<IndicatorRequest> requests{{"a", "MA", "main", {{"p1", 5}}}, {"b", "ma", "sub", {}},
                                               {"c", "M", "sub", {}}, {"d", "SUPERTRENDX", "sub", {}}};
  // No candles means no results at all, not one empty result per request.
  EXPECT_TRUE(compute_indicators({}, requests, testing::kUp, testing::kDown).empty());
  const auto candles = testing::rising_candles(10);
  EXPECT_TRUE(compute_indicators(candles, {}, testing::kUp, testing::kDown).empty());
  const auto results = compute_indicators(candles, requests, testing::kUp, testing::kDown);
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(1u, results[0].series.size());
  // An unknown kind keeps its place, id and pane, with no series, so results still line up with
  // requests by index.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(requests[i].id, results[i].id);
    EXPECT_EQ(requests[i].pane, results[i].pane);
    EXPECT_TRUE(results[i].series.empty()) << requests[i].kind;
  }
  // Pins the size of the kind table; adding or removing a kind means changing this number.
  EXPECT_EQ(54u, all_kinds().size());
}

}  // namespace
}  // namespace indicators

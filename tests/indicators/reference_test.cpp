// Every kind against the reference values of tests/indicators/reference/generate.py, over a series
// with zero volumes, a flat stretch, equal highs and lows and a zero close, and over 1 and 5 bars.

#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "indicators/engine.hpp"
#include "indicators/json_io.hpp"

namespace indicators {
namespace {

using nlohmann::json;

// Kinds whose points carry the computed values unrounded.
const std::set<std::string> kRawKinds = {"SAR", "SUPERTREND", "PIVOT", "AUTO_FIB", "AUTO_TREND", "ZIGZAG", "VOL"};

// EXPECT is used because a fatal assertion cannot stand in a function that returns a value. If the
// file cannot be opened, the parse that follows throws and the test still fails.
// TIVORO_FIXTURES_DIR has to be a string macro supplied by the build.
json load_reference() {
  std::ifstream in(std::string(TIVORO_FIXTURES_DIR) + "/indicators/reference.json");
  EXPECT_TRUE(in.good());
  return json::parse(in);
}

// The braces fill the candle by position, so the order here must stay that of the struct's fields.
// The list is const, so each key has to exist: nlohmann's const operator[] does not insert a
// missing one.
std::vector<models::Candle> candles_of(const json& list) {
  std::vector<models::Candle> candles;
  for (const json& c : list) {
    candles.push_back({c["time"].get<std::int64_t>(), c["date_ms"].get<std::int64_t>(), c["open"].get<double>(),
                       c["high"].get<double>(), c["low"].get<double>(), c["close"].get<double>(),
                       c["volume"].get<double>(), c["turnover"].get<double>()});
  }
  return candles;
}

// Rounded values may differ by one unit of the last decimal where the two computations sum in a
// different order next to a rounding boundary; raw values agree to the last bits.
bool values_agree(double expected, double actual, bool raw) {
  // The tolerance is absolute up to a magnitude of 1 and relative above it. A raw value near 2000
  // may therefore differ by 2e-6.
  const double scale = std::max(1.0, std::fabs(expected));
  if (raw) return std::fabs(expected - actual) <= 1e-9 * scale;
  // The slack above 1e-4 is needed because the difference of two neighbouring four-decimal values,
  // such as 0.1235 and 0.1234, can come out slightly over 1e-4 in binary.
  return std::fabs(expected - actual) <= 1.0001e-4 + 1e-12 * scale;
}

void expect_series_match(const json& expected, const IndicatorSeries& actual, bool raw, const std::string& where) {
  EXPECT_EQ(expected["label"].get<std::string>(), actual.label) << where;
  EXPECT_EQ(expected["color"].get<std::string>(), actual.color) << where;
  EXPECT_EQ(expected["style"].get<std::string>(), actual.style) << where;
  EXPECT_EQ(expected["line_width"].get<int>(), actual.line_width) << where;
  const json& data = expected["data"];
  // Equal lengths are required before the loop indexes both sides. A failure here ends the check
  // of this series, while the caller continues with the next one.
  ASSERT_EQ(data.size(), actual.data.size()) << where;
  int off_by_rounding = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const IndicatorPoint& point = actual.data[i];
    const std::string at = where + " point " + std::to_string(i);
    ASSERT_EQ(data[i]["time"].get<std::int64_t>(), point.time) << at;
    const double want = data[i]["value"].get<double>();
    EXPECT_TRUE(values_agree(want, point.value, raw)) << at << ": " << want << " vs " << point.value;
    // Counts inexact points even when they passed the tolerance above, which is what the limit
    // after the loop works on.
    if (!raw && want != point.value) ++off_by_rounding;
    // A point's colour is optional, and its absence is checked too: a colour that the reference
    // does not have is a failure.
    if (data[i].contains("color")) {
      ASSERT_TRUE(point.color.has_value()) << at;
      EXPECT_EQ(data[i]["color"].get<std::string>(), *point.color) << at;
    } else {
      EXPECT_FALSE(point.color.has_value()) << at;
    }
  }
  // Boundary cases are rare; a systematic difference would show in many points.
  EXPECT_LE(off_by_rounding, 2) << where;
}

TEST(IndicatorReference, EveryKindMatchesTheReferenceValues) {
  const json reference = load_reference();
  const std::string up = reference["up"], down = reference["down"];
  std::set<std::string> kinds_seen;
  for (const json& set : reference["sets"]) {
    const std::string name = set["name"];
    const auto candles = candles_of(set["candles"]);
    auto requests = parse_requests(set["requests"]);
    // A request list that fails to parse has no value to compute from, so the whole test stops
    // here.
    ASSERT_TRUE(requests.ok()) << requests.error();
    const auto results = compute_indicators(candles, requests.value(), up, down);
    const json& expected = set["results"];
    // Results are matched to the reference by position, so compute_indicators has to answer in
    // request order with one result per request.
    ASSERT_EQ(expected.size(), results.size()) << name;
    for (std::size_t r = 0; r < results.size(); ++r) {
      const IndicatorResult& result = results[r];
      const std::string where = name + " " + result.kind + " " + set["requests"][r]["params"].dump();
      EXPECT_EQ(expected[r]["id"].get<std::string>(), result.id);
      EXPECT_EQ(expected[r]["kind"].get<std::string>(), result.kind);
      EXPECT_EQ(expected[r]["pane"].get<std::string>(), result.pane);
      ASSERT_EQ(expected[r]["series"].size(), result.series.size()) << where;
      for (std::size_t s = 0; s < result.series.size(); ++s) {
        // The kind decides the tolerance: SAR values are compared as raw numbers, while a kind
        // outside kRawKinds may be off by one unit of the fourth decimal.
        expect_series_match(expected[r]["series"][s], result.series[s], kRawKinds.count(result.kind) > 0,
                            where + " series " + std::to_string(s));
      }
      // Kinds unknown to find_kind may appear in the reference, but they are left out of the set.
      // Otherwise one of them could make up the count for a real kind that has no reference.
      if (find_kind(result.kind) != nullptr) kinds_seen.insert(result.kind);
    }
  }
  // Adding a kind to all_kinds without extending the reference data makes this fail.
  EXPECT_EQ(all_kinds().size(), kinds_seen.size()) << "every kind is covered by the reference";
}

TEST(IndicatorReference, JsonAnswerReadsBackAsTheReferenceShape) {
  const json reference = load_reference();
  // The index is fixed, so the reference needs at least three sets, and reordering them changes
  // what this test covers.
  const json& set = reference["sets"][2];
  const auto candles = candles_of(set["candles"]);
  auto requests = parse_requests(set["requests"]);
  ASSERT_TRUE(requests.ok());
  const std::string up = reference["up"], down = reference["down"];
  // Parsing the written text back also proves that it is well-formed, since json::parse throws on
  // anything else. The loops below compare counts and labels and leave the numbers to the test
  // above.
  const json written = json::parse(write_results_json(compute_indicators(candles, requests.value(), up, down)));
  ASSERT_EQ(set["results"].size(), written.size());
  for (std::size_t r = 0; r < written.size(); ++r) {
    const json& want = set["results"][r];
    const json& got = written[r];
    ASSERT_EQ(want["series"].size(), got["series"].size());
    for (std::size_t s = 0; s < got["series"].size(); ++s) {
      EXPECT_EQ(want["series"][s]["label"], got["series"][s]["label"]);
      ASSERT_EQ(want["series"][s]["data"].size(), got["series"][s]["data"].size());
    }
  }
}

}  // namespace
}  // namespace indicators

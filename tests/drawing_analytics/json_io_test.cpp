// Request reader (object and array forms) and the compact result writer.
#include <gtest/gtest.h>

#include <limits>

#include "drawing_analytics/json_io.hpp"

namespace drawing_analytics {
namespace {

// A request passes whatever order its object keys come in, and unlisted members such as "extra"
// are ignored. A null t2 or numBins reads the same as an absent one. The kind isn't checked here,
// so "x" is accepted, and numBins 0 stays 0 instead of turning into an absent value.
TEST(RequestReader, AcceptsObjectAndFiveValueArrayForms) {
  const struct {
    const char* json;
    DrawingAnalyticsRequest expected;
  } rows[] = {
      {R"({"id":"d1","kind":"frvp","t1":1700000000,"t2":1700086400,"numBins":24})",
       {"d1", "frvp", 1700000000, 1700086400, 24}},
      {R"({"id":"d2","kind":"anchored_vp","t1":-5,"t2":null,"numBins":null,"extra":[1]})",
       {"d2", "anchored_vp", -5, std::nullopt, std::nullopt}},
      {R"({"kind":"x","id":"d3","t1":9223372036854775807})",
       {"d3", "x", std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt}},
      {R"(["d4","anchored_vwap",1700000000,null,null])",
       {"d4", "anchored_vwap", 1700000000, std::nullopt, std::nullopt}},
      {R"(["d5","frvp",1,2,0])", {"d5", "frvp", 1, 2, 0}},
  };
  for (const auto& row : rows) {
    auto read = read_request(nlohmann::json::parse(row.json));
    // The assertion ends the test before the dereference below, so a refused row never reaches
    // *read.
    ASSERT_TRUE(read.ok()) << row.json << ": " << read.error();
    EXPECT_EQ(*read, row.expected) << row.json;
  }
}

// Every text here is valid JSON, so the parse succeeds and the refusal comes from read_request
// itself. Numbers are judged by how they are written: 1.7e9 is a whole value, yet the exponent
// makes it a floating-point number. Arrays must hold exactly five values, so both four and six are
// refused.
TEST(RequestReader, RefusesMalformedRequests) {
  for (const char* json : {
           R"({"id":"d","kind":"frvp","t1":1.7e9})",             // exponent
           R"({"id":"d","kind":"frvp","t1":1700000000.0})",      // fraction
           R"({"id":"d","kind":"frvp","t1":1,"numBins":-1})",
           R"({"id":"d","kind":"frvp","t1":1,"numBins":24.5})",
           R"({"id":"d","kind":"frvp","t1":1,"t2":"2"})",
           R"({"id":"d","kind":"frvp","t1":9223372036854775808})",  // past the signed range
           R"({"id":"d","kind":"frvp"})",
           R"({"id":"d","t1":1})",
           R"({"id":7,"kind":"frvp","t1":1})",
           R"({"id":"d","kind":null,"t1":1})",
           R"(["d","frvp",1,null])",
           R"(["d","frvp",1,null,null,null])",
           R"(["d","frvp",1.5,null,null])",
           R"("d")",
           R"(null)",
       }) {
    EXPECT_FALSE(read_request(nlohmann::json::parse(json)).ok()) << json;
  }
}

TEST(ResultWriter, WritesCompactKeysInOrderAndLeavesAbsentFieldsOut) {
  VolumeProfile profile;
  // In doubles 0.1 + 0.2 gives 0.30000000000000004, so this total shows that the writer keeps all
  // the digits needed to read the same double back.
  profile.bins = {{1, 1.5, 1.25, 2, 0, 2}, {1.5, 2, 1.75, 0.1, 0.2, 0.30000000000000004}};
  profile.poc_price = 1.25;
  profile.poc_volume = 2;
  profile.vah_price = 1.5;
  profile.val_price = 1;
  profile.total_volume = 2.3;
  profile.min_price = 1;
  // JSON has no NaN or infinity; both are expected as null, here and for the infinite upper band
  // below.
  profile.max_price = std::numeric_limits<double>::quiet_NaN();
  const std::vector<DrawingAnalyticsResult> results = {
      {"p\"1\\\n", "frvp", profile, std::nullopt},
      {"v", "anchored_vwap", std::nullopt,
       std::vector<AnchoredVwapPoint>{{-1, 1e21, std::numeric_limits<double>::infinity(), 0.5}}},
      {"e", "anchored_vwap", std::nullopt, std::vector<AnchoredVwapPoint>{}},
      {"画线\x01", "unknown", std::nullopt, std::nullopt},
  };
  // An empty avwap list is written as [], while an absent one leaves its key out, so the last
  // result has only id and kind. Quotes, backslashes and control characters are escaped; the UTF-8
  // text passes through unchanged.
  EXPECT_EQ(write_results_json(results),
            R"([{"id":"p\"1\\\n","kind":"frvp","frvp":{"bins":[)"
            R"({"priceLow":1,"priceHigh":1.5,"priceMid":1.25,"upVolume":2,"downVolume":0,"totalVolume":2},)"
            R"({"priceLow":1.5,"priceHigh":2,"priceMid":1.75,"upVolume":0.1,"downVolume":0.2,"totalVolume":0.30000000000000004}],)"
            R"("pocPrice":1.25,"pocVolume":2,"vahPrice":1.5,"valPrice":1,"totalVolume":2.3,"minPrice":1,"maxPrice":null}},)"
            R"({"id":"v","kind":"anchored_vwap","avwap":[{"time":-1,"vwap":1e+21,"upper":null,"lower":0.5}]},)"
            R"({"id":"e","kind":"anchored_vwap","avwap":[]},)"
            R"({"id":"画线\u0001","kind":"unknown"}])");
  EXPECT_EQ(write_results_json({}), "[]");
}

}  // namespace
}  // namespace drawing_analytics

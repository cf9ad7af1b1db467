/*
 * Pins the exact JSON text that to_json produces for the model records, including key order,
 * number form and escaping. Most tests fill a record by position and compare the whole string, so
 * reordering a struct's fields or its output shows up at once. Absent optionals and non-finite
 * numbers are both expected as null. Some tests also parse the text again, to show that numbers
 * survive and that the output is valid JSON.
 */
#include "models/json_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "models/arg_reader.hpp"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(JsonForms, CandleKeysInOrderAndNonFiniteAsNull) {
  // Filled in field order, so close is NaN and volume is infinity. JSON has no form for either.
  models::Candle c{1700000000, 1700000000000, 1.5, 2, 0.1, kNaN, std::numeric_limits<double>::infinity(), 0};
  EXPECT_EQ(models::to_json(c),
            R"({"time":1700000000,"date_ms":1700000000000,"open":1.5,"high":2,"low":0.1,"close":null,)"
            R"("volume":null,"turnover":0})");
}

TEST(JsonForms, DoublesAreShortestRoundTrip) {
  // The list includes the smallest subnormal and the largest finite double, where a writer with
  // too few digits would lose the value. EXPECT_EQ treats -0.0 and 0.0 as equal, so this loop
  // checks the value and not the sign.
  const double values[] = {0.1, 1.0 / 3.0, 123456789.123, 1e-300, 5e-324, 1.7976931348623157e308, -0.0};
  for (double v : values) {
    models::Candle c;
    c.open = v;
    auto parsed = nlohmann::json::parse(models::to_json(c));
    EXPECT_EQ(parsed["open"].get<double>(), v);
  }
  models::Candle c;
  c.open = 0.1;
  // The trailing comma is part of the search, so a longer form such as 0.10000000000000001 would
  // not match.
  EXPECT_NE(models::to_json(c).find("\"open\":0.1,"), std::string::npos);
}

TEST(JsonForms, ResponseWithoutNoteWritesNull) {
  models::CandleResponse r{"300750.SZ", "1d", "forward", "demo", false, std::nullopt, {}};
  EXPECT_EQ(models::to_json(r),
            R"({"thscode":"300750.SZ","timeframe":"1d","adjust":"forward","source":"demo",)"
            R"("live_merged":false,"note":null,"candles":[]})");
  r.note = "演示数据";
  EXPECT_NE(models::to_json(r).find(R"("note":"演示数据")"), std::string::npos);
}

TEST(JsonForms, SnapshotWithoutTimeWritesNullTimestamp) {
  // Number fields that are not set come out as 0, while the unset timestamp comes out as null, so
  // a reader can tell that no time was given.
  models::Snapshot s;
  s.thscode = "600519.SH";
  s.ticker = "600519";
  s.last_price = 1500.5;
  std::string text = models::to_json(std::vector<models::Snapshot>{s});
  EXPECT_EQ(text,
            R"([{"thscode":"600519.SH","ticker":"600519","last_price":1500.5,"price_change":0,)"
            R"("price_change_ratio_pct":0,"open_price":0,"high_price":0,"low_price":0,"prev_price":0,)"
            R"("volume":0,"turnover":0,"timestamp":null}])");
}

TEST(JsonForms, StringsEscapeAndInvalidUtf8IsReplaced) {
  // In the name, 0xC3 announces a continuation byte but 0x28 is a plain parenthesis, so one
  // replacement character is written and the parenthesis is kept. The exchange is a three-byte
  // sequence cut after two bytes, and each of those bytes becomes its own replacement. Valid
  // Chinese text and the four-byte character pass through unescaped.
  models::TickerInfo t{"a\"b\\c\n", "\x01", "\xC3\x28ok", "\xE2\x82", "宁德", "\xF0\x9F\x98\x80"};
  auto text = models::to_json(t);
  EXPECT_EQ(text, "{\"thscode\":\"a\\\"b\\\\c\\n\",\"ticker\":\"\\u0001\",\"name\":\"\xEF\xBF\xBD(ok\","
                  "\"exchange\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"asset_type\":\"宁德\",\"currency\":\"\xF0\x9F\x98\x80\"}");
  EXPECT_TRUE(nlohmann::json::accept(text));
}

TEST(JsonForms, CarriedJsonValuesHaveSortedKeys) {
  // The nested objects arrive as time, price and width, color. They leave in alphabetical order
  // because nlohmann's default object is a sorted map. The record's own keys keep their fixed
  // order, and the unknown key "selected" is dropped.
  auto read = models::parse_arguments(
      R"({"id":"d1","symbol":"X","layout_id":"default","tool_type":"trend_line",)"
      R"("points":[{"time":1,"price":2.5},{"time":2,"price":3}],"style":{"width":2,"color":"#fff"},)"
      R"("locked":false,"visible":true,"created_at":1,"updated_at":2,"selected":true})");
  ASSERT_TRUE(read.ok()) << read.error();
  auto drawing = models::read_drawing(*read);
  ASSERT_TRUE(drawing.ok()) << drawing.error();
  EXPECT_EQ(models::to_json(*drawing),
            R"({"id":"d1","symbol":"X","layout_id":"default","tool_type":"trend_line",)"
            R"("points":[{"price":2.5,"time":1},{"price":3,"time":2}],"style":{"color":"#fff","width":2},)"
            R"("locked":false,"visible":true,"created_at":1,"updated_at":2})");
}

TEST(JsonForms, AlertAndOtherRecords) {
  models::AlertRecord a{"a1", "300750.SZ", "宁德时代", "price_above", 200.5, "", true, std::nullopt, 5};
  EXPECT_EQ(models::to_json(a),
            R"({"id":"a1","symbol":"300750.SZ","name":"宁德时代","condition":"price_above","threshold":200.5,)"
            R"("note":"","enabled":true,"triggered_at":null,"created_at":5})");
  a.triggered_at = 9;
  // The comma after 9 shows that created_at still follows the field.
  EXPECT_NE(models::to_json(a).find(R"("triggered_at":9,)"), std::string::npos);

  EXPECT_EQ(models::to_json(models::ConnectionTestResult{true, "连接成功", 12}),
            R"({"ok":true,"message":"连接成功","latency_ms":12})");
  EXPECT_EQ(models::to_json(models::ChartEvent{10, "div", "分红", "10派5"}),
            R"({"time":10,"kind":"div","title":"分红","detail":"10派5"})");
  EXPECT_EQ(models::to_json(models::PositionRecord{"X", 1.25, 100, "n", 3}),
            R"({"symbol":"X","cost_price":1.25,"quantity":100,"note":"n","updated_at":3})");
  EXPECT_EQ(models::to_json(models::AlertTriggerEvent{"t", "a", "s", "n", "m", 7}),
            R"({"id":"t","alert_id":"a","symbol":"s","name":"n","message":"m","timestamp":7})");
}

TEST(JsonForms, FundamentalOverview) {
  models::FundamentalOverview f;
  f.thscode = "600519.SH";
  // The empty optional and the NaN must be indistinguishable in the output: peMrq and pbMrq are
  // both null.
  f.valuation = models::ValuationMetrics{12.5, std::nullopt, kNaN, std::nullopt, 3};
  f.indicator_groups.push_back({"profit", "盈利能力", {{"roe", "ROE", "12.3%"}}});
  // Metrics are written as pairs in an array, not as an object, which keeps the order in which the
  // rows were filled.
  f.balance_rows.push_back({"2024", {{"总资产", 1.5}, {"负债", std::nullopt}, {"x", kNaN}}});
  f.valuation_basis.push_back({1700000000, 1.0, std::nullopt, 2.0, kNaN});
  // These keys are camelCase, unlike those of the other records. Row lists that were never filled
  // are written as [] and not null, whereas the absent report period and note are null.
  EXPECT_EQ(models::to_json(f),
            R"({"thscode":"600519.SH","reportPeriod":null,)"
            R"("valuation":{"peTtm":12.5,"peMrq":null,"pbMrq":null,"psTtm":null,"pcfTtm":3},)"
            R"("indicatorGroups":[{"ability":"profit","label":"盈利能力","items":[{"id":"roe","label":"ROE","value":"12.3%"}]}],)"
            R"("incomeRows":[],"balanceRows":[{"periodLabel":"2024","metrics":[["总资产",1.5],["负债",null],["x",null]]}],)"
            R"("cashflowRows":[],)"
            R"("valuationBasis":[{"periodEndSec":1700000000,"netProfitAnn":1,"equity":null,"revenueAnn":2,"cashflowAnn":null}],)"
            R"("note":null})");
}

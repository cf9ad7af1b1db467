/*
 * Reads JSON text into model records and checks both the accepted values and the exact error
 * texts. Text first goes through parse_arguments, which rejects malformed input and repeated keys,
 * and the resulting JSON value is then handed to a reader for one record type. Round trips start
 * from to_json, so the writer and the reader are held to the same field names. Results are tested
 * with ok() before their value or error is used.
 */
#include "models/arg_reader.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "models/json_forms.hpp"

namespace {

// Suits inputs that are expected to parse. On failure it records the error and returns a null JSON
// value, so the reader that follows fails normally instead of dereferencing an empty result.
nlohmann::json parse(const std::string& text) {
  auto r = models::parse_arguments(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : nlohmann::json();
}

// The closing brace is left off on purpose, so that a test can append a triggered_at field or just
// the brace.
const char* kAlert =
    R"({"id":"a1","symbol":"300750.SZ","name":"n","condition":"price_below","threshold":10,)"
    R"("note":"","enabled":true,"created_at":100)";

}  // namespace

TEST(ArgReader, CandleRoundTripAndNaNRejected) {
  models::Candle c{1, 1000, 1.5, 2.5, 1, 2, 100, 2000};
  auto back = models::read_candle(parse(models::to_json(c)));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);

  // The equality check has to come before this line, since a candle holding NaN does not equal
  // itself. The writer turns NaN into null, and the reader refuses null for a number.
  c.close = std::numeric_limits<double>::quiet_NaN();
  auto rejected = models::read_candle(parse(models::to_json(c)));
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "invalid type: null, expected f64");
}

TEST(ArgReader, AlertTriggeredAtIsOptional) {
  // A missing field and an explicit null must read the same way.
  for (std::string tail : {"}", R"(,"triggered_at":null})"}) {
    auto a = models::read_alert(parse(kAlert + tail));
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_FALSE(a->triggered_at.has_value());
  }
  auto fired = models::read_alert(parse(std::string(kAlert) + R"(,"triggered_at":5})"));
  ASSERT_TRUE(fired.ok());
  EXPECT_EQ(fired->triggered_at, 5);
}

TEST(ArgReader, FailuresNameTheFieldOrTheRecord) {
  struct Case {
    std::string json;
    std::string expected;
  };
  // Every other field is present, so layout_id is the one field the error can name.
  const std::string drawing_without_layout =
      R"({"id":"d","symbol":"s","tool_type":"t","points":[],"style":{},"locked":false,"visible":true,)"
      R"("created_at":1,"updated_at":1})";
  const Case cases[] = {
      {drawing_without_layout, "missing field `layout_id`"},
      {R"([1,2])", "invalid type: sequence, expected struct DrawingRecord"},
      {R"("x")", "invalid type: string \"x\", expected struct DrawingRecord"},
  };
  for (const auto& c : cases) {
    auto r = models::read_drawing(parse(c.json));
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST(ArgReader, IntegerFieldsRefuseFractionsAndOutOfRange) {
  struct Case {
    std::string created_at;
    std::string expected;  // empty: accepted
  };
  // The token's form decides, not its value: 1.0 and 1e3 are whole numbers but count as floating
  // point. 18446744073709551615 is an integer above the signed 64-bit maximum of
  // 9223372036854775807, hence "invalid value" rather than "invalid type".
  const Case cases[] = {
      {"1700000000000", ""},
      {"-5", ""},
      {"1.0", "invalid type: floating point `1.0`, expected i64"},
      {"1e3", "invalid type: floating point `1000.0`, expected i64"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64"},
      {"\"5\"", "invalid type: string \"5\", expected i64"},
      {"true", "invalid type: boolean `true`, expected i64"},
  };
  for (const auto& c : cases) {
    // The text is spliced in unquoted, so the string case has to bring its own quotes.
    std::string json = R"({"symbol":"s","content":"c","updated_at":)" + c.created_at + "}";
    auto r = models::read_symbol_note(parse(json));
    if (c.expected.empty()) {
      EXPECT_TRUE(r.ok()) << c.created_at << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.created_at;
      EXPECT_EQ(r.error(), c.expected);
    }
  }
}

TEST(ArgReader, DuplicateKeysAndMalformedTextFail) {
  auto dup = models::parse_arguments(R"({"symbol":"a","content":"b","symbol":"c","updated_at":1})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate field `symbol`");
  // The same key in two sibling objects is not a duplicate.
  EXPECT_TRUE(models::parse_arguments(R"([{"a":1},{"a":2}])").ok());
  // A key may also recur inside a nested object, because duplicates are looked for within one
  // object at a time.
  EXPECT_TRUE(models::parse_arguments(R"({"a":{"a":1}})").ok());
  // The byte 0xFF cannot occur in UTF-8. It needs an ordinary literal, since a raw string would
  // keep the backslash and letters.
  EXPECT_FALSE(models::parse_arguments("{\"a\":\"\xFF\"}").ok());
  EXPECT_FALSE(models::parse_arguments("{\"a\":").ok());
}

TEST(ArgReader, RecordsRoundTrip) {
  models::PineScriptRecord p{"p1", "RSI", "//@version=5", false, nlohmann::json{{"len", 14}}, 9};
  auto p2 = models::read_pine_script(parse(models::to_json(p)));
  ASSERT_TRUE(p2.ok()) << p2.error();
  EXPECT_EQ(*p2, p);

  models::LayoutRecord l{"l1", "布局", nullptr, 3};
  auto l2 = models::read_layout(parse(models::to_json(l)));
  ASSERT_TRUE(l2.ok()) << l2.error();
  EXPECT_EQ(*l2, l);

  models::PositionRecord pos{"X", 10, 200, "", 1};
  // Handwritten text instead of to_json, to show that cost_price takes an integer token and
  // quantity takes 200.0, a form that updated_at would refuse.
  auto pos2 = models::read_position(parse(R"({"symbol":"X","cost_price":10,"quantity":200.0,"note":"","updated_at":1})"));
  ASSERT_TRUE(pos2.ok()) << pos2.error();
  EXPECT_EQ(*pos2, pos);

  // read_list applies the given reader to the elements in order, so the second entry must come
  // back as B.
  auto list = models::read_list(parse(R"([{"thscode":"A","ticker":"a","name":"n","exchange":"e","asset_type":"t"},)"
                                      R"({"thscode":"B","ticker":"b","name":"n","exchange":"e","asset_type":"t"}])"),
                                &models::read_watchlist_item);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].thscode, "B");
  auto not_list = models::read_list(parse("{}"), &models::read_watchlist_item);
  ASSERT_FALSE(not_list.ok());
  EXPECT_EQ(not_list.error(), "invalid type: map, expected a sequence");
}

/*
 * Pins down how command arguments are read and the exact text of each refusal. A test builds an
 * Args for a command name, from JSON text or as a bytes payload, and calls one typed reader with a
 * key. The reader gives a Result with either the value or the message, and error_text turns that
 * into a string, so accepted and refused bodies can share one table.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/arg_reader.hpp"

namespace commands {
namespace {

// The error text of a failed read, or "" when it succeeded.
template <typename T>
std::string error_text(const util::Result<T>& read) {
  return read.ok() ? std::string() : read.error();
}

// Four bodies read as a missing key: an empty object, a key in another letter case, an array at
// the root and text that is not JSON. A key with a value of the wrong type gets the longer
// message, and null counts as such a value here, unlike in the optional readers.
TEST(Args, RequiredTextFailures) {
  struct Row {
    std::string body;
    std::string expected;
  };
  const Row rows[] = {
      {R"({})", "command save_api_key missing required key apiKey"},
      {R"({"apikey":"x"})", "command save_api_key missing required key apiKey"},
      {R"([1,2])", "command save_api_key missing required key apiKey"},
      {R"(not json)", "command save_api_key missing required key apiKey"},
      {R"({"apiKey":null})",
       "invalid args `apiKey` for command `save_api_key`: invalid type: null, expected a string"},
      {R"({"apiKey":5})",
       "invalid args `apiKey` for command `save_api_key`: invalid type: integer `5`, expected a "
       "string"},
      {R"({"apiKey":true})",
       "invalid args `apiKey` for command `save_api_key`: invalid type: boolean `true`, expected a "
       "string"},
      {R"({"apiKey":["k"]})",
       "invalid args `apiKey` for command `save_api_key`: invalid type: sequence, expected a "
       "string"},
  };
  for (const Row& row : rows) {
    const Args args = Args::from_json_text("save_api_key", row.body);
    EXPECT_EQ(error_text(args.text("apiKey")), row.expected) << row.body;
  }
}

// A bytes payload has no keys to look up, so even the optional reader fails instead of reporting
// an absent value.
TEST(Args, BytesPayloadFailsEveryRead) {
  const Args args = Args::from_bytes("get_drawings");
  const std::string expected =
      "command get_drawings expected a value for key symbol but the IPC call used a bytes payload";
  EXPECT_EQ(error_text(args.text("symbol")), expected);
  EXPECT_EQ(error_text(args.optional_text("symbol")), expected);
}

TEST(Args, OptionalTreatsAbsentAndNullAlike) {
  for (const char* body : {R"({})", R"({"provider":null})", R"({"other":1})", ""}) {
    auto read = Args::from_json_text("reset_provider_health", body).optional_text("provider");
    ASSERT_TRUE(read.ok()) << body;
    EXPECT_FALSE(read->has_value()) << body;
  }
  auto given = Args::from_json_text("reset_provider_health", R"({"provider":" tencent "})")
                   .optional_text("provider");
  ASSERT_TRUE(given.ok());
  // Spaces around the text survive the read; trimming is left to the caller.
  EXPECT_EQ(given->value(), " tencent ");
  EXPECT_EQ(error_text(Args::from_json_text("reset_provider_health", R"({"provider":1})")
                           .optional_text("provider")),
            "invalid args `provider` for command `reset_provider_health`: invalid type: integer "
            "`1`, expected a string");
}

// What counts is how the number is written: 1.0 is whole yet refused as floating point, and 1e3 is
// refused as 1000.0. 9223372036854775807 is the largest signed 64-bit integer and passes; one more
// is still an integer, so the message changes from invalid type to invalid value.
TEST(Args, IntegersMustBeWholeAndInRange) {
  struct Row {
    std::string body;
    std::string expected;  // "" for success
  };
  const Row rows[] = {
      {R"({"beforeMs":1700000000000})", ""},
      {R"({"beforeMs":-5})", ""},
      {R"({"beforeMs":9223372036854775807})", ""},
      {R"({"beforeMs":1.0})",
       "invalid args `beforeMs` for command `load_more_candles`: invalid type: floating point "
       "`1.0`, expected i64"},
      {R"({"beforeMs":1e3})",
       "invalid args `beforeMs` for command `load_more_candles`: invalid type: floating point "
       "`1000.0`, expected i64"},
      {R"({"beforeMs":9223372036854775808})",
       "invalid args `beforeMs` for command `load_more_candles`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {R"({"beforeMs":"1"})",
       "invalid args `beforeMs` for command `load_more_candles`: invalid type: string \"1\", "
       "expected i64"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(error_text(Args::from_json_text("load_more_candles", row.body).int64("beforeMs")),
              row.expected)
        << row.body;
  }
  // The table shows only that a read succeeds, so one negative number is also checked for its
  // value.
  auto value = Args::from_json_text("load_more_candles", R"({"beforeMs":-5})").int64("beforeMs");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, -5);
}

// -1 is an integer outside the range of an index, hence invalid value; 2.5 is the wrong kind of
// number, hence invalid type. Null is accepted and gives no index.
TEST(Args, IndexRefusesNegativeAndFractional) {
  auto args = [](const char* body) { return Args::from_json_text("transform_candles", body); };
  EXPECT_EQ(error_text(args(R"({"cutoffIndex":-1})").optional_index("cutoffIndex")),
            "invalid args `cutoffIndex` for command `transform_candles`: invalid value: integer "
            "`-1`, expected usize");
  EXPECT_EQ(error_text(args(R"({"cutoffIndex":2.5})").optional_index("cutoffIndex")),
            "invalid args `cutoffIndex` for command `transform_candles`: invalid type: floating "
            "point `2.5`, expected usize");
  auto given = args(R"({"cutoffIndex":3})").optional_index("cutoffIndex");
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->value(), 3u);
  auto none = args(R"({"cutoffIndex":null})").optional_index("cutoffIndex");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

// The three "items" cases fail at successive depths: the argument is not a list, an element is not
// a record, a record lacks a field. The messages name the argument but not the position of the bad
// element.
TEST(Args, ListsAndRecordsNameWhatWasExpected) {
  auto args = [](const char* body) { return Args::from_json_text("save_watchlist", body); };
  EXPECT_EQ(error_text(args(R"({"items":{}})")
                           .list<models::WatchlistItem>("items", models::read_watchlist_item)),
            "invalid args `items` for command `save_watchlist`: invalid type: map, expected a "
            "sequence");
  EXPECT_EQ(error_text(args(R"({"items":["600519.SH"]})")
                           .list<models::WatchlistItem>("items", models::read_watchlist_item)),
            "invalid args `items` for command `save_watchlist`: invalid type: string "
            "\"600519.SH\", expected struct WatchlistItem");
  EXPECT_EQ(
      error_text(args(R"({"items":[{"thscode":"a","ticker":"a","name":"n","exchange":"SH"}]})")
                     .list<models::WatchlistItem>("items", models::read_watchlist_item)),
      "invalid args `items` for command `save_watchlist`: missing field `asset_type`");
  // One bad element refuses the whole list, although the "a" before it is fine.
  EXPECT_EQ(error_text(Args::from_json_text("save_favorite_tools", R"({"tools":["a",1]})")
                           .text_list("tools")),
            "invalid args `tools` for command `save_favorite_tools`: invalid type: integer `1`, "
            "expected a string");
}

}  // namespace
}  // namespace commands

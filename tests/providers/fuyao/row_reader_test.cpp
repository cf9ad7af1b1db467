/*
 * Checks how RowReader turns one JSON row into typed members and which fault it reports. Each case
 * goes through read(), which parses the text, pulls one required and three optional members in a
 * fixed order and passes the filled Row to finish(). The tests then look at either the fault text
 * or the values in the result.
 */
#include "providers/fuyao/row_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using providers::fuyao::RowReader;

struct Row {
  std::optional<std::string> name;
  std::optional<double> price;
  std::optional<std::int32_t> year;
  std::int64_t date_ms = 0;
};

// The four reads run without checking for a fault in between; finish() decides between a row and
// an error. Their order therefore decides which fault counts as the first one.
util::Result<Row> read(const char* text) {
  const json row = json::parse(text);
  RowReader reader(row);
  Row out;
  reader.required_i64("date_ms", out.date_ms);
  reader.text("name", out.name);
  reader.number("price", out.price);
  reader.integer("year", out.year);
  return reader.finish(out);
}

TEST(FuyaoRowReader, KeepsTheFirstFault) {
  struct Case {
    const char* row;
    const char* fault;
  };
  // With both name and price of the wrong type, the name fault is expected because name is read
  // before price. The large numbers lie just outside the type: 9223372036854775808 is one above
  // the 64-bit maximum, 2147483648 and -2147483649 are one past either 32-bit end.
  const Case cases[] = {
      {R"([1])", "expected an object for a row"},
      {R"({"name":"x"})", "missing field `date_ms`"},
      {R"({"date_ms":null})", "missing field `date_ms`"},
      {R"({"date_ms":1.5})", "expected a 64-bit integer for `date_ms`"},
      {R"({"date_ms":9223372036854775808})", "expected a 64-bit integer for `date_ms`"},
      {R"({"date_ms":1,"name":5,"price":"x"})", "expected a string for `name`"},
      {R"({"date_ms":1,"price":"1.5"})", "expected a number for `price`"},
      {R"({"date_ms":1,"year":2147483648})", "expected a 32-bit integer for `year`"},
      {R"({"date_ms":1,"year":-2147483649})", "expected a 32-bit integer for `year`"},
  };
  for (const Case& c : cases) {
    const auto result = read(c.row);
    ASSERT_FALSE(result.ok()) << c.row;
    EXPECT_EQ(result.error(), c.fault) << c.row;
  }
}

TEST(FuyaoRowReader, AbsentAndNullMembersStayUnset) {
  // A whole number is accepted for price, so 2 reads as 2.0, and the lowest 32-bit value still
  // fits year.
  const auto full = read(R"({"date_ms":-5,"name":"A","price":2,"year":-2147483648})");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->date_ms, -5);
  EXPECT_EQ(full->name, "A");
  EXPECT_EQ(full->price, 2.0);
  EXPECT_EQ(full->year, -2147483648);

  const auto sparse = read(R"({"date_ms":7,"name":null})");
  ASSERT_TRUE(sparse.ok()) << sparse.error();
  EXPECT_EQ(sparse->date_ms, 7);
  EXPECT_FALSE(sparse->name || sparse->price || sparse->year);
}

}  // namespace

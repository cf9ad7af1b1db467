/*
 * Checks the bar_text helpers that turn text and JSON values into numbers and put candles in
 * order. The two parsers answer nullopt for input they do not accept; the sort changes the
 * caller's vector in place.
 */
#include "providers/bar_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace {

namespace bt = providers::bar_text;

TEST(BarText, DecimalMustFillTheTextWithAtMostOnePlus) {
  struct Case {
    std::string_view text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"7.1102", 7.1102}, {"+3", 3.0},        {"-2e2", -200.0},      {"1e-3", 0.001},
      {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"++1", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,000", std::nullopt}, {"12abc", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bt::parse_decimal(c.text), c.expected) << c.text;
  // The word inf parses to infinity, while 1e999 above, a number too large for a double, is
  // refused.
  const auto infinite = bt::parse_decimal("inf");
  ASSERT_TRUE(infinite.has_value());
  EXPECT_TRUE(std::isinf(*infinite));
}

TEST(BarText, Int64FromJsonIntegersOnly) {
  using nlohmann::json;
  EXPECT_EQ(bt::json_int64(json(-5)), -5);
  // The largest int64 passes even when JSON holds it as unsigned; one more no longer fits and
  // gives nullopt rather than a wrapped negative number.
  EXPECT_EQ(bt::json_int64(json(9223372036854775807ULL)), 9223372036854775807LL);
  EXPECT_EQ(bt::json_int64(json(9223372036854775808ULL)), std::nullopt);
  EXPECT_EQ(bt::json_int64(json(1.5)), std::nullopt);
  EXPECT_EQ(bt::json_int64(json("12")), std::nullopt);
  EXPECT_EQ(bt::json_int64(json(nullptr)), std::nullopt);
}

TEST(BarText, SortKeepsTheFirstBarOfEqualStamps) {
  auto bar = [](std::int64_t date_ms, double close) {
    models::Candle c;
    c.date_ms = date_ms;
    c.time = date_ms / 1000;
    c.close = close;
    return c;
  };
  // Stamps 1500 and 1200 share a second: ordering and duplicates follow date_ms, not time.
  std::vector<models::Candle> bars = {bar(3000, 1), bar(1500, 2), bar(3000, 3), bar(1200, 4), bar(1500, 5)};
  // Traced by hand: 3000 keeps close 1 and drops 3, 1500 keeps 2 and drops 5. 1200 and 1500 both
  // give time 1, yet both stay.
  bt::sort_unique_by_date(bars);
  std::vector<std::pair<std::int64_t, double>> seen;
  for (const auto& c : bars) seen.emplace_back(c.date_ms, c.close);
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, double>>{{1200, 4}, {1500, 2}, {3000, 1}}));
}

}  // namespace

/*
 * Evaluates price and percentage alerts against a set of quotes and checks what fires, what the
 * user is told and how the alert list changes. evaluate_alerts takes alerts, quotes and the
 * current time. It returns the full list in its original order, along with the fired alerts and
 * one trigger event for each of them. An alert that fires is disabled and stamped with the time,
 * so it will not fire again until it is enabled. The last test covers the number texts that the
 * messages are built from.
 */
#include "monitor/alerts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/json_forms.hpp"
#include "monitor_fixture.hpp"

namespace monitor_test {
namespace {

// Milliseconds since the epoch. The same number reappears in the expected trigger ids, so the two
// must be changed together.
constexpr std::int64_t kNow = 1'709'690'400'000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AlertEvaluation, ConditionTable) {
  struct Row {
    const char* condition;
    double threshold;
    double price;
    double pct;
    const char* note;
    const char* message;  // null: does not fire
  };
  // Price conditions look at the price and percentage conditions at pct, and both include
  // equality. Thresholds use the shortest text and measured values two decimals, hence 18.00
  // beside 18. Notes are trimmed, including the ideographic and no-break spaces, and a blank note
  // adds no separator. NaN on either side does not fire, nor does an unknown or differently cased
  // condition.
  const Row rows[] = {
      {"price_above", 18, 18, 0, "", "现价 18.00 突破 ≥ 18"},
      {"price_above", 18, 17.99, 0, "", nullptr},
      {"price_above", 18, 18.456, 0, "  止盈 ", "现价 18.46 突破 ≥ 18 · 止盈"},
      {"price_above", 18, 19, 0, " \t ", "现价 19.00 突破 ≥ 18"},
      {"price_above", 18, 19, 0, "\u3000目标\u00A0", "现价 19.00 突破 ≥ 18 · 目标"},
      {"price_below", 10.5, 10.5, 0, "", "现价 10.50 跌破 ≤ 10.5"},
      {"price_below", 10.5, 10.51, 0, "", nullptr},
      {"pct_above", 5, 0, 5, "", "涨幅 5.00% ≥ 5%"},
      {"pct_above", 0.1, 0, 0.125, "", "涨幅 0.12% ≥ 0.1%"},
      {"pct_above", 0.1, 0, 0.375, "", "涨幅 0.38% ≥ 0.1%"},
      {"pct_above", 5, 0, 4.999, "", nullptr},
      {"pct_below", -3, 0, -3, "", "跌幅 -3.00% ≤ -3%"},
      {"pct_below", -3, 0, -2.99, "", nullptr},
      {"price_above", 1e21, 1e22, 0, "", "现价 10000000000000000000000.00 突破 ≥ 1000000000000000000000"},
      {"price_above", 1, 1.005, 0, "", "现价 1.00 突破 ≥ 1"},
      {"price_above", 18, kNaN, 0, "", nullptr},
      {"price_above", kNaN, 19, 0, "", nullptr},
      {"pct_below", kNaN, 0, -50, "", nullptr},
      {"PRICE_ABOVE", 18, 19, 0, "", nullptr},
      {"price_cross", 18, 19, 0, "", nullptr},
  };
  for (const Row& row : rows) {
    models::AlertRecord a = alert("a1", "600519.SH", row.condition, row.threshold, 1, row.note);
    a.triggered_at = 5;  // an older stamp is replaced
    auto result = monitor::evaluate_alerts({a}, {quote("600519.SH", row.price, row.pct)}, kNow);
    const std::string label = std::string(row.condition) + " " + std::to_string(row.threshold);
    ASSERT_EQ(result.alerts.size(), 1u) << label;
    // An alert that does not fire has to come back untouched, keeping its old triggered_at and
    // staying enabled.
    if (!row.message) {
      EXPECT_FALSE(result.any_fired) << label;
      EXPECT_TRUE(result.fired.empty() && result.triggers.empty()) << label;
      EXPECT_EQ(models::to_json(result.alerts[0]), models::to_json(a)) << label;  // NaN-safe
      continue;
    }
    ASSERT_TRUE(result.any_fired) << label;
    ASSERT_EQ(result.triggers.size(), 1u) << label;
    // The expected record is built from the input, so a change to any other field would also fail.
    // The fired list and the full list must both hold this updated form.
    models::AlertRecord updated = a;
    updated.enabled = false;
    updated.triggered_at = kNow;
    EXPECT_EQ(result.fired, std::vector<models::AlertRecord>{updated}) << label;
    EXPECT_EQ(result.alerts[0], updated) << label;
    const models::AlertTriggerEvent expected{"toast_a1_1709690400000", "a1", "600519.SH", "名称a1", row.message,
                                             kNow};
    EXPECT_EQ(result.triggers[0], expected) << label;
  }
}

TEST(AlertEvaluation, MatchingOrderAndDisabledAlerts) {
  // Symbols must match the quote's code exactly, so padding or another letter case leaves an alert
  // without a quote.
  std::vector<models::AlertRecord> alerts = {
      alert("a", "600519.SH", "price_above", 10),
      alert("b", "600519.SH", "pct_above", 1),
      alert("c", " 600519.SH", "price_above", 10),  // padded symbol
      alert("d", "600519.sh", "price_above", 10),   // other case
      alert("e", "600519.SH", "price_above", 10),
      alert("f", "000001.SZ", "price_above", 10),  // no quote
  };
  alerts[4].enabled = false;
  // The later quote of a repeated code wins: 12 / 2%.
  const std::vector<models::Snapshot> quotes = {quote("600519.SH", 5, 0), quote("600519.SH", 12, 2)};
  // If the first quote were used, the price of 5 would stay below the threshold of 10 and the 0%
  // below 1%, and neither alert would fire.
  auto result = monitor::evaluate_alerts(alerts, quotes, kNow);
  ASSERT_EQ(result.triggers.size(), 2u);
  EXPECT_EQ(result.triggers[0].id, "toast_a_1709690400000");
  EXPECT_EQ(result.triggers[1].id, "toast_b_1709690400000");
  EXPECT_EQ(result.triggers[0].message, "现价 12.00 突破 ≥ 10");
  EXPECT_EQ(result.triggers[1].message, "涨幅 2.00% ≥ 1%");
  ASSERT_EQ(result.alerts.size(), alerts.size());
  EXPECT_FALSE(result.alerts[0].enabled);
  EXPECT_FALSE(result.alerts[1].enabled);
  for (std::size_t i = 2; i < alerts.size(); ++i) EXPECT_EQ(result.alerts[i], alerts[i]) << i;
  EXPECT_EQ(result.fired.size(), 2u);
}

TEST(AlertEvaluation, NoQuotesLeavesEveryAlertUnchanged) {
  // The threshold is 0 so that treating a missing quote as a price of 0 would fire the alert and
  // be noticed.
  const std::vector<models::AlertRecord> alerts = {alert("a", "600519.SH", "price_above", 0)};
  auto result = monitor::evaluate_alerts(alerts, {}, kNow);
  EXPECT_FALSE(result.any_fired);
  EXPECT_EQ(result.alerts, alerts);
  EXPECT_TRUE(result.triggers.empty());
}

TEST(AlertEvaluation, NumberTexts) {
  // Very large and very small values are spelled out without an exponent, unlike in the JSON
  // output, where 1e21 is written as 1e+21.
  const std::pair<double, const char*> shortest[] = {
      {10, "10"}, {10.5, "10.5"}, {0.1, "0.1"}, {-3, "-3"}, {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"},
      {123456.789, "123456.789"}};
  for (const auto& [value, text] : shortest) EXPECT_EQ(monitor::format_shortest(value), text) << text;
  // Rounding works on the exact binary value. 0.125 and 0.375 are exact ties and go to the even
  // digit, 0.12 and 0.38. The double nearest 1.005 lies slightly below it, so it gives 1.00.
  const std::pair<double, const char*> two[] = {
      {0.125, "0.12"}, {0.375, "0.38"}, {18.456, "18.46"}, {1.005, "1.00"}, {-3, "-3.00"}, {2.5, "2.50"}};
  for (const auto& [value, text] : two) EXPECT_EQ(monitor::format_two_decimals(value), text) << text;
}

}  // namespace
}  // namespace monitor_test

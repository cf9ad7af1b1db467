/*
 * Covers the chart badges made from corporate actions ("D") and income statements ("E"). The build
 * tests feed raw rows straight to build_chart_events and check texts, times and order. The row
 * tests check which JSON member types the two readers accept. The fetch tests run a client against
 * a local fake service and check the merged list, the requests sent, and what remains when one or
 * both requests fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "models/json_forms.hpp"
#include "providers/fuyao/chart_events.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;
using models::ChartEvent;
namespace fy = providers::fuyao;

constexpr char kActions[] = "/api/a-share/corporate-actions/adjustment-factors";
constexpr char kIncome[] = "/api/a-share/financials/income-statements";

// Dividend and bonus have the same type, so swapped arguments would compile unnoticed; the order
// is ex-date, dividend, bonus.
fy::RawCorporateAction action(std::optional<std::int64_t> ex_ms, std::optional<double> dividend,
                              std::optional<double> bonus) {
  return {ex_ms, dividend, bonus};
}

TEST(ChartEventsBuild, DividendAndEarningsTexts) {
  struct Case {
    std::vector<fy::RawCorporateAction> actions;
    std::vector<fy::RawIncomeStatement> statements;
    std::vector<ChartEvent> expected;
  };
  fy::RawIncomeStatement q3;
  q3.fiscal_year = 2024;
  q3.fiscal_period = "Q3";
  // This statement has no period end, so its badge takes the report date: 1729699200000 ms becomes
  // 1729699200 s.
  q3.report_date_ms = 1'729'699'200'000;
  q3.operating_income = 250'000'000;
  q3.net_profit = -30'000'000;
  q3.basic_eps = 0.1234;
  fy::RawIncomeStatement big;
  big.fiscal_year = 2024;
  big.fiscal_period = "Q3";
  // Here only the period end is set, and it serves as the badge time. The missing net profit is
  // left out of the text instead of being shown as zero.
  big.period_end_ms = 1'727'654'400'000;
  big.operating_income = 12'345'678'900;
  big.basic_eps = 1.5;
  fy::RawIncomeStatement bare;
  // The 999 ms are dropped in the conversion to seconds. With no year, period or figures the title
  // becomes "0 Q" and the text stays empty, but the badge is still made.
  bare.period_end_ms = 1'703'980'800'999;
  // With both dates present the report date wins, so the badge stands at 2 s and not at 1 s.
  fy::RawIncomeStatement both_dates;
  both_dates.report_date_ms = 2'000;
  both_dates.period_end_ms = 1'000;
  // No date means no place on the time axis, so this statement yields no badge even though it
  // carries a figure.
  fy::RawIncomeStatement undated;
  undated.fiscal_year = 2023;
  undated.basic_eps = 1;

  // Amounts are shown in units of 100 million with two decimals: 250000000 gives 2.50亿 and
  // 12345678900 gives 123.46亿. An action needs a date and a positive dividend or bonus, so zero,
  // empty, undated and negative rows disappear. Milliseconds are cut toward zero: -1500 gives -1,
  // where rounding down would give -2.
  const Case cases[] = {
      {{action(1'719'792'000'000, 0.52, std::nullopt)}, {},
       {{1'719'792'000, "D", "分红 0.52元", "每股派息 0.520 元，送转 0.000 股"}}},
      {{action(1'719'792'000'000, 0.5, std::nullopt)}, {},
       {{1'719'792'000, "D", "分红 0.50元", "每股派息 0.500 元，送转 0.000 股"}}},
      {{action(1'656'633'600'000, std::nullopt, 0.3)}, {},
       {{1'656'633'600, "D", "分红 0.00元", "每股派息 0.000 元，送转 0.300 股"}}},
      {{action(1'000, 0, 0), action(1'000, std::nullopt, std::nullopt), action(std::nullopt, 1.2, 0.5),
        action(1'000, -1, 0)},
       {},
       {}},
      {{action(1'999, 0.1, 0)}, {}, {{1, "D", "分红 0.10元", "每股派息 0.100 元，送转 0.000 股"}}},
      {{action(-1'500, 0.1, 0)}, {}, {{-1, "D", "分红 0.10元", "每股派息 0.100 元，送转 0.000 股"}}},
      {{}, {q3}, {{1'729'699'200, "E", "2024 Q3", "营收 2.50亿 · 净利润 -0.30亿 · EPS 0.12"}}},
      {{}, {big}, {{1'727'654'400, "E", "2024 Q3", "营收 123.46亿 · EPS 1.50"}}},
      {{}, {bare}, {{1'703'980'800, "E", "0 Q", ""}}},
      {{}, {both_dates}, {{2, "E", "0 Q", ""}}},
      {{}, {undated}, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Comparing the JSON text checks number, order and content of the events in one step and
    // prints both lists on a mismatch.
    EXPECT_EQ(models::to_json(fy::build_chart_events(cases[i].actions, cases[i].statements)),
              models::to_json(cases[i].expected))
        << "case " << i;
  }
}

TEST(ChartEventsBuild, StableOrderByTimeWithDividendsFirst) {
  fy::RawIncomeStatement late;
  late.fiscal_year = 2024;
  late.fiscal_period = "Q2";
  late.report_date_ms = 5'000;
  fy::RawIncomeStatement early;
  early.fiscal_year = 2024;
  early.fiscal_period = "Q1";
  early.report_date_ms = 1'000;
  fy::RawIncomeStatement same;
  same.fiscal_year = 2023;
  same.fiscal_period = "Q4";
  same.report_date_ms = 5'999;
  // Times are compared in whole seconds, so 5500 and 5000 tie at 5 and keep their input order:
  // 1.00 stays ahead of 3.00. A sort on milliseconds would swap them. At the same second both
  // dividends also precede the statements, and Q2 at 5000 precedes Q4 at 5999 because it came
  // first in the input.
  const std::vector<fy::RawCorporateAction> actions{action(5'500, 1, 0), action(3'000, 2, 0), action(5'000, 3, 0)};
  const auto events = fy::build_chart_events(actions, std::vector<fy::RawIncomeStatement>{late, early, same});
  std::vector<std::pair<std::int64_t, std::string>> order;
  for (const auto& event : events) order.emplace_back(event.time, event.title);
  const std::vector<std::pair<std::int64_t, std::string>> expected{
      {1, "2024 Q1"}, {3, "分红 2.00元"}, {5, "分红 1.00元"}, {5, "分红 3.00元"}, {5, "2024 Q2"}, {5, "2023 Q4"}};
  EXPECT_EQ(order, expected);
}

TEST(ChartEventsRows, StrictMemberTypes) {
  // Absent, null and unknown members are all fine, a whole number is accepted as a dividend, and
  // the date may be as large as the 64-bit maximum.
  const char* readable[] = {
      R"({})",
      R"({"ex_date_ms":null,"dividend_per_share":null,"unknown":"x"})",
      R"({"ex_date_ms":9223372036854775807,"dividend_per_share":1,"per_share_bonus":0.5})",
  };
  for (const char* row : readable) EXPECT_TRUE(fy::read_raw_corporate_action(nlohmann::json::parse(row)).ok()) << row;
  // Text is not converted to a number, a date needs an integer, and a row has to be an object. The
  // date 9223372036854775808 is one past the 64-bit maximum.
  const char* unreadable[] = {
      R"({"ex_date_ms":1.5})", R"({"ex_date_ms":"1000"})", R"({"dividend_per_share":"0.5"})",
      R"({"ex_date_ms":9223372036854775808})", R"([1])",
  };
  for (const char* row : unreadable) EXPECT_FALSE(fy::read_raw_corporate_action(nlohmann::json::parse(row)).ok()) << row;

  EXPECT_TRUE(fy::read_raw_income_statement(nlohmann::json::parse(R"({"fiscal_year":2147483647,"extra":[1]})")).ok());
  // A year must be a JSON integer within 32 bits, so 2024.0 is refused although its value is
  // whole.
  const char* bad_income[] = {
      R"({"fiscal_year":2147483648})", R"({"fiscal_year":2024.0})", R"({"fiscal_period":3})",
      R"({"report_date_ms":"x"})", R"({"net_profit":true})", R"("row")",
  };
  for (const char* row : bad_income) EXPECT_FALSE(fy::read_raw_income_statement(nlohmann::json::parse(row)).ok()) << row;
}

// Members are initialised in the order they are declared. The client's initialiser reads the
// service address and the sleeper, so both must stay above it.
struct ServiceFixture {
  FakeService service;
  std::shared_ptr<fakes::RecordingSleeper> sleeper = std::make_shared<fakes::RecordingSleeper>();
  fy::FuyaoClient client{[this] {
    fy::FuyaoOptions options;
    options.base_url = service.base_url();
    options.request_timeout = std::chrono::milliseconds(3000);
    options.sleeper = sleeper;
    return options;
  }()};
};

TEST(FetchChartEvents, BothRepliesMergedInTimeOrder) {
  ServiceFixture f;
  f.service.route(kActions, Reply::json(fakes::fixture("fuyao_events/adjustment_factors.json")));
  f.service.route(kIncome, Reply::json(fakes::fixture("fuyao_events/income_statements.json")));
  const auto events = fy::fetch_chart_events(f.client, "key-1", "600519.sh");
  // The list interleaves both replies by time. At 1722441600 a dividend and a statement fall on
  // the same second, and the dividend comes first.
  const std::vector<ChartEvent> expected{
      {1'656'633'600, "D", "分红 0.00元", "每股派息 0.000 元，送转 0.300 股"},
      {1'703'980'800, "E", "0 Q", ""},
      {1'714'060'800, "E", "2024 Q1", "营收 123.46亿 · EPS 1.50"},
      {1'719'792'000, "D", "分红 0.52元", "每股派息 0.520 元，送转 0.000 股"},
      {1'722'441'600, "D", "分红 2.50元", "每股派息 2.500 元，送转 0.100 股"},
      {1'722'441'600, "E", "2024 Q2", "营收 2.50亿 · 净利润 -0.30亿 · EPS 0.12"},
  };
  EXPECT_EQ(models::to_json(events), models::to_json(expected));

  const auto actions = f.service.requests_to(kActions);
  const auto income = f.service.requests_to(kIncome);
  ASSERT_EQ(actions.size(), 1u);
  ASSERT_EQ(income.size(), 1u);
  // The code goes into the query as the caller wrote it, lower-case suffix included.
  EXPECT_EQ(actions[0].query, "thscode=600519.sh");
  EXPECT_EQ(income[0].query, "thscode=600519.sh&period=quarterly&limit=20");
  EXPECT_EQ(actions[0].header("X-api-key"), "key-1");
  EXPECT_EQ(income[0].header("X-api-key"), "key-1");
}

// A failed or unreadable request loses only its own badges.
TEST(FetchChartEvents, OneFailedRequestLosesOnlyItsOwnEvents) {
  struct Case {
    Reply actions;
    Reply income;
    std::vector<std::string> kinds;
  };
  const std::string actions_ok = fakes::fixture("fuyao_events/adjustment_factors.json");
  const std::string income_ok = fakes::fixture("fuyao_events/income_statements.json");
  // A reply can fail by its status or by a body that is not JSON, and the other request's three
  // events survive either way. When both fail the result is an empty list, not an error.
  const Case cases[] = {
      {Reply::json(actions_ok), Reply::json(fakes::fixture("fuyao_events/no_access.json")), {"D", "D", "D"}},
      {Reply::json(actions_ok), Reply::json(fakes::fixture("fuyao_events/income_bad_row.json")), {"D", "D", "D"}},
      {Reply::status_only(500), Reply::json(income_ok), {"E", "E", "E"}},
      {Reply::text("<html>maintenance</html>"), Reply::json(income_ok), {"E", "E", "E"}},
      {Reply::status_only(503), Reply::status_only(502), {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A new service and client for each case keep routes and recorded requests from carrying over.
    ServiceFixture f;
    f.service.route(kActions, cases[i].actions);
    f.service.route(kIncome, cases[i].income);
    std::vector<std::string> kinds;
    for (const auto& event : fy::fetch_chart_events(f.client, "key-1", "600519.SH")) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, cases[i].kinds) << "case " << i;
  }

  // Nothing listens at this address, so the requests fail before any HTTP status exists; the
  // outcome is still an empty list.
  const fy::FuyaoClient closed([] {
    fy::FuyaoOptions options;
    options.base_url = fakes::closed_port_url();
    return options;
  }());
  EXPECT_TRUE(fy::fetch_chart_events(closed, "key-1", "600519.SH").empty());
}

TEST(FetchChartEvents, RateLimitedRequestIsRetriedOnItsOwn) {
  ServiceFixture f;
  f.service.route(kActions, Reply::json(fakes::fixture("fuyao_events/adjustment_factors.json")));
  // The scripted replies are used in turn: the first income request gets 429, its repeat gets the
  // data. That explains two income requests against one for actions, and the full count of six
  // events, three from each reply.
  f.service.script(kIncome, {Reply::status_only(429), Reply::json(fakes::fixture("fuyao_events/income_statements.json"))});
  const auto events = fy::fetch_chart_events(f.client, "key-1", "600519.SH");
  EXPECT_EQ(events.size(), 6u);
  EXPECT_EQ(f.service.requests_to(kIncome).size(), 2u);
  EXPECT_EQ(f.service.requests_to(kActions).size(), 1u);
}

}  // namespace

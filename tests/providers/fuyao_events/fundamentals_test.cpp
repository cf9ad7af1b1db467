/*
 * Covers the fundamentals overview of a stock, from the HTTP requests down to the helpers for
 * single fields. The fetch tests run against a fake service with a fixed clock and check queries,
 * the note and a golden result. The assemble tests skip the network and pass ready-made rows to
 * assemble_overview. The field tests pin how periods, annualising factors, numbers and labels are
 * read from one row. Request order matters in one place: the indicators query takes its report
 * period from the income reply.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "models/json_forms.hpp"
#include "providers/fuyao/fundamental_fields.hpp"
#include "providers/fuyao/fundamentals.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;
using nlohmann::json;
namespace fy = providers::fuyao;

constexpr char kValuation[] = "/api/a-share/valuations/snapshot";
constexpr char kIncome[] = "/api/a-share/financials/income-statements";
constexpr char kBalance[] = "/api/a-share/financials/balance-sheets";
constexpr char kCashflow[] = "/api/a-share/financials/cash-flow-statements";
constexpr char kIndicators[] = "/api/a-share/financials/indicators";
// 2025-08-14 12:00 UTC+8.
constexpr std::int64_t kNowMs = 1'755'144'000'000;

// The text has to be a JSON array at the top level; the conversion to a vector throws on anything
// else.
std::vector<json> rows(const char* text) { return json::parse(text).get<std::vector<json>>(); }

// Going through the serialised form lets the tests compare whole sections with JSON literals,
// including which members are null.
json overview_json(const models::FundamentalOverview& overview) {
  return json::parse(models::to_json(overview));
}

// The client's initialiser reads service and sleeper, so it has to be declared after them.
struct ServiceFixture {
  FakeService service;
  fakes::FakeClock clock{kNowMs};
  std::shared_ptr<fakes::RecordingSleeper> sleeper = std::make_shared<fakes::RecordingSleeper>();
  fy::FuyaoClient client{[this] {
    fy::FuyaoOptions options;
    options.base_url = service.base_url();
    options.request_timeout = std::chrono::milliseconds(3000);
    options.sleeper = sleeper;
    return options;
  }()};

  void route_all_from_fixtures() {
    service.route(kValuation, Reply::json(fakes::fixture("fundamentals/valuation.json")));
    service.route(kIncome, Reply::json(fakes::fixture("fundamentals/income.json")));
    service.route(kBalance, Reply::json(fakes::fixture("fundamentals/balance.json")));
    service.route(kCashflow, Reply::json(fakes::fixture("fundamentals/cashflow.json")));
    service.route(kIndicators, Reply::json(fakes::fixture("fundamentals/indicators.json")));
  }
  models::FundamentalOverview fetch(const std::string& code) {
    return fy::fetch_fundamental_overview(client, "key-9", code, clock);
  }
};

TEST(FundamentalOverview, GoldenFromFixtureReplies) {
  ServiceFixture f;
  f.route_all_from_fixtures();
  // The code is trimmed and upper-cased before use, which is why the queries below carry
  // 600519.SH.
  const auto overview = f.fetch(" 600519.sh ");
  const auto golden = nlohmann::ordered_json::parse(fakes::fixture("fundamentals/overview_600519.json"));
  const auto actual = nlohmann::ordered_json::parse(models::to_json(overview));
  // Ordered objects compare member order too, and numbers by value (5e+10 equals 50000000000).
  EXPECT_EQ(actual, golden) << actual.dump(2);

  // The fixed clock lies in August 2025, so the fallback would ask for 2025-2. The expected 2024-2
  // shows that the period from the income rows takes precedence. The valuation path names its
  // parameter thscodes, the other four thscode.
  const std::pair<const char*, const char*> queries[] = {
      {kValuation, "thscodes=600519.SH"},
      {kIncome, "thscode=600519.SH&period=quarterly&limit=20"},
      {kBalance, "thscode=600519.SH&period=quarterly&limit=20"},
      {kCashflow, "thscode=600519.SH&period=quarterly&limit=20"},
      {kIndicators, "thscode=600519.SH&report=2024-2"},
  };
  for (const auto& [path, query] : queries) {
    const auto sent = f.service.requests_to(path);
    ASSERT_EQ(sent.size(), 1u) << path;
    EXPECT_EQ(sent[0].query, query) << path;
    EXPECT_EQ(sent[0].header("X-api-key"), "key-9") << path;
  }
}

TEST(FundamentalOverview, FundCodeAnswersTheNoteWithoutARequest) {
  ServiceFixture f;
  // A fund code is recognised before any request goes out. The answer has empty sections and a
  // note, with the code already trimmed and upper-cased.
  const auto overview = f.fetch(" 510300.sh");
  EXPECT_EQ(models::to_json(overview),
            R"({"thscode":"510300.SH","reportPeriod":null,"valuation":null,"indicatorGroups":[],"incomeRows":[],)"
            R"("balanceRows":[],"cashflowRows":[],"valuationBasis":[],"note":"当前标的为基金/ETF，暂不适用 A 股公司财报接口"})");
  EXPECT_EQ(f.service.request_count(), 0u);
}

// Without a report period from the income rows, the indicators are asked for the last quarter
// completed by today's China date.
TEST(FundamentalOverview, NoteOnlyWhenNothingCanBeShown) {
  ServiceFixture f;
  f.service.route(kValuation, Reply::status_only(500));
  // The income request succeeds with no rows, so it supplies no report period and the indicators
  // query has to fall back on the clock.
  f.service.route(kIncome, Reply::json(R"({"code":0,"message":"ok","data":{"item":[]}})"));
  f.service.route(kBalance, Reply::status_only(500));
  f.service.route(kCashflow, Reply::status_only(404));
  f.service.route(kIndicators, Reply::json(R"({"code":2003,"message":"无权限","data":null})"));
  const auto overview = f.fetch("600519.SH");
  // Balance sheet and cash flow fail as well, yet the note names just the valuation and indicator
  // faults, joined by a full-width semicolon. A reply whose body has a nonzero code counts as a
  // failure, with its message quoted.
  EXPECT_EQ(overview.note, "估值: 扶摇 API 返回 HTTP 500；财务指标: API Key 无权访问此接口 (code=2003): 无权限");
  // The quarter derived from the clock serves the query alone; it is not presented as the period
  // of the overview.
  EXPECT_FALSE(overview.report_period);
  ASSERT_EQ(f.service.requests_to(kIndicators).size(), 1u);
  EXPECT_EQ(f.service.requests_to(kIndicators)[0].query, "thscode=600519.SH&report=2025-2");

  // One valuation figure is enough to show something, so the failed income and indicator requests
  // leave no note.
  ServiceFixture g;
  g.service.route(kValuation, Reply::json(R"({"code":0,"message":"ok","data":{"item":[{"pe_ttm":10}]}})"));
  g.service.route(kIncome, Reply::status_only(500));
  g.service.route(kIndicators, Reply::status_only(500));
  const auto shown = g.fetch("600519.SH");
  // The streamed text is evaluated only when the check fails, that is when the note has a value to
  // dereference.
  EXPECT_FALSE(shown.note) << *shown.note;
  EXPECT_EQ(shown.valuation->pe_ttm, 10.0);
}

TEST(AssembleOverview, ValuationFirstRowStrictNumbers) {
  struct Case {
    const char* rows;
    const char* expected;
  };
  // An empty list gives no valuation at all, while a first row that is empty or not an object
  // gives one with every figure null. Figures must be JSON numbers: the text "12.5" and true
  // become null. The second row in the last case is ignored.
  const Case cases[] = {
      {"[]", "null"},
      {"[{}]", R"({"peTtm":null,"peMrq":null,"pbMrq":null,"psTtm":null,"pcfTtm":null})"},
      {"[7]", R"({"peTtm":null,"peMrq":null,"pbMrq":null,"psTtm":null,"pcfTtm":null})"},
      {R"([{"pe_ttm":"12.5","pe_mrq":null,"pb_mrq":-3,"ps_ttm":0.25,"pcf_ttm":true},{"pe_ttm":1}])",
       R"({"peTtm":null,"peMrq":null,"pbMrq":-3,"psTtm":0.25,"pcfTtm":null})"},
  };
  for (const Case& c : cases) {
    fy::FundamentalReplies replies;
    replies.valuation = rows(c.rows);
    const json out = overview_json(fy::assemble_overview("600519.SH", replies));
    EXPECT_EQ(out["valuation"], json::parse(c.expected)) << c.rows;
  }
}

TEST(AssembleOverview, ValuationBasisKeysAnnualisingAndOverwrites) {
  fy::FundamentalReplies replies;
  // Period ends may be in milliseconds or seconds, so the first two rows share the key 1719705600.
  // Q2 gives 50 × 2 = 100 as revenue, then q3 overwrites it with 30 × 4/3 = 40. Without a net
  // profit, the operating profit stands in: 6 × 4/3 = 8. A fractional, textual or oversized
  // period_end_ms yields no entry, even with a report date beside it; when period_end_ms is
  // absent, the report date or period_end is used.
  replies.income = rows(R"([
    {"period_end_ms":1719705600000,"fiscal_period":"Q2","operating_income":50},
    {"period_end_ms":1719705600,"fiscal_period":"q3","operating_income":30,"operating_profit":6},
    {"period_end_ms":1.7e12,"operating_income":1},
    {"period_end_ms":"1719705600000","report_date_ms":1,"operating_income":1},
    {"report_date_ms":1727654400000,"fiscal_period":"Q4","operating_income":30},
    {"period_end":1703980800000,"fiscal_period":"FY","net_profit":"7"},
    {},
    {"period_end_ms":18446744073709551615,"operating_income":1}
  ])");
  // Equity is a balance at a date and is not annualised. The second row has the same key but no
  // equity, and it leaves the 5000 in place.
  replies.balance = rows(R"([{"period_end_ms":1727654400000,"total_equity":"5e3"},{"period_end_ms":1727654400000}])");
  // Period "1" counts as the first quarter, so 2 × 4 = 8. This value joins the entry already
  // holding equity and revenue for the same second.
  replies.cashflow = rows(R"([{"period_end_ms":1727654400000,"fiscal_period":"1","operating_cash_flow":2}])");
  const json basis = overview_json(fy::assemble_overview("X.SH", replies))["valuationBasis"];
  // Entries come out in ascending order of period end, with null where no statement supplied a
  // figure.
  const json expected = json::parse(R"([
    {"periodEndSec":1703980800,"netProfitAnn":7,"equity":null,"revenueAnn":null,"cashflowAnn":null},
    {"periodEndSec":1719705600,"netProfitAnn":8,"equity":null,"revenueAnn":40,"cashflowAnn":null},
    {"periodEndSec":1727654400,"netProfitAnn":null,"equity":5000,"revenueAnn":30,"cashflowAnn":8}
  ])");
  EXPECT_EQ(basis, expected) << basis.dump();
}

TEST(AssembleOverview, StatementRowsCappedAtEightWhileTheBasisUsesAll) {
  std::string text = "[";
  // Ten rows one day apart give ten separate keys, so merging cannot lower the count in the basis.
  for (int i = 0; i < 10; ++i) {
    text += std::string(i ? "," : "") + R"({"period_end_ms":)" + std::to_string(1'700'000'000'000LL + i * 86'400'000LL) +
            R"(,"operating_income":"abc","total_revenue":100})";
  }
  text += "]";
  fy::FundamentalReplies replies;
  replies.income = rows(text.c_str());
  const auto overview = fy::assemble_overview("X.SH", replies);
  ASSERT_EQ(overview.income_rows.size(), 8u);
  EXPECT_EQ(overview.valuation_basis.size(), 10u);
  // The unreadable text "abc" in operating_income does not end the search; total_revenue is tried
  // next and supplies 100.
  EXPECT_EQ(overview.income_rows[0].metrics[0], (std::pair<std::string, std::optional<double>>{"营业收入", 100.0}));
  // The label is the UTC date. 1700000000000 is 22:13 UTC on 14 November, which is already the
  // 15th in China.
  EXPECT_EQ(overview.income_rows[0].period_label, "2023-11-14");
}

TEST(AssembleOverview, IndicatorGroupListShapes) {
  const std::string groups = R"([{"ability":"growth","indicators":[{"index_id":"calculate_net_profit_yoy_growth_ratio","value":12}]}])";
  // The list may sit under abilities, under item, or be the data itself. An abilities value that
  // is not a list is passed over in favour of item, and if nothing usable remains the result is
  // empty rather than an error.
  const std::pair<std::string, std::size_t> cases[] = {
      {R"({"abilities":)" + groups + "}", 1},
      {R"({"item":)" + groups + "}", 1},
      {groups, 1},
      {R"({"abilities":5,"item":)" + groups + "}", 1},
      {R"({"abilities":{"ability":"growth"}})", 0},
      {R"("text")", 0},
  };
  for (const auto& [data, count] : cases) {
    const auto read = fy::read_indicator_groups(json::parse(data));
    ASSERT_EQ(read.size(), count) << data;
    // With no groups there is no first element to look at.
    if (count == 0) continue;
    EXPECT_EQ(read[0].label, "成长能力");
    EXPECT_EQ(read[0].items[0].label, "净利润同比增长率");
    EXPECT_EQ(read[0].items[0].value, "12");
  }
}

TEST(FundamentalFields, ReportParamAndPeriodLabel) {
  struct Case {
    const char* row;
    std::optional<std::string> report;
    std::string label;
  };
  // A period text that is not understood, such as "7" or "Q1A", counts as quarter 4 in the report
  // parameter but is shown unchanged in the label. The year must be an integer: 2024.0 is ignored
  // and the date supplies both year and quarter. 1719705599999 is one millisecond before 30 June
  // in UTC, hence the 29th. A date given as text can serve as a label but yields no report
  // parameter.
  const Case cases[] = {
      {R"({"fiscal_year":2024,"fiscal_period":"q3"})", "2024-3", "2024 q3"},
      {R"({"fiscal_year":2024,"fiscal_period":"FY"})", "2024-4", "2024 FY"},
      {R"({"fiscal_year":2024,"fiscal_period":"h1"})", "2024-2", "2024 h1"},
      {R"({"fiscal_year":2024,"fiscal_period":"2"})", "2024-2", "2024 2"},
      {R"({"fiscal_year":2024,"fiscal_period":"7"})", "2024-4", "2024 7"},
      {R"({"fiscal_year":2024,"fiscal_period":"Q1A"})", "2024-4", "2024 Q1A"},
      {R"({"fiscal_year":2024.0,"fiscal_period":"Q1","period_end_ms":1711843200000})", "2024-1", "2024-03-31"},
      {R"({"period_end_ms":1719705599999})", "2024-2", "2024-06-29"},
      {R"({"period_end":1727654400000})", "2024-3", "2024-09-30"},
      {R"({"period_end":"2024-06-30"})", std::nullopt, "2024-06-30"},
      {R"({"period_end_ms":"2024","period_end":"2024-06-30"})", std::nullopt, "2024-06-30"},
      {R"({})", std::nullopt, "最新报告期"},
      {R"([1])", std::nullopt, "最新报告期"},
  };
  for (const Case& c : cases) {
    const json row = json::parse(c.row);
    EXPECT_EQ(fy::infer_report_param(row), c.report) << c.row;
    EXPECT_EQ(fy::format_period_label(row), c.label) << c.row;
  }
}

TEST(FundamentalFields, AnnualiseAliasesAndLabels) {
  // The factor scales a year-to-date figure to a full year: one quarter × 4, a half year × 2,
  // three quarters × 4/3. The period must be text, so the number 2 gives 1.0, as do a missing
  // period and a row that is not an object.
  const std::pair<const char*, double> mults[] = {
      {R"({"fiscal_period":"Q1"})", 4.0}, {R"({"fiscal_period":"1"})", 4.0}, {R"({"fiscal_period":"h1"})", 2.0},
      {R"({"fiscal_period":"q3"})", 4.0 / 3.0}, {R"({"fiscal_period":"Q4"})", 1.0}, {R"({"fiscal_period":"FY"})", 1.0},
      {R"({"fiscal_period":2})", 1.0}, {R"({})", 1.0}, {R"("Q1")", 1.0},
  };
  for (const auto& [row, mult] : mults) EXPECT_EQ(fy::quarter_annualize_mult(json::parse(row)), mult) << row;

  // Aliases are tried in the order given, and an unusable value moves on to the next. Unlike the
  // valuation figures, numbers written as text are accepted here, with a sign or exponent, but not
  // with a leading blank, in hexadecimal, or as inf or nan.
  const std::pair<const char*, std::optional<double>> aliases[] = {
      {R"({"a":"abc","b":100})", 100.0},  {R"({"a":"12.5"})", 12.5},         {R"({"a":" 12.5"})", std::nullopt},
      {R"({"a":"inf","b":"nan"})", std::nullopt}, {R"({"a":null,"b":"-3e2"})", -300.0}, {R"({"a":true,"b":[1]})", std::nullopt},
      {R"({"a":"+4"})", 4.0},             {R"({"a":"0x10"})", std::nullopt},
  };
  for (const auto& [row, value] : aliases) EXPECT_EQ(fy::alias_number(json::parse(row), {"a", "b"}), value) << row;

  // The calculate_ prefix may be present or absent for a known key. An unknown key comes back
  // whole, prefix included, and the match is case-sensitive.
  const std::pair<const char*, const char*> labels[] = {
      {"calculate_quick_ratio", "速动比率"}, {"quick_ratio", "速动比率"}, {"calculate_foo", "calculate_foo"},
      {"calculate_", "calculate_"},           {"index_weighted_avg_roe", "加权净资产收益率 (ROE)"},
      {"Quick_Ratio", "Quick_Ratio"},
  };
  for (const auto& [key, label] : labels) EXPECT_EQ(fy::map_indicator_label(key), label) << key;
}

// The running quarter does not count as completed, so any date in January to March leads back to
// quarter 4 of the year before. The two times one millisecond apart pin the change to midnight in
// China, eight hours ahead of UTC.
TEST(FundamentalFields, LastCompletedQuarterByChinaDate) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1'755'144'000'000, "2025-2"},  // 2025-08-14
      {1'735'660'800'000, "2024-4"},  // 2025-01-01 00:00 UTC+8 (still 2024 in UTC)
      {1'735'660'799'999, "2024-3"},  // 2024-12-31 23:59:59.999 UTC+8
      {1'711'900'800'000, "2024-1"},  // 2024-04-01 00:00 UTC+8
  };
  for (const auto& [now_ms, quarter] : cases) EXPECT_EQ(fy::last_completed_quarter(now_ms), quarter) << now_ms;
}

}  // namespace

/*
 * Checks how the chart event and fundamentals commands depend on the stored key and the kind of
 * code before they send requests. Each test stores a key or leaves it out, invokes a command, and
 * then looks at the requests the fake service recorded. The two commands differ when settings
 * can't be read: chart events fail with the storage error, while fundamentals answer as if no key
 * were set.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/connection/service_fixture.hpp"

namespace commands::testing {
namespace {

using fakes::Reply;

constexpr char kActions[] = "/api/a-share/corporate-actions/adjustment-factors";
constexpr char kIncome[] = "/api/a-share/financials/income-statements";
// Begins right after the code's value, so a test puts the opening brace and its own thscode in
// front.
constexpr char kNoKeyOverview[] =
    R"(,"reportPeriod":null,"valuation":null,"indicatorGroups":[],"incomeRows":[],"balanceRows":[],)"
    R"("cashflowRows":[],"valuationBasis":[],"note":"未配置扶摇 API Key，请在右上角设置中填写以加载财务与估值数据"})";

class FuyaoCommandTest : public ServiceCommandTest {
 protected:
  // The dividend route answers with data and the income route with a refusal, so a passing test
  // also shows that one failing source does not lose the other.
  void route_events() {
    service_.route(kActions, Reply::json(fakes::fixture("fuyao_events/adjustment_factors.json")));
    service_.route(kIncome, Reply::json(fakes::fixture("fuyao_events/no_access.json")));
  }
};

TEST_F(FuyaoCommandTest, ChartEventsNeedAKeyAndAnAShareCode) {
  route_events();
  EXPECT_EQ(invoke("get_chart_events", R"({"thscode":"600519.SH"})"), ok("[]"));
  // A key made of blanks counts as no key, and the answer is an empty list, not an error.
  store("fuyao_api_key", " \t ");
  EXPECT_EQ(invoke("get_chart_events", R"({"thscode":"600519.SH"})"), ok("[]"));
  store("fuyao_api_key", " key-1 ");
  // A usable key is stored now, so the code alone causes the empty list. The last one has no
  // market suffix.
  for (const char* code : {"00700.HK", "AAPL.US", "BTCUSDT.CRYPTO", "600519"}) {
    EXPECT_EQ(invoke("get_chart_events", std::string(R"({"thscode":")") + code + "\"}"), ok("[]")) << code;
  }
  // One check for the six calls above: none of them reached the service.
  EXPECT_EQ(service_.request_count(), 0u);

  // Income statements refused (code 2003): the dividends still arrive.
  EXPECT_EQ(invoke("get_chart_events", R"({"thscode":" 600519.sh"})"),
            ok(R"([{"time":1656633600,"kind":"D","title":"分红 0.00元","detail":"每股派息 0.000 元，送转 0.300 股"},)"
               R"({"time":1719792000,"kind":"D","title":"分红 0.52元","detail":"每股派息 0.520 元，送转 0.000 股"},)"
               R"({"time":1722441600,"kind":"D","title":"分红 2.50元","detail":"每股派息 2.500 元，送转 0.100 股"}])"));
  const auto asked = service_.requests_to(kActions);
  ASSERT_EQ(asked.size(), 1u);
  // The argument passes the A-share check despite its space and small letters, yet it is sent on
  // as given; the plus sign is the encoded space.
  EXPECT_EQ(asked[0].query, "thscode=+600519.sh");
  EXPECT_EQ(asked[0].header("X-api-key"), "key-1");
}

TEST_F(FuyaoCommandTest, ChartEventsRejectWithTheStorageError) {
  route_events();
  break_settings_table();
  const Answer answer = invoke("get_chart_events", R"({"thscode":"600519.SH"})");
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.payload.find("app_kv"), std::string::npos) << answer.payload;
  // The table is still broken, so this answer shows that arguments are checked before settings are
  // read.
  EXPECT_EQ(invoke("get_chart_events", "{}"), error("command get_chart_events missing required key thscode"));
}

TEST_F(FuyaoCommandTest, FundamentalsWithoutAKeyEchoTheArgument) {
  // Without a key the code comes back untouched: neither trimmed nor put in capitals.
  EXPECT_EQ(invoke("get_fundamental_overview", R"({"thscode":" 600519.sh "})"),
            ok(std::string(R"({"thscode":" 600519.sh ")") + kNoKeyOverview));
  store("fuyao_api_key", "\u3000 ");
  EXPECT_EQ(invoke("get_fundamental_overview", R"({"thscode":"600519.SH"})"),
            ok(std::string(R"({"thscode":"600519.SH")") + kNoKeyOverview));
  // A good key is stored before the table goes, so the answer below comes from the failed read and
  // not from a missing key.
  store("fuyao_api_key", "key-2");
  break_settings_table();
  EXPECT_EQ(invoke("get_fundamental_overview", R"({"thscode":"000001.SZ"})"),
            ok(std::string(R"({"thscode":"000001.SZ")") + kNoKeyOverview));
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(FuyaoCommandTest, FundamentalsWithAKeyRunTheFetch) {
  store("fuyao_api_key", " key-2 ");
  // With a key the code is put in capitals, and a fund gets its own note without a request.
  EXPECT_EQ(invoke("get_fundamental_overview", R"({"thscode":"159915.sz"})"),
            ok(R"({"thscode":"159915.SZ","reportPeriod":null,"valuation":null,"indicatorGroups":[],"incomeRows":[],)"
               R"("balanceRows":[],"cashflowRows":[],"valuationBasis":[],"note":"当前标的为基金/ETF，暂不适用 A 股公司财报接口"})"));
  EXPECT_EQ(service_.request_count(), 0u);

  // Five sources, each answering with an empty list. They give an overview with the same empty
  // fields but a null note, since nothing failed.
  for (const char* path : {"/api/a-share/valuations/snapshot", kIncome, "/api/a-share/financials/balance-sheets",
                           "/api/a-share/financials/cash-flow-statements", "/api/a-share/financials/indicators"}) {
    service_.route(path, Reply::json(R"({"code":0,"message":"ok","data":{"item":[]}})"));
  }
  const Answer answer = invoke("get_fundamental_overview", R"({"thscode":"600519.SH"})");
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_EQ(answer.payload,
            R"({"thscode":"600519.SH","reportPeriod":null,"valuation":null,"indicatorGroups":[],"incomeRows":[],)"
            R"("balanceRows":[],"cashflowRows":[],"valuationBasis":[],"note":null})");
  EXPECT_EQ(service_.request_count(), 5u);
  // No report period from the income rows: the quarter completed by the state clock's China date
  // (2023-11-15 UTC+8).
  EXPECT_EQ(service_.requests_to("/api/a-share/financials/indicators").at(0).query, "thscode=600519.SH&report=2023-3");
  EXPECT_EQ(service_.requests_to(kIncome).at(0).header("X-api-key"), "key-2");
}

}  // namespace
}  // namespace commands::testing

// One named daily service asked for bars: refusals without a request, client failures classified,
// and the paging bound handed to each client (the Fuyao range ending one day before it).

#include <gtest/gtest.h>

#include "providers/router/market_data_router.hpp"
#include "providers/router/router_fixture.hpp"

namespace router_test {
namespace {

using providers::provider::ProviderError;
using providers::router::MarketDataRouter;
using Kind = ProviderError::Kind;

constexpr std::int64_t kDayMs = 86'400'000;

std::string query_value(const fakes::RecordedRequest& request, std::string_view key) {
  for (const auto& [k, v] : request.query_pairs()) {
    if (k == key) return v;
  }
  // The marker keeps a parameter that was not sent apart from one sent empty.
  return "<absent>";
}

class DailyFetchTest : public RouterTest {
 protected:
  void SetUp() override {
    RouterTest::SetUp();
    // Any request that does go out gets a 500. The tests can then study what was sent without
    // building bodies, and an Upstream error shows that the service was really asked.
    service_.route_prefix("/", [](const auto&) { return fakes::Reply::status_only(500); });
  }
  providers::provider::ProviderResult<std::vector<models::Candle>> fetch(std::string_view id, const std::string& code,
                                                                         const std::string& key,
                                                                         std::optional<std::int64_t> end_ms) {
    return MarketDataRouter::fetch_daily_from_provider(state(), id, code, "forward", key, end_ms);
  }
};

TEST_F(DailyFetchTest, RefusalsAreUnsupportedAndSendNothing) {
  struct Case {
    const char* id;
    const char* code;
    const char* key;
    std::string message;
  };
  // Fuyao needs both a key and a mainland code: the second case lacks the key, the third has one
  // but names a Hong Kong code, and both give the same message.
  const Case cases[] = {
      {"sina", "600519.SH", "k", "unknown daily provider: sina"},
      {"fuyao", "600519.SH", "", "fuyao requires API key and CN symbol"},
      {"fuyao", "00700.HK", "k", "fuyao requires API key and CN symbol"},
      {"tencent", "AAPL.US", "", "腾讯日K不支持该标的: AAPL.US"},
      {"yahoo", "NODOT", "", "Yahoo 不支持该标的: NODOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.code);
    auto r = fetch(c.id, c.code, c.key, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), Kind::Unsupported);
    EXPECT_EQ(r.error().message(), c.message);
    // A refusal says nothing about the state of the service, so it must not push it towards a
    // cool-down.
    EXPECT_FALSE(r.error().counts_against_health());
  }
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(DailyFetchTest, PagingBoundReachesEveryClient) {
  // 09:00 China time on 1 February 2024. A time inside the day shows which clients keep the exact
  // instant and which reduce it to a date.
  const std::int64_t end = china_day_ms(2024, 2, 1) + 9 * 3600 * 1000;
  for (const char* id : {"tickflow", "tencent", "yahoo", "fuyao"}) {
    auto r = fetch(id, "600519.SH", "k", end);
    ASSERT_FALSE(r.ok()) << id;
    EXPECT_EQ(r.error().kind(), Kind::Upstream) << id << ": " << r.error().display();
  }
  const auto tickflow = service_.requests_to(kTickflowKlines);
  ASSERT_EQ(tickflow.size(), 1u);
  EXPECT_EQ(query_value(tickflow[0], "end_time"), std::to_string(end));
  EXPECT_EQ(query_value(tickflow[0], "count"), "2500");

  const auto tencent = service_.requests_to(kTencentKline);
  ASSERT_EQ(tencent.size(), 1u);
  // The bound becomes the China calendar date, in the end field; the start field before it stays
  // empty.
  EXPECT_EQ(query_value(tencent[0], "param"), "sh600519,day,,2024-02-01,1000,qfq");

  const auto yahoo = service_.requests_to("/yahoo/v8/finance/chart/600519.SS");
  ASSERT_EQ(yahoo.size(), 1u);
  // Yahoo takes seconds, hence the division by 1000.
  EXPECT_EQ(query_value(yahoo[0], "period2"), std::to_string(end / 1000));

  const auto fuyao = service_.requests_to("/fuyao/api/a-share/prices/historical");
  ASSERT_EQ(fuyao.size(), 1u);
  // One day earlier is 31 January at 09:00. The start is then counted back from this shifted end,
  // not from the bound itself.
  EXPECT_EQ(query_value(fuyao[0], "end"), std::to_string(end - kDayMs));
  EXPECT_EQ(query_value(fuyao[0], "start"), std::to_string(end - kDayMs - 9 * 365 * kDayMs));
}

TEST_F(DailyFetchTest, FuyaoRangeStartsNoEarlierThanDecember1990AndSpansNineYearsWithoutABound) {
  const std::string path = "/fuyao/api/a-share/prices/historical";
  const std::int64_t early_end = 700'000'000'000;  // March 1992
  (void)fetch("fuyao", "600519.SH", "k", early_end);
  (void)fetch("fuyao", "600519.SH", "k", std::nullopt);
  const auto sent = service_.requests_to(path);
  ASSERT_EQ(sent.size(), 2u);
  // Nine years before the shifted end would be March 1983. The start is raised to this floor
  // instead, which is midnight UTC on 1 December 1990.
  EXPECT_EQ(query_value(sent[0], "start"), "660009600000");
  EXPECT_EQ(query_value(sent[0], "end"), std::to_string(early_end - kDayMs));
  // Without a bound: nine years of 365 days up to the client's own now.
  EXPECT_EQ(std::stoll(query_value(sent[1], "end")) - std::stoll(query_value(sent[1], "start")), 9 * 365 * kDayMs);
}

}  // namespace
}  // namespace router_test

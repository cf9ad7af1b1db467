// Ticker search routing: source order, the conditions that skip later sources, de-duplication and
// the demo list as the last resort.

#include <gtest/gtest.h>

#include "providers/health/provider_health.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_fixture.hpp"

namespace router_test {
namespace {

using providers::router::MarketDataRouter;

std::vector<std::string> codes_of(const std::vector<models::TickerInfo>& tickers) {
  std::vector<std::string> out;
  for (const auto& t : tickers) out.push_back(t.thscode);
  return out;
}

// Counts the requests whose path starts with the prefix, whereas hits() wants the exact path. That
// suits services where the rest of the path does not matter to the test.
std::size_t count_prefix(const fakes::FakeService& service, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& r : service.requests()) n += r.path.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class TickerSearchTest : public RouterTest {
 protected:
  // Adds to the instruments already stored, so rows from earlier calls in the same test can still
  // match later queries.
  void add_local(std::vector<models::TickerInfo> items) { ASSERT_TRUE(store().upsert_instruments("SH", items).ok()); }
};

TEST_F(TickerSearchTest, BlankQueryGivesTheFeaturedListWithoutRequests) {
  // The query mixes plain spaces with U+3000, the full-width space of Chinese text. Both must
  // count as blank, or a search would run instead.
  auto found = MarketDataRouter::search_tickers(state(), " \u3000 ");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->size(), 10u);
  EXPECT_EQ(found->front().thscode, "300750.SZ");
  EXPECT_EQ(found->back().thscode, "TSLA.US");
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(TickerSearchTest, LocalHitSkipsTickflowAndYahooForQueriesWithoutLetters) {
  add_local({{"600547.SH", "600547", "山东黄金", "SSE", "a-share", "CNY"}});
  auto gold = MarketDataRouter::search_tickers(state(), "黄金");
  ASSERT_TRUE(gold.ok());
  // At least two built-in metal rows come before the local hit, so the first and the last entry
  // belong to different sources.
  ASSERT_GE(gold->size(), 3u);
  EXPECT_EQ(gold->back().thscode, "600547.SH");  // built-in metal rows first
  EXPECT_NE(codes_of(*gold)[0].find(".METAL"), std::string::npos);
  EXPECT_EQ(service_.request_count(), 0u);

  add_local({{"600519.SH", "600519", "贵州茅台", "SSE", "a-share", "CNY"}});
  auto digits = MarketDataRouter::search_tickers(state(), "600519");
  ASSERT_TRUE(digits.ok());
  // One local row is enough to end a search made of digits: no service is asked and nothing is
  // added to the answer.
  EXPECT_EQ(codes_of(*digits), std::vector<std::string>{"600519.SH"});
  EXPECT_EQ(service_.request_count(), 0u);

  // Letters with only A-share local hits still ask Yahoo (which fails here, with a line).
  add_local({{"600000.SH", "600000", "AB银行", "SSE", "a-share", "CNY"}});
  ::testing::internal::CaptureStderr();
  // The query has Latin letters and the only local match is an A-share, so the local hit does not
  // end the search and Yahoo is asked once.
  auto letters = MarketDataRouter::search_tickers(state(), "ab");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(letters.ok());
  EXPECT_EQ(count_prefix(service_, "/yahoo/v1/finance/search"), 1u);
  EXPECT_NE(err.find("yahoo search_tickers failover: "), std::string::npos);
}

// No route is set for TickFlow, and the Fuyao one answers 500, so each writes its line and the
// search goes on. The demo list then supplies the one match for the query.
TEST_F(TickerSearchTest, EverySourceFailingEndsInTheDemoList) {
  set_setting("fuyao_api_key", "k");
  service_.route_prefix("/fuyao/", [](const auto&) { return fakes::Reply::status_only(500); });
  ::testing::internal::CaptureStderr();
  auto found = MarketDataRouter::search_tickers(state(), "茅台");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(codes_of(*found), std::vector<std::string>{"600519.SH"});
  EXPECT_NE(err.find("tickflow search_tickers failover: "), std::string::npos) << err;
  EXPECT_NE(err.find("fuyao search_tickers error: "), std::string::npos) << err;
  EXPECT_GE(count_prefix(service_, "/fuyao/"), 1u);

  // A cooling TickFlow search is skipped silently.
  state().health->record_failure_scoped("tickflow", "search", "x");
  // The "search" scope cools down by itself after repeated failures. The count is taken after the
  // first search, so an equal number later means that TickFlow was not asked again.
  state().health->record_failure_scoped("tickflow", "search", "x");
  const std::size_t before = count_prefix(service_, "/tickflow/");
  (void)MarketDataRouter::search_tickers(state(), "茅台");
  EXPECT_EQ(count_prefix(service_, "/tickflow/"), before);
}

TEST_F(TickerSearchTest, SettingsErrorOnlyWhenNothingWasFound) {
  // Dropping the table makes reading the settings fail. That error reaches the caller only if
  // nothing was found: "BTC" has matches that do not depend on the settings, so its search
  // succeeds.
  ASSERT_TRUE(store().connection().with([](auto& db) { return db.exec("DROP TABLE app_kv"); }).ok());
  EXPECT_FALSE(MarketDataRouter::search_tickers(state(), "zzzz-none").ok());
  auto crypto = MarketDataRouter::search_tickers(state(), "BTC");
  ASSERT_TRUE(crypto.ok());
  EXPECT_FALSE(crypto->empty());
}

// Codes are compared with case, so "a.sh" stays beside "A.SH". Duplicates are dropped both against
// the held list and within the new one: of five entries three remain, each with the name from its
// first occurrence.
TEST(PushUniqueTickersTest, FirstSourceWinsByExactCode) {
  std::vector<models::TickerInfo> into = {{"A.SH", "A", "first", "", "", ""}};
  providers::router::push_unique_tickers(
      into, {{"A.SH", "A", "second", "", "", ""}, {"a.sh", "a", "case", "", "", ""}, {"B.SH", "B", "b1", "", "", ""},
             {"B.SH", "B", "b2", "", "", ""}});
  EXPECT_EQ(codes_of(into), (std::vector<std::string>{"A.SH", "a.sh", "B.SH"}));
  EXPECT_EQ(into[0].name, "first");
  EXPECT_EQ(into[2].name, "b1");
}

}  // namespace
}  // namespace router_test

// The daily path of candle routing against loopback services: chain order, failover lines, health
// cool-downs, the unified series and the stored and demo fallbacks.

#include <gtest/gtest.h>

#include <algorithm>

#include "providers/demo.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_fixture.hpp"

namespace router_test {
namespace {

using providers::router::CandleRequest;
using providers::router::MarketDataRouter;

// No note is passed in, so a note in the answer was put there by the router.
CandleRequest daily_request(std::string code, bool force = false) {
  return CandleRequest{std::move(code), "1d", "forward", force, false, std::nullopt};
}

// Returns a pointer into the caller's vector, or null when there is no such row. Keep the snapshot
// in a local variable while using the result; a temporary would be gone by the next statement.
const models::ProviderHealthStatus* find_row(const std::vector<models::ProviderHealthStatus>& rows,
                                             std::string_view name) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.provider == name; });
  return it == rows.end() ? nullptr : &*it;
}

// Tencent daily K-lines for whatever code is asked (the code is the first field of "param").
fakes::Handler tencent_daily_for(std::vector<models::Candle> bars) {
  // The bars are captured by value because the handler is called long after this function has
  // returned.
  return [bars](const fakes::RecordedRequest& request) {
    std::string param;
    for (const auto& [k, v] : request.query_pairs()) {
      if (k == "param") param = v;
    }
    // For "sh600519,day,,..." the text before the first comma is "sh600519". The body is built for
    // that code, so one handler serves several symbols.
    return fakes::Reply::json(tencent_daily_body(param.substr(0, param.find(',')), "qfqday", bars));
  };
}

class DailyRoutingTest : public RouterTest {
 protected:
  void SetUp() override {
    RouterTest::SetUp();
    // The live quote sources fail quietly, so answers carry no live bar unless a test says so.
    service_.route_prefix(kTencentQuotePrefix, [](const auto&) { return fakes::Reply::status_only(404); });
  }
};

TEST_F(DailyRoutingTest, TickflowAnswersAndTheSeriesIsStoredUnified) {
  const auto sent_bars = weekday_bars(2024, 3, 5, 30, 100);
  // The answer and the store are compared with this converted copy, not with the bars as sent,
  // because the router changes the volume of A-share bars.
  const auto bars = as_cn_volume(sent_bars);
  service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(sent_bars)));
  auto answer = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->source, "tickflow");
  EXPECT_EQ(answer->candles, bars);
  EXPECT_FALSE(answer->live_merged);
  EXPECT_EQ(answer->note, std::nullopt);
  const auto sent = service_.requests_to(kTickflowKlines);
  ASSERT_EQ(sent.size(), 1u);
  // The whole query is compared, so a change in parameter order fails here too.
  EXPECT_EQ(sent[0].query, "symbol=600519.SH&period=1d&count=2500&adjust=forward");

  auto unified = store().get_cached_candles("600519.SH", "forward", "unified");
  ASSERT_TRUE(unified.ok());
  EXPECT_EQ(*unified, bars);
  // The series is kept under "unified" alone; the service that delivered it gets no copy under its
  // own name.
  EXPECT_TRUE(store().get_cached_candles("600519.SH", "forward", "tickflow")->empty());
  auto held = state().get_cached_candles_mem("600519.SH", "1d", "forward");
  // The memory cache hands out a pointer that is null on a miss, so this must stop the test before
  // the next line reads through it.
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, bars);

  // The stored series ends yesterday (a Tuesday): fresh on Wednesday, answered without a request,
  // and a weekly request folds it.
  auto again = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->source, "cache");
  EXPECT_EQ(again->candles, bars);
  auto weekly = MarketDataRouter::get_candles(state(), nullptr, {"600519.SH", "1w", "forward", false, false, {}});
  ASSERT_TRUE(weekly.ok());
  EXPECT_EQ(weekly->source, "cache");
  EXPECT_EQ(weekly->candles.size(), 7u);  // 30 weekdays from Thursday 25 January: 7 ISO weeks
  // Three answers have cost one request: the second and third came from the stored series.
  EXPECT_EQ(hits(kTickflowKlines), 1u);
}

TEST_F(DailyRoutingTest, TickflowFailingTwiceMovesOnAndCoolsDown) {
  const auto bars = weekday_bars(2024, 3, 5, 20, 50);
  service_.route(kTickflowKlines, fakes::Reply::status_only(500, "boom"));
  service_.route(kTencentKline, tencent_daily_for(bars));

  ::testing::internal::CaptureStderr();
  auto first = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->source, "tencent");
  EXPECT_EQ(first->candles.size(), bars.size());
  // The whole line: provider, code, the error's display text (status and body), one newline.
  EXPECT_NE(err.find("tickflow get_candles failover (600519.SH): upstream error: TickFlow K线 HTTP 500: boom\n"),
            std::string::npos)
      << err;
  // One failure is recorded but does not yet take the service out of the chain.
  EXPECT_TRUE(state().health->is_available_scoped("tickflow", "cn"));

  // The first answer stored a fresh series. Without force this request would be answered from it
  // and TickFlow would not fail a second time.
  auto second = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH", true));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->source, "tencent");
  EXPECT_EQ(hits(kTickflowKlines), 2u);
  const auto rows = state().health->snapshot();
  const auto* row = find_row(rows, "tickflow:cn");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->available);
  EXPECT_EQ(row->consecutive_failures, 2u);
  // The second failure in a row starts a cool-down of 60 seconds, still at its full length here.
  EXPECT_EQ(row->cooldown_remaining_secs, 60u);
  ASSERT_TRUE(row->last_error.has_value());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // remote body may follow.
  EXPECT_EQ(row->last_error->rfind("upstream error: TickFlow K线 HTTP 500", 0), 0u);
  EXPECT_TRUE(find_row(rows, "tencent:cn")->available);

  // Later A-share requests skip the cooling service without a request.
  auto other = MarketDataRouter::get_candles(state(), nullptr, daily_request("000001.SZ"));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->source, "tencent");
  EXPECT_EQ(hits(kTickflowKlines), 2u);
  // Other market scopes are not affected: a Hong Kong code asks Tencent first anyway, then
  // TickFlow under "hk" once Tencent fails.
  service_.route(kTencentKline, fakes::Reply::status_only(502));
  auto hk = MarketDataRouter::get_candles(state(), nullptr, daily_request("00700.HK"));
  ASSERT_TRUE(hk.ok());
  // The count rises from 2 to 3 although "tickflow:cn" is still cooling, which shows that health
  // is kept per market.
  EXPECT_EQ(hits(kTickflowKlines), 3u);
}

TEST_F(DailyRoutingTest, RemoteTextInTheFailoverLineAndHealthIsCutAndFreeOfControlCharacters) {
  // The text carries a newline, an escape sequence, a carriage return and a thousand further
  // characters, so both the filtering and the length limit are put to work.
  const std::string hostile = "line one\nforged line\x1b[31m\r" + std::string(1000, 'z');
  service_.route(kTickflowKlines, fakes::Reply::status_only(500, hostile));
  service_.route(kTencentKline, tencent_daily_for(weekday_bars(2024, 3, 5, 5, 10)));
  ::testing::internal::CaptureStderr();
  auto answer = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok());
  const std::string prefix = "tickflow get_candles failover (600519.SH): upstream error: TickFlow K线 HTTP 500: line one";
  const auto start = err.find(prefix);
  ASSERT_NE(start, std::string::npos) << err;
  // The line is cut at the first newline after its start. Had the remote newline survived, the cut
  // would fall right after the prefix and "forged line" would not be found in it.
  const std::string line = err.substr(start, err.find('\n', start) - start);
  EXPECT_EQ(line.find("forged line"), prefix.size()) << line;  // the remote newline is gone
  EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos);
  // The limit is on the remote part, so the fixed prefix is added to it; the thousand "z"
  // characters would go far beyond it.
  EXPECT_LT(line.size(), prefix.size() + 260);
  const auto rows = state().health->snapshot();
  const auto* row = find_row(rows, "tickflow:cn");
  ASSERT_TRUE(row != nullptr && row->last_error.has_value());
  // The same text is kept in the health row, so it is checked separately from the stderr line.
  EXPECT_EQ(row->last_error->find_first_of("\n\r\x1b"), std::string::npos);
  EXPECT_LT(row->last_error->size(), 260u);
}

TEST_F(DailyRoutingTest, NotFoundAndUnsupportedMoveOnWithoutHealthRecord) {
  const auto bars = weekday_bars(2024, 3, 5, 5, 10);
  // The three services fail in different ways: TickFlow does not know the symbol, Tencent answers
  // with no bars and Yahoo returns a server error. Only the last of these says something about
  // health.
  service_.route(kTickflowKlines, fakes::Reply::json(R"({"data":null,"message":"symbol not found"})"));
  service_.route(kTencentKline, fakes::Reply::json(tencent_daily_body("sh600519", "qfqday", {})));
  service_.route_prefix("/yahoo/", [&](const auto&) { return fakes::Reply::status_only(500); });
  ::testing::internal::CaptureStderr();
  auto answer = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->source, "demo");
  EXPECT_NE(err.find("tickflow get_candles failover (600519.SH): not found: symbol not found"), std::string::npos);
  const auto rows = state().health->snapshot();
  // There is no row at all, not just a count of zero: scoped rows appear once something is
  // recorded for them.
  EXPECT_EQ(find_row(rows, "tickflow:cn"), nullptr);
  ASSERT_NE(find_row(rows, "yahoo:cn"), nullptr);
  EXPECT_EQ(find_row(rows, "yahoo:cn")->consecutive_failures, 1u);
}

TEST_F(DailyRoutingTest, EveryServiceFailingFallsBackToStoredThenDemo) {
  service_.route(kTickflowKlines, fakes::Reply::status_only(500));
  service_.route(kTencentKline, fakes::Reply::status_only(500));
  service_.route_prefix("/yahoo/", [](const auto&) { return fakes::Reply::status_only(500); });

  auto demo = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  ASSERT_TRUE(demo.ok());
  EXPECT_EQ(demo->source, "demo");
  EXPECT_EQ(demo->note, "所有行情数据源均不可用，已临时展示演示数据");
  EXPECT_FALSE(demo->live_merged);
  // Demo bars depend on the code and the time passed in, so generating them again with the
  // fixture's time gives an equal series.
  EXPECT_EQ(demo->candles, providers::generate_demo_candles("600519.SH", test_now_ms()));
  EXPECT_DOUBLE_EQ(demo->candles.front().open, 1526.04);
  // Demo bars are held in memory too. The requests below show that they do not hide a real series
  // stored later.
  EXPECT_NE(state().get_cached_candles_mem("600519.SH", "1d", "forward"), nullptr);

  // A stale stored series (last bar two weeks ago) is the fallback without an application handle.
  const auto stored = weekday_bars(2024, 2, 21, 15, 80);
  // Writes straight to the store, as an earlier successful fetch would have left it.
  ASSERT_TRUE(store().upsert_candles("600519.SH", "forward", "unified", stored).ok());
  auto cached = MarketDataRouter::get_candles(state(), nullptr, {"600519.SH", "1d", "forward", false, false, "caller"});
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(cached->source, "cache");
  // The caller's note gives way to the fallback note, so the user learns that the refresh failed.
  EXPECT_EQ(cached->note, "拉取最新行情失败，已回退本地缓存");
  EXPECT_EQ(cached->candles, stored);

  // A forced refresh that fails everywhere answers the stored real series, not demo bars over it.
  auto forced = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH", true));
  ASSERT_TRUE(forced.ok());
  EXPECT_EQ(forced->source, "cache");
  EXPECT_EQ(forced->note, std::string(providers::router::kCacheFallbackNote));
  EXPECT_EQ(forced->candles, stored);

  // Demo bars fold like any daily series.
  auto monthly = MarketDataRouter::get_candles(state(), nullptr, {"AAPL.US", "1M", "forward", false, false, {}});
  ASSERT_TRUE(monthly.ok());
  EXPECT_EQ(monthly->source, "demo");
  EXPECT_LT(monthly->candles.size(), 30u);
}

TEST_F(DailyRoutingTest, CoolingChainIsSkippedWithoutRequests) {
  for (const char* id : {"tickflow", "tencent", "yahoo"}) {
    // Recorded twice per service because a single failure does not start a cool-down.
    state().health->record_failure_scoped(id, "cn", "x");
    state().health->record_failure_scoped(id, "cn", "x");
  }
  auto answer = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->source, "demo");
  EXPECT_EQ(hits(kTickflowKlines) + hits(kTencentKline), 0u);
}

TEST_F(DailyRoutingTest, PolicyPutsFuyaoFirstWithAKey) {
  // The blanks around both values must be trimmed: the key is compared without them below, and the
  // policy would not be recognised with them.
  set_setting("fuyao_api_key", "  secret-key  ");
  set_setting("data_source_policy", " fuyao_first ");
  service_.route_prefix("/fuyao/", [](const auto&) { return fakes::Reply::status_only(503); });
  const auto bars = weekday_bars(2024, 3, 5, 10, 20);
  service_.route(kTencentKline, tencent_daily_for(bars));
  service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(bars)));
  auto answer = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->source, "tencent");  // fuyao failed first, tencent is second
  // A copy of the request list, so that both ends of the search and the result refer to the same
  // vector.
  const auto fuyao = service_.requests();
  const auto first_fuyao = std::find_if(fuyao.begin(), fuyao.end(), [](const auto& r) {
    // Snapshot requests are skipped, so that the header is read from a request of the daily chain.
    return r.path.rfind("/fuyao/api/", 0) == 0 && r.path.find("snapshot") == std::string::npos;
  });
  ASSERT_NE(first_fuyao, fuyao.end());
  EXPECT_EQ(first_fuyao->header("X-api-key"), "secret-key");
  // TickFlow had bars ready and was not asked, so under this policy it comes after Tencent.
  EXPECT_EQ(hits(kTickflowKlines), 0u);
}

TEST_F(DailyRoutingTest, StoreReadErrorsAreTheOnlyErrors) {
  // Failing services still lead to an ok answer with stored or demo bars. A store that cannot be
  // read is different, and its error is passed to the caller.
  ASSERT_TRUE(store().connection().with([](auto& db) { return db.exec("DROP TABLE app_kv"); }).ok());
  auto answer = MarketDataRouter::get_candles(state(), nullptr, daily_request("600519.SH"));
  EXPECT_FALSE(answer.ok());
}

}  // namespace
}  // namespace router_test

/*
 * Tests the Yahoo client over HTTP against a local fake service, covering snapshots, daily bars,
 * intraday bars and ticker search. Callers pass codes with a market suffix; the client converts
 * them to Yahoo symbols and refuses markets it does not support. The tests compare the exact path
 * and query sent, so parameter order matters as well as content. The clock is frozen, which makes
 * the computed periods predictable. Error texts differ by operation and by stage: unsupported
 * input, connection, HTTP status or JSON.
 */
#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "providers/yahoo/yahoo_client.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;
namespace yh = providers::yahoo;

constexpr std::int64_t kNow = 1'715'324'400'000;  // 2024-05-10 07:00 UTC

// Freezing the clock at kNow is what allows the daily test to state period1 and period2 as exact
// numbers.
yh::YahooOptions options_for(std::string base) {
  yh::YahooOptions options;
  options.base_url = std::move(base);
  options.request_timeout = std::chrono::milliseconds(3000);
  options.clock = std::make_shared<fakes::FakeClock>(kNow);
  return options;
}

TEST(YahooSnapshots, GroupsOfSixAndPartialFailuresAreDropped) {
  FakeService service;
  // The handler picks its reply from the path, so exactly one symbol fails. It also shows the
  // conversion of Hong Kong codes from five digits to four: 00005.HK is requested as 0005.HK.
  service.route_prefix("/v8/finance/chart/", [](const fakes::RecordedRequest& request) {
    if (request.path == "/v8/finance/chart/0005.HK") return Reply::status_only(404);
    return Reply::json(fakes::fixture("yahoo/snapshot_ok.json"));
  });
  const yh::YahooFinanceClient client(options_for(service.base_url()));
  // Seven supported codes do not fit into one group of six, so a second group is needed. The last
  // code has no Yahoo symbol and is dropped before any request is made.
  const std::vector<std::string> codes = {"00700.HK", "00005.HK", "09988.HK", "00388.HK",
                                          "01299.HK", "02318.HK", "03690.HK", "BTC.CRYPTO"};
  const auto snapshots = client.fetch_snapshots(codes);
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 6u);
  EXPECT_EQ((*snapshots)[0].thscode, "00700.HK");
  EXPECT_EQ((*snapshots)[1].thscode, "09988.HK");  // request order, the failed one left out
  EXPECT_EQ((*snapshots)[5].thscode, "03690.HK");
  // Eight codes minus the unsupported one leaves seven requests, so the 404 is not retried either.
  EXPECT_EQ(service.request_count(), 7u);
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.query, "range=2d&interval=1d");
    EXPECT_EQ(request.header("User-Agent"),
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36");
  }
}

// A failure surfaces only when no snapshot at all was obtained. If a request failed, its own error
// is returned; if no code could be requested, a general text is used. An empty list of codes is a
// success with an empty result.
TEST(YahooSnapshots, FailsOnlyWithoutAnyQuote) {
  FakeService service;
  service.route_prefix("/v8/finance/chart/", Reply::status_only(500));
  const yh::YahooFinanceClient client(options_for(service.base_url()));
  EXPECT_EQ(client.fetch_snapshots({"AAPL.US"}).error(), "Yahoo 快照 HTTP 500");
  EXPECT_EQ(client.fetch_snapshots({"BTCUSDT.CRYPTO"}).error(), "Yahoo 快照未返回有效数据");
  EXPECT_TRUE(client.fetch_snapshots({})->empty());
  service.route_prefix("/v8/finance/chart/", Reply::json("not json"));
  EXPECT_EQ(client.fetch_snapshot("AAPL", "AAPL.US").error().rfind("解析 Yahoo 快照 JSON 失败: ", 0), 0u);
  const yh::YahooFinanceClient refused(options_for(fakes::closed_port_url()));
  EXPECT_EQ(refused.fetch_snapshot("AAPL", "AAPL.US").error().rfind("Yahoo 快照请求失败: ", 0), 0u);
}

TEST(YahooDaily, PeriodsFromSpanAndEnd) {
  FakeService service;
  service.route_prefix("/v8/finance/chart/", Reply::json(fakes::fixture("yahoo/daily_forward.json")));
  const yh::YahooFinanceClient client(options_for(service.base_url()));
  const std::int64_t now_s = kNow / 1000;
  struct Case {
    std::optional<std::int64_t> end_ms;
    int span;
    std::string query;
  };
  // A year counts as 365 days, or 31,536,000 seconds. The span is clamped to 1 through 20 years,
  // so 0 acts as 1 and 30 as 20. An end of 1000 ms becomes second 1, and the start ten years
  // earlier is raised to 0. An end one day in the future is pulled back to now.
  const Case cases[] = {
      {std::nullopt, 0, "period1=" + std::to_string(now_s - 31'536'000) + "&period2=" + std::to_string(now_s)},
      {std::nullopt, 30, "period1=" + std::to_string(now_s - 20 * 31'536'000LL) + "&period2=" + std::to_string(now_s)},
      {1000, 10, "period1=0&period2=1"},
      {kNow + 86'400'000, 1, "period1=" + std::to_string(now_s - 31'536'000) + "&period2=" + std::to_string(now_s)},
  };
  for (const auto& c : cases) {
    service.clear_requests();
    ASSERT_TRUE(client.fetch_daily_candles("BRK.B.US", "forward", c.end_ms, c.span).ok());
    const auto request = service.requests().at(0);
    // Only the last dot separates the market; the dot inside the ticker becomes a dash, so
    // BRK.B.US is requested as BRK-B.
    EXPECT_EQ(request.path, "/v8/finance/chart/BRK-B");
    EXPECT_EQ(request.query, c.query + "&interval=1d&includePrePost=false");
  }
  EXPECT_EQ(client.fetch_daily_candles("EURUSD.FX", "forward", std::nullopt, 10).error(),
            "Yahoo 不支持该标的: EURUSD.FX");
  service.route_prefix("/v8/finance/chart/", Reply::status_only(429));
  EXPECT_EQ(client.fetch_daily_candles("AAPL.US", "forward", std::nullopt, 10).error(), "Yahoo 日K HTTP 429");
}

TEST(YahooIntraday, RangeAndIntervalByTimeframe) {
  FakeService service;
  service.route_prefix("/v8/finance/chart/", Reply::json(fakes::fixture("yahoo/intraday_5m.json")));
  const yh::YahooFinanceClient client(options_for(service.base_url()));
  // Each timeframe has its own fixed range, and the range does not shrink as the interval grows:
  // from five days of 1m bars to six months of 60m bars.
  const std::pair<std::string, std::string> cases[] = {
      {"1m", "range=5d&interval=1m"},    {"5m", "range=1mo&interval=5m"},
      {"15m", "range=60d&interval=15m"}, {"30m", "range=60d&interval=30m"},
      {"60m", "range=6mo&interval=60m"},
  };
  for (const auto& [timeframe, query] : cases) {
    service.clear_requests();
    ASSERT_TRUE(client.fetch_intraday_candles("00700.HK", timeframe).ok());
    EXPECT_EQ(service.requests().at(0).target, "/v8/finance/chart/0700.HK?" + query + "&includePrePost=false");
  }
  service.clear_requests();
  // Both the timeframe and the symbol are checked before anything is sent, which the request count
  // of zero below confirms.
  EXPECT_EQ(client.fetch_intraday_candles("00700.HK", "2m").error(), "Yahoo 分钟线不支持周期: 2m");
  EXPECT_EQ(client.fetch_intraday_candles("XAUUSD.METAL", "5m").error(), "Yahoo 分钟线不支持该标的: XAUUSD.METAL");
  EXPECT_EQ(service.request_count(), 0u);
  service.route_prefix("/v8/finance/chart/", Reply::status_only(502));
  EXPECT_EQ(client.fetch_intraday_candles("AAPL.US", "5m").error(), "Yahoo 分钟K HTTP 502");
}

TEST(YahooSearch, EncodesTheTrimmedQueryAndSkipsBlankOnes) {
  FakeService service;
  service.route("/v1/finance/search", Reply::json(fakes::fixture("yahoo/search_mixed.json")));
  const yh::YahooFinanceClient client(options_for(service.base_url()));
  // The query is trimmed first, including the ideographic space, and then form-encoded. The
  // ampersand becomes %26, as it would otherwise end the q parameter, and the inner blanks become
  // plus signs.
  const auto entries = client.search_tickers("\u3000 S&P 500 ");
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_EQ(entries->size(), 9u);
  EXPECT_EQ(service.requests().at(0).query, "q=S%26P+500&quotesCount=15&newsCount=0&listsCount=0");

  service.clear_requests();
  EXPECT_TRUE(client.search_tickers("")->empty());
  // A no-break space also counts as blank, so the trimmed query is empty and the call succeeds
  // without contacting the service.
  EXPECT_TRUE(client.search_tickers(" \u00a0 ")->empty());
  EXPECT_EQ(service.request_count(), 0u);

  service.route("/v1/finance/search", Reply::status_only(503));
  EXPECT_EQ(client.search_tickers("AAPL").error(), "Yahoo 搜索 HTTP 503");
  // The status is fine but the body is HTML, so the failure is reported as a JSON error and not as
  // an HTTP one.
  service.route("/v1/finance/search", Reply::text("<html>"));
  EXPECT_EQ(client.search_tickers("AAPL").error().rfind("解析 Yahoo 搜索 JSON 失败: ", 0), 0u);
  const yh::YahooFinanceClient refused(options_for(fakes::closed_port_url()));
  EXPECT_EQ(refused.search_tickers("AAPL").error().rfind("Yahoo 搜索请求失败: ", 0), 0u);
}

}  // namespace

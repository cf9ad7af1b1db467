/*
 * Drives the client over HTTP against a scripted service and checks both the requests it sends and
 * the results it returns. A fixture ties the client to the service address and to a fake clock and
 * sleeper, so retry waits and date windows can be compared as exact numbers. A test sets the reply
 * for a path first, makes the call, then reads the recorded requests back. Where one service is
 * reused, clear_requests starts a fresh count. Failures come back as text in the result, and much
 * of the checking is on that text.
 */
#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "providers/fuyao/fuyao_client.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;
namespace fy = providers::fuyao;
using std::chrono::milliseconds;

constexpr char kSearch[] = "/api/meta/tickers/search";
constexpr char kShareSnapshot[] = "/api/a-share/prices/snapshot";
constexpr char kFundSnapshot[] = "/api/fund/market/snapshot";
constexpr char kShareHistory[] = "/api/a-share/prices/historical";
constexpr char kFundHistory[] = "/api/fund/market/historical";
// Starting time of the fake clock; the default daily windows below are counted back from it.
constexpr std::int64_t kNow = 1'715'324'400'000;

// The member order matters: the client's initialiser calls options_for, which reads clock and
// sleeper, and needs the service address. Members are built in order of declaration, so moving
// client up would use members that do not exist yet.
struct Fixture {
  FakeService service;
  std::shared_ptr<fakes::FakeClock> clock = std::make_shared<fakes::FakeClock>(kNow);
  std::shared_ptr<fakes::RecordingSleeper> sleeper = std::make_shared<fakes::RecordingSleeper>();
  fy::FuyaoClient client{options_for(service.base_url())};

  // Takes the address as a parameter so that a test can build a second client for another address
  // with the same clock and sleeper.
  fy::FuyaoOptions options_for(std::string base) const {
    fy::FuyaoOptions options;
    options.base_url = std::move(base);
    options.request_timeout = milliseconds(3000);
    options.clock = clock;
    options.sleeper = sleeper;
    return options;
  }
  // Sends the smallest call, which goes to the search path. Tests of retries and error texts
  // therefore set their replies on kSearch.
  util::Status probe() const { return client.test_connection("key-1"); }
};

TEST(FuyaoFundCode, Table) {
  // The digits and the exchange decide together: 000001.OF is a fund, 000001.SZ is not. Blanks,
  // lower case and the long suffixes SSE and SZSE are accepted. A code without a suffix, or
  // without digits, is not a fund.
  const std::pair<std::string, bool> cases[] = {
      {"510300.SH", true},  {"600519.SH", false}, {"159915.SZ", true},   {"161725.SZ", true},
      {"180101.SZ", true},  {" 159915.sz ", true}, {"159915.SZSE", true}, {"000001.SZ", false},
      {"1.SZ", false},      {"000001.OF", true},  {"510300", false},     {"510300.SSE", true},
      {"830799.BJ", false}, {".SH", false},
  };
  for (const auto& [code, fund] : cases) EXPECT_EQ(fy::is_fund_thscode(code), fund) << code;
}

TEST(FuyaoRequest, KeyOnlyInTheHeaderAndQueryEncoded) {
  Fixture f;
  f.service.route(kSearch, Reply::json(fakes::fixture("fuyao/search_ok.json")));
  const auto entries = f.client.search_tickers("secret-key", "贵州 茅台,A");
  ASSERT_TRUE(entries.ok()) << entries.error();
  const auto request = f.service.requests().at(0);
  EXPECT_EQ(request.header("X-api-key"), "secret-key");
  EXPECT_EQ(request.header("User-Agent"), "TiVoro-Desktop/0.1.0");
  // The query is form-encoded: a space becomes +, a comma %2C, and each Chinese character its
  // three UTF-8 bytes, so 贵 is %E8%B4%B5.
  EXPECT_EQ(request.query,
            "q=%E8%B4%B5%E5%B7%9E+%E8%8C%85%E5%8F%B0%2CA&asset_type=a-share%2Ca-share-index%2Cfund-etf%2Cfund-lof&limit=25");
  EXPECT_EQ(request.target.find("secret-key"), std::string::npos);

  f.service.clear_requests();
  // A line break in the key would begin a new header line. The call fails before anything is sent,
  // and the error text must not repeat the key.
  const auto injected = f.client.search_tickers("bad\r\nX-Evil: 1", "x");
  ASSERT_FALSE(injected.ok());
  EXPECT_EQ(injected.error().rfind("网络请求失败: ", 0), 0u) << injected.error();
  EXPECT_EQ(injected.error().find("bad"), std::string::npos);
  EXPECT_EQ(f.service.request_count(), 0u);
}

TEST(FuyaoRequest, RetriesRateLimitsThreeRequestsAtMost) {
  Fixture f;
  // The single scripted reply serves all three requests, as the last entry of a script is
  // repeated.
  f.service.script(kSearch, {Reply::status_only(429)});
  EXPECT_EQ(f.probe().error(), "扶摇 API 返回 HTTP 429");
  EXPECT_EQ(f.service.request_count(), 3u);
  // Three requests have two waits between them, the second twice the first. No wait follows the
  // last attempt.
  EXPECT_EQ(f.sleeper->sleeps(), (std::vector<milliseconds>{milliseconds(600), milliseconds(1200)}));

  Fixture g;
  // An HTTP 429 and a rate-limit code inside a normal reply draw on the same three attempts: one
  // of the first kind and two of the second end the call. The error describes the last reply.
  g.service.script(kSearch, {Reply::status_only(429), Reply::json(fakes::fixture("fuyao/rate_limited.json"))});
  EXPECT_EQ(g.probe().error(), "触发扶摇 API 频率限制 (code=4001): 请求过于频繁");
  EXPECT_EQ(g.service.request_count(), 3u);
  EXPECT_EQ(g.sleeper->sleeps(), (std::vector<milliseconds>{milliseconds(600), milliseconds(1200)}));

  Fixture h;
  h.service.script(kSearch, {Reply::json(fakes::fixture("fuyao/rate_limited.json")),
                             Reply::json(fakes::fixture("fuyao/search_ok.json"))});
  // A good reply on the second attempt ends the retries and hides the earlier failure.
  EXPECT_TRUE(h.probe().ok());
  EXPECT_EQ(h.service.request_count(), 2u);
}

TEST(FuyaoRequest, FailureTextsByStatusAndCode) {
  // The request count tells whether a reply was retried: 3 for the rate limit, 1 for the other
  // rows.
  struct Case {
    Reply reply;
    std::string expected;
    std::size_t requests;
    bool prefix_only = false;  // the cause after the prefix is the decoder's own text
  };
  // A null message is replaced by a default text, while an empty one stays empty after the colon.
  // HTTP 503 is reported at once, unlike 429, and so are replies that cannot be decoded, since
  // they count as final.
  const Case cases[] = {
      {Reply::json(fakes::fixture("fuyao/rate_limited_null_message.json")),
       "触发扶摇 API 频率限制 (code=4001): 未知业务错误", 3},
      {Reply::json(fakes::fixture("fuyao/invalid_key.json")), "API Key 无效或缺失 (code=2001): invalid api key", 1},
      {Reply::json(fakes::fixture("fuyao/no_access.json")), "API Key 无权访问此接口 (code=2003): no permission", 1},
      {Reply::json(fakes::fixture("fuyao/code7_empty_message.json")), "扶摇 API 错误 (code=7): ", 1},
      {Reply::json(fakes::fixture("fuyao/empty_data.json")), "扶摇 API 返回空 data 字段", 1},
      {Reply::json(fakes::fixture("fuyao/absent_data.json")), "扶摇 API 返回空 data 字段", 1},
      {Reply::status_only(503), "扶摇 API 返回 HTTP 503", 1},
      {Reply::text(fakes::fixture("fuyao/maintenance.html")), "解析响应 JSON 失败: ", 1, true},
      {Reply::json(fakes::fixture("fuyao/failure_bad_data.json")), "解析响应 JSON 失败: ", 1, true},
      {Reply::json(fakes::fixture("fuyao/duplicate_code.json")), "解析响应 JSON 失败: ", 1, true},
      {Reply::json(fakes::fixture("fuyao/missing_code.json")), "解析响应 JSON 失败: ", 1, true},
      {Reply::json(fakes::fixture("fuyao/trailing_text.json")), "解析响应 JSON 失败: ", 1, true},
  };
  for (const auto& c : cases) {
    // A new fixture per row starts the request count at zero and leaves no earlier reply in place.
    Fixture f;
    f.service.route(kSearch, c.reply);
    const auto status = f.probe();
    ASSERT_FALSE(status.ok()) << c.expected;
    if (c.prefix_only) {
      EXPECT_EQ(status.error().rfind(c.expected, 0), 0u) << status.error();
    } else {
      EXPECT_EQ(status.error(), c.expected);
    }
    EXPECT_EQ(f.service.request_count(), c.requests) << c.expected;
  }
  // This reply is a success with zero entries, unlike the rows above that end in the empty data
  // error.
  Fixture empty_object;
  empty_object.service.route(kSearch, Reply::json(fakes::fixture("fuyao/data_empty_object.json")));
  const auto none = empty_object.client.search_tickers("k", "x");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());

  Fixture refused;
  // With no listener there is no HTTP status to report, so the failure carries the network prefix.
  fy::FuyaoClient closed(refused.options_for(fakes::closed_port_url()));
  EXPECT_EQ(closed.test_connection("k").error().rfind("网络请求失败: ", 0), 0u);
}

TEST(FuyaoSearch, FillsDefaultsForMissingFields) {
  Fixture f;
  f.service.route(kSearch, Reply::json(fakes::fixture("fuyao/search_ok.json")));
  const auto entries = f.client.search_tickers("k", "600519");
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  // Expected first entry, whose name repeats the ticker 600519. The fields are compared one by
  // one, so a failure shows which one differs.
  const models::TickerInfo bare{"600519.SH", "600519", "600519", "SSE", "a-share", "CNY"};
  EXPECT_EQ((*entries)[0].thscode, bare.thscode);
  EXPECT_EQ((*entries)[0].ticker, bare.ticker);
  EXPECT_EQ((*entries)[0].name, bare.name);
  EXPECT_EQ((*entries)[0].exchange, bare.exchange);
  EXPECT_EQ((*entries)[0].asset_type, bare.asset_type);
  EXPECT_EQ((*entries)[0].currency, bare.currency);
  EXPECT_EQ((*entries)[1].exchange, "SSE");
  EXPECT_EQ((*entries)[1].asset_type, "fund-etf");
  EXPECT_EQ((*entries)[2].exchange, "SZSE");
  EXPECT_EQ((*entries)[2].asset_type, "a-share");

  f.service.clear_requests();
  ASSERT_TRUE(f.probe().ok());
  // The connection test asks for one result and sends no asset_type filter, whereas a real search
  // sends four types and a limit of 25.
  EXPECT_EQ(f.service.requests().at(0).query, "q=300750&limit=1");
}

TEST(FuyaoSnapshots, SplitsSharesAndFundsAndKeepsShareRowsFirst) {
  Fixture f;
  f.service.route(kShareSnapshot, Reply::json(fakes::fixture("fuyao/snapshot_ashare.json")));
  f.service.route(kFundSnapshot, Reply::json(fakes::fixture("fuyao/snapshot_fund.json")));
  // The fund comes first in the input but last in the result. 000001.SZ is asked for and has no
  // row in the answer, which is not an error: three codes give two snapshots.
  const auto snapshots = f.client.fetch_snapshots("k", {"510300.SH", "600519.SH", "000001.SZ"});
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 2u);
  EXPECT_EQ((*snapshots)[0].thscode, "600519.SH");
  EXPECT_DOUBLE_EQ((*snapshots)[0].turnover, 5123456789.5);
  EXPECT_EQ((*snapshots)[0].timestamp, 1715324403000);
  EXPECT_EQ((*snapshots)[1].thscode, "510300.SH");
  EXPECT_EQ((*snapshots)[1].ticker, "510300");
  EXPECT_DOUBLE_EQ((*snapshots)[1].open_price, 0.0);
  EXPECT_FALSE((*snapshots)[1].timestamp.has_value());
  const auto shares = f.service.requests_to(kShareSnapshot);
  const auto funds = f.service.requests_to(kFundSnapshot);
  ASSERT_EQ(shares.size(), 1u);
  ASSERT_EQ(funds.size(), 1u);
  // Shares travel together in one request, joined by an encoded comma in input order. The fund
  // path takes a single code under thscode.
  EXPECT_EQ(shares[0].query, "thscodes=600519.SH%2C000001.SZ");
  EXPECT_EQ(funds[0].query, "thscode=510300.SH");
}

TEST(FuyaoSnapshots, FailsOnlyWhenNothingCameBack) {
  Fixture f;
  f.service.route(kShareSnapshot, Reply::status_only(500));
  f.service.route(kFundSnapshot, Reply::json(fakes::fixture("fuyao/snapshot_fund.json")));
  // The share request fails with HTTP 500, but the fund row is enough for a success, so the caller
  // gets no sign of the failed half.
  const auto fund_only = f.client.fetch_snapshots("k", {"600519.SH", "510300.SH"});
  ASSERT_TRUE(fund_only.ok()) << fund_only.error();
  EXPECT_EQ(fund_only->size(), 1u);

  // Setting the route again replaces the fund reply, so now both halves fail. The error returned
  // is the one from the fund request, not the HTTP 500.
  f.service.route(kFundSnapshot, Reply::json(fakes::fixture("fuyao/invalid_key.json")));
  const auto both = f.client.fetch_snapshots("k", {"600519.SH", "510300.SH"});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(), "API Key 无效或缺失 (code=2001): invalid api key");

  f.service.clear_requests();
  // An empty code list is answered locally, as a success without any request.
  const auto nothing = f.client.fetch_snapshots("k", {});
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing->empty());
  EXPECT_EQ(f.service.request_count(), 0u);
}

TEST(FuyaoDaily, RangeQueryRowsAndWindow) {
  Fixture f;
  f.service.route(kShareHistory, Reply::json(fakes::fixture("fuyao/daily_ok.json")));
  // The fund path can reuse the share reply because only the success and the query are checked for
  // it.
  f.service.route(kFundHistory, Reply::json(fakes::fixture("fuyao/daily_ok.json")));
  // The adjust word qfq is sent as forward, and a negative start is passed on as it is. The row at
  // -1500 lies before the start of -5 and is still returned, so the client does not cut rows at
  // the start.
  const auto bars = f.client.fetch_daily_candles_range("k", "600519.SH", "qfq", -5, 1715270400000);
  ASSERT_TRUE(bars.ok()) << bars.error();
  ASSERT_EQ(bars->size(), 3u);
  EXPECT_EQ((*bars)[0].date_ms, -1500);
  // Integer division rounds toward zero: -1500 / 1000 gives -1, where rounding down would give -2.
  EXPECT_EQ((*bars)[0].time, -1);
  EXPECT_DOUBLE_EQ((*bars)[0].volume, 0.0);
  EXPECT_EQ((*bars)[1].date_ms, 1715097600000);
  const models::Candle first_of_day{1715270400, 1715270400000, 10, 11, 9.5, 10.8, 1000, 10800};
  EXPECT_EQ((*bars)[2], first_of_day);
  EXPECT_EQ(f.service.requests_to(kShareHistory).at(0).query,
            "thscode=600519.SH&interval=1d&start=-5&end=1715270400000&adjust=forward");

  // Without a last argument the window ends at the fake clock's time and starts a fixed span
  // before it.
  ASSERT_TRUE(f.client.fetch_daily_candles("k", "510300.SH", "backward").ok());
  EXPECT_EQ(f.service.requests_to(kFundHistory).at(0).query,
            "thscode=510300.SH&interval=1d&start=" + std::to_string(kNow - 283'824'000'000) +
                "&end=" + std::to_string(kNow) + "&adjust=backward");
  // A last argument of 0 gives a window one ninth as long as the default, not an empty one.
  ASSERT_TRUE(f.client.fetch_daily_candles("k", "600519.SH", "none", 0).ok());
  // Index 1, because the range call at the top of this test is still recorded as request 0 on this
  // path.
  EXPECT_EQ(f.service.requests_to(kShareHistory).at(1).query,
            "thscode=600519.SH&interval=1d&start=" + std::to_string(kNow - 31'536'000'000) +
                "&end=" + std::to_string(kNow) + "&adjust=none");

  f.service.clear_requests();
  // Equal bounds make an empty range, which is answered as an empty success without a request.
  const auto empty = f.client.fetch_daily_candles_range("k", "600519.SH", "forward", 5, 5);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(f.service.request_count(), 0u);
}

TEST(FuyaoDaily, MalformedRowsFailTheWholeReply) {
  // One bad row rejects the whole reply here, whereas the exchange candle parsers drop many bad
  // rows and keep the rest.
  for (const char* name : {"fuyao/daily_missing_date.json", "fuyao/daily_float_date.json",
                           "fuyao/daily_string_price.json"}) {
    Fixture f;
    f.service.route(kShareHistory, Reply::json(fakes::fixture(name)));
    // The bounds must differ: an empty range would return before the malformed reply was ever
    // requested.
    const auto bars = f.client.fetch_daily_candles_range("k", "600519.SH", "forward", 0, 10);
    ASSERT_FALSE(bars.ok()) << name;
    EXPECT_EQ(bars.error().rfind("解析响应 JSON 失败: ", 0), 0u) << bars.error();
  }
}

}  // namespace

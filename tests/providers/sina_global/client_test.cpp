/*
 * Drives the client over HTTP against a local fake service and checks three things together: the
 * request sent, the value or error text returned, and what is written to provider health. The
 * fixture shares one fake service, one fake clock and one health store across the calls of a test,
 * so tests that loop over cases clear requests or reset health before each case where counts
 * matter. The health rules differ by call: realtime and minute requests leave some failures
 * unrecorded, while the daily tests expect request, status and format failures to be counted.
 * Canned bodies come from fixtures, so bar counts reflect the fixture and not the requested limit.
 */
#include "providers/sina_global/sina_global_client.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "runtime/testing/fake_clock.hpp"

namespace providers::sina_global {
namespace {

constexpr const char* kMinutePath = "/forex/api/jsonp.php/var/NewForexService.getMinKLine";
constexpr const char* kForexDailyPath = "/forex/api/jsonp.php/var/NewForexService.getDayKLine";
constexpr const char* kFuturesDailyPath = "/futures/api/jsonp.php/var/GlobalFuturesService.getGlobalFuturesDailyKLine";

class SinaGlobalClientTest : public ::testing::Test {
 protected:
  // With the three bases pointing at one server, the recorded path alone tells which endpoint the
  // client chose.
  SinaGlobalClient client_for(const std::string& base) {
    return SinaGlobalClient(SinaGlobalOptions{.realtime_base = base,
                                              .forex_kline_base = base,
                                              .futures_kline_base = base,
                                              .clock = clock_});
  }

  // The "sina_global" row of provider health.
  models::ProviderHealthStatus health_row() const {
    // ADD_FAILURE is used because the fatal ASSERT macros need a function returning void. A
    // missing row therefore marks the test as failed and lets it go on with a default row.
    for (auto& row : health_.snapshot()) {
      if (row.provider == "sina_global") return row;
    }
    ADD_FAILURE() << "no sina_global row";
    return {};
  }

  // Declaration order matters here: members are initialised from top to bottom, health_ takes
  // clock_, and client_ needs both clock_ and the address of service_.
  std::shared_ptr<runtime::testing::FakeClock> clock_ = std::make_shared<runtime::testing::FakeClock>();
  health::ProviderHealth health_{clock_};
  fakes::FakeService service_;
  SinaGlobalClient client_ = client_for(service_.base_url());
};

TEST_F(SinaGlobalClientTest, RealtimeListAsksEachKnownSymbolOnce) {
  service_.route_prefix("/list=", [](const fakes::RecordedRequest&) {
    return fakes::Reply::text(fakes::fixture("sina_global/hq_list.txt"));
  });
  // Four inputs give two symbols: the second is the first again after trimming and case folding,
  // and FOO.FX has a known suffix but no row, so it is dropped without failing the call.
  const std::vector<std::string> codes = {"USDCNY.FX", " usdcny.fx", "FOO.FX", "GC.METAL"};
  auto snapshots = client_.fetch_snapshots(codes, health_);
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  ASSERT_EQ(service_.request_count(), 1u);
  auto request = service_.requests()[0];
  EXPECT_EQ(request.path, "/list=fx_susdcny,hf_GC");
  EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)");
  EXPECT_TRUE(request.has_header("Referer"));
  ASSERT_EQ(snapshots->size(), 2u);  // in the order of the answer's lines
  EXPECT_EQ((*snapshots)[0].thscode, "GC.METAL");
  EXPECT_EQ((*snapshots)[1].thscode, "USDCNY.FX");
  // The client stamps snapshots from the injected clock, which is why exact equality can be
  // asserted.
  EXPECT_EQ((*snapshots)[1].timestamp, clock_->now_ms());
  auto row = health_row();
  EXPECT_EQ(row.consecutive_failures, 0u);
  EXPECT_TRUE(row.last_latency_ms.has_value());
}

TEST_F(SinaGlobalClientTest, RealtimeListWithoutCatalogueCodesSendsNothing) {
  const std::vector<std::string> codes = {"FOO.FX", "XAU.METAL", "600519.SH"};
  auto snapshots = client_.fetch_snapshots(codes, health_);
  ASSERT_TRUE(snapshots.ok());
  EXPECT_TRUE(snapshots->empty());
  EXPECT_EQ(service_.request_count(), 0u);
  // No latency means that no success was recorded either: a call that sends nothing must not make
  // the provider look healthy.
  EXPECT_FALSE(health_row().last_latency_ms.has_value());
}

TEST_F(SinaGlobalClientTest, RealtimeListFailuresAndWhatHealthRecords) {
  struct Case {
    fakes::Reply reply;
    std::string expected_prefix;
    bool recorded;
  };
  std::vector<Case> cases = {
      {fakes::Reply::status_only(502), "新浪外汇/黄金实时 HTTP 502", true},
      {fakes::Reply::text(fakes::fixture("sina_global/hq_empty.txt")), "新浪外汇/黄金实时接口未返回有效数据", true},
      {fakes::Reply::text("<html>busy</html>"), "新浪外汇/黄金实时接口未返回有效数据", true},
  };
  fakes::Reply half = fakes::Reply::text(fakes::fixture("sina_global/hq_list.txt"));
  // This reply breaks off inside the body and gives the read error. Unlike a bad status or an
  // unusable body, that failure is returned to the caller but not counted in health.
  half.half_body = true;
  cases.push_back({half, "读取新浪外汇/黄金实时响应失败: ", false});
  const std::vector<std::string> codes = {"USDCNY.FX"};
  for (auto& c : cases) {
    SCOPED_TRACE(c.expected_prefix);
    // Without the reset the second recorded case would read 2 consecutive failures instead of 1,
    // and the unrecorded case would inherit a count above 0.
    health_.reset_all();
    // The handler keeps its own copy of the reply because service_ outlives the local list of
    // cases.
    service_.route_prefix("/list=", [reply = c.reply](const fakes::RecordedRequest&) { return reply; });
    auto result = client_.fetch_snapshots(codes, health_);
    ASSERT_FALSE(result.ok());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of a read error is left open, as its wording comes from lower layers.
    EXPECT_EQ(result.error().rfind(c.expected_prefix, 0), 0u) << result.error();
    auto row = health_row();
    EXPECT_EQ(row.consecutive_failures, c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(row.last_error, result.error());
    }
  }
}

TEST_F(SinaGlobalClientTest, RequestFailureIsNotRecorded) {
  SinaGlobalClient closed = client_for(fakes::closed_port_url());
  const std::vector<std::string> codes = {"USDCNY.FX"};
  auto result = closed.fetch_snapshots(codes, health_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().rfind("新浪外汇/黄金实时请求失败: ", 0), 0u) << result.error();
  auto minute = closed.fetch_minute_candles("EURUSD.FX", "5m", 600, health_);
  ASSERT_FALSE(minute.ok());
  EXPECT_EQ(minute.error().rfind("新浪外汇分钟线请求失败: ", 0), 0u) << minute.error();
  // This check has to stand before the daily call, which raises the same counter to 1. Zero here
  // covers both the realtime and the minute failure above.
  EXPECT_EQ(health_row().consecutive_failures, 0u);
  // The daily lines record every failure, the request itself included.
  auto daily = closed.fetch_daily_candles("GC.METAL", health_);
  ASSERT_FALSE(daily.ok());
  EXPECT_EQ(daily.error().rfind("新浪贵金属日线请求失败: ", 0), 0u) << daily.error();
  EXPECT_EQ(health_row().consecutive_failures, 1u);
}

TEST_F(SinaGlobalClientTest, MinuteLinesRequestScaleAndClampedCount) {
  service_.route(kMinutePath, fakes::Reply::text(fakes::fixture("sina_global/forex_minute.jsonp")));
  struct Case {
    const char* timeframe;
    std::size_t limit;
    const char* expected_query;
  };
  // The requested count is held within 50 to 1000: 600 passes through, 5 becomes 50 and 5000
  // becomes 1000. The scale is the timeframe without its "m".
  const std::vector<Case> cases = {
      {"15m", 600, "symbol=fx_seurusd&scale=15&datalen=600"},
      {"5m", 5, "symbol=fx_seurusd&scale=5&datalen=50"},
      {"60m", 5000, "symbol=fx_seurusd&scale=60&datalen=1000"},
  };
  for (const auto& c : cases) {
    // Clearing first makes index 0 the request of this case and keeps the count at 1.
    service_.clear_requests();
    auto bars = client_.fetch_minute_candles("eurusd.fx", c.timeframe, c.limit, health_);
    ASSERT_TRUE(bars.ok()) << bars.error();
    EXPECT_EQ(bars->size(), 3u);
    ASSERT_EQ(service_.request_count(), 1u);
    EXPECT_EQ(service_.requests()[0].query, c.expected_query);
  }
  EXPECT_TRUE(health_row().last_latency_ms.has_value());
}

TEST_F(SinaGlobalClientTest, MinuteLinesRefusedWithoutARequest) {
  struct Case {
    const char* code;
    const char* timeframe;
    const char* expected;
  };
  // Each case trips a different check: a timeframe that is not offered, a row without minute
  // lines, and a code without a row.
  const std::vector<Case> cases = {
      {"EURUSD.FX", "10m", "外汇免费分钟源暂不支持周期: 10m"},
      {"GC.METAL", "5m", "贵金属/国际期货免费接口暂仅支持日线及以上周期"},
      {"FOO.FX", "5m", "不支持的外汇/贵金属标的: FOO.FX"},
  };
  for (const auto& c : cases) {
    auto result = client_.fetch_minute_candles(c.code, c.timeframe, 600, health_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_EQ(service_.request_count(), 0u);
  // Comparing the whole row, and not just the failure count, shows that a refusal leaves no trace
  // in health at all. The name must be filled in because the stored row carries it.
  models::ProviderHealthStatus untouched;
  untouched.provider = "sina_global";
  EXPECT_EQ(health_row(), untouched);
}

TEST_F(SinaGlobalClientTest, MinuteLinesRecordOnlyStatusFailures) {
  struct Case {
    fakes::Reply reply;
    std::string expected_prefix;
    bool recorded;
  };
  // An empty list is a success for parse_sina_minute_lines, so the "空数据" error is added by the
  // client. Like the two parse errors it reaches the caller without touching the failure count.
  const std::vector<Case> cases = {
      {fakes::Reply::status_only(500), "新浪外汇分钟线 HTTP 500", true},
      {fakes::Reply::text(fakes::fixture("sina_global/minute_malformed.jsonp")), "解析新浪外汇分钟线 JSON 失败: ",
       false},
      {fakes::Reply::text(fakes::fixture("sina_global/minute_empty.jsonp")), "新浪外汇分钟线返回空数据", false},
      {fakes::Reply::text("null"), "新浪外汇分钟线格式异常", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_prefix);
    health_.reset_all();
    service_.route(kMinutePath, c.reply);
    auto result = client_.fetch_minute_candles("USDJPY.FX", "30m", 600, health_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(c.expected_prefix, 0), 0u) << result.error();
    EXPECT_EQ(health_row().consecutive_failures, c.recorded ? 1u : 0u);
  }
}

TEST_F(SinaGlobalClientTest, DailyLinesPickTheEndpointByRow) {
  service_.route(kForexDailyPath, fakes::Reply::text(fakes::fixture("sina_global/forex_daily.jsonp")));
  service_.route(kFuturesDailyPath, fakes::Reply::text(fakes::fixture("sina_global/futures_daily.jsonp")));
  struct Case {
    const char* code;
    const char* path;
    const char* query;
    double first_close;
  };
  // The first close shows that the matching parser ran as well: 7.11 comes from the forex fixture
  // and 2073.4 from the futures one. Spot gold and GC.METAL send the same query because their rows
  // share a daily symbol, and DINIW goes to the forex path without the "fx_s" prefix.
  const std::vector<Case> cases = {
      {"USDCNY.FX", kForexDailyPath, "symbol=fx_susdcny", 7.11},
      {"DINIW.FX", kForexDailyPath, "symbol=DINIW", 7.11},
      {"GC.METAL", kFuturesDailyPath, "symbol=GC", 2073.4},
      {"XAUUSD.METAL", kFuturesDailyPath, "symbol=GC", 2073.4},
      {"XAGUSD.METAL", kFuturesDailyPath, "symbol=SI", 2073.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    service_.clear_requests();
    auto bars = client_.fetch_daily_candles(c.code, health_);
    ASSERT_TRUE(bars.ok()) << bars.error();
    ASSERT_EQ(bars->size(), 3u);
    EXPECT_DOUBLE_EQ(bars->front().close, c.first_close);
    ASSERT_EQ(service_.request_count(), 1u);
    EXPECT_EQ(service_.requests()[0].path, c.path);
    EXPECT_EQ(service_.requests()[0].query, c.query);
  }
}

TEST_F(SinaGlobalClientTest, EveryCatalogueRowIsServedByItsEndpoints) {
  service_.route(kForexDailyPath, fakes::Reply::text(fakes::fixture("sina_global/forex_daily.jsonp")));
  service_.route(kFuturesDailyPath, fakes::Reply::text(fakes::fixture("sina_global/futures_daily.jsonp")));
  service_.route(kMinutePath, fakes::Reply::text(fakes::fixture("sina_global/forex_minute.jsonp")));
  for (const GlobalInstrument& row : global_instruments()) {
    SCOPED_TRACE(row.thscode);
    service_.clear_requests();
    auto daily = client_.fetch_daily_candles(row.thscode, health_);
    ASSERT_TRUE(daily.ok()) << daily.error();
    EXPECT_EQ(daily->size(), 3u);
    ASSERT_EQ(service_.request_count(), 1u);
    // The choice of daily endpoint follows the same flag that permits minute lines.
    EXPECT_EQ(service_.requests()[0].path, row.has_minute_lines ? kForexDailyPath : kFuturesDailyPath);
    EXPECT_EQ(service_.requests()[0].query_pairs().at(0).second, row.daily_symbol);
    // This must come after the request checks: for a forex row it sends a second request, which
    // would break the count of 1. For the other rows it is refused.
    EXPECT_EQ(client_.fetch_minute_candles(row.thscode, "5m", 600, health_).ok(), row.has_minute_lines);
  }
}

TEST_F(SinaGlobalClientTest, DailyLinesRecordEveryFailureButNotAnEmptyAnswer) {
  struct Case {
    const char* code;
    const char* path;
    fakes::Reply reply;
    std::string expected;
    bool recorded;
  };
  // An empty answer still fails for the caller, with the code in the text, but is not held against
  // the provider. "garbage" has no quotes to mark the forex data, so it counts as a format
  // failure.
  const std::vector<Case> cases = {
      {"GC.METAL", kFuturesDailyPath, fakes::Reply::status_only(503), "新浪贵金属日线 HTTP 503", true},
      {"EURUSD.FX", kForexDailyPath, fakes::Reply::status_only(404), "新浪外汇日线 HTTP 404", true},
      {"EURUSD.FX", kForexDailyPath, fakes::Reply::text("garbage"), "新浪外汇日线格式异常", true},
      {"CL.METAL", kFuturesDailyPath, fakes::Reply::text("var(([]));"), "新浪未返回 CL.METAL 历史日线数据", false},
      {"EURUSD.FX", kForexDailyPath, fakes::Reply::text(fakes::fixture("sina_global/forex_daily_empty.jsonp")),
       "新浪未返回 EURUSD.FX 历史日线数据", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Health and route are both renewed for each case, since several cases share a path and the
    // expected count is never above 1.
    health_.reset_all();
    service_.route(c.path, c.reply);
    auto result = client_.fetch_daily_candles(c.code, health_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(health_row().consecutive_failures, c.recorded ? 1u : 0u);
  }
  // A known suffix is not enough here either: without a row there is no daily symbol to ask for.
  auto unknown = client_.fetch_daily_candles("XAU.METAL", health_);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "不支持的外汇/贵金属标的: XAU.METAL");
}

}  // namespace
}  // namespace providers::sina_global

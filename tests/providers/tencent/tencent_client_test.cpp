/*
 * Tests the quote client end to end against a fake HTTP service: realtime snapshots, daily bars
 * and minute bars for mainland stocks. Each test builds its own service and client, sets a route,
 * makes the call and then inspects the recorded requests or the error text. The three kinds of
 * call share one base address here, so paths and referers tell them apart. Unsupported codes are
 * handled differently by call: snapshots drop them silently, while the bar calls refuse them with
 * an error.
 */
#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "providers/tencent/tencent_client.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;
using providers::tencent::TencentOptions;
using providers::tencent::TencentQuoteClient;

constexpr char kKlinePath[] = "/appstock/app/fqkline/get";
constexpr char kMinutePath[] = "/cn/api/json_v2.php/CN_MarketDataService.getKLineData";

// The two referers differ on purpose, so a test can see which one a request was given although the
// hosts are the same.
TencentOptions options_for(const std::string& base) {
  TencentOptions options;
  options.quote_base_url = base;
  options.kline_base_url = base;
  options.sina_base_url = base;
  options.referer = "https://stock.example/";
  options.sina_referer = "https://finance.example/";
  options.request_timeout = std::chrono::milliseconds(3000);
  options.clock = std::make_shared<fakes::FakeClock>();
  return options;
}

// Builds one answer line with 40 fields joined by "~", blank except for the last price at index 3
// and the previous one at index 4. With last 10 these read "10.000000" and "9.000000", so the
// change is always 1.
std::string quote_line(const std::string& key, double last) {
  std::vector<std::string> fields(40, "");
  fields[3] = std::to_string(last);
  fields[4] = std::to_string(last - 1);
  std::string value;
  for (std::size_t i = 0; i < fields.size(); ++i) value += (i ? "~" : "") + fields[i];
  return "v_" + key + "=\"" + value + "\";\n";
}

// Answers each quote request with one line per requested code.
fakes::Handler echo_quotes() {
  return [](const fakes::RecordedRequest& request) {
    std::string body;
    // Drops the three characters of "/q=", leaving the comma-separated codes.
    std::string codes = request.path.substr(3);
    std::size_t start = 0;
    while (start <= codes.size()) {
      const std::size_t comma = codes.find(',', start);
      // For the final code comma is npos, and substr clamps the huge length to the end of the
      // text. In "sh600519,hk00700" the comma is at 8, so the next code starts at 9.
      body += quote_line(codes.substr(start, comma - start), 10);
      // Needed before the step below: npos + 1 wraps to 0 and the loop would start over without
      // end.
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return Reply::text(body);
  };
}

TEST(TencentSnapshots, DeduplicatesCodesAndSendsTheReferer) {
  FakeService service;
  service.route_prefix("/q=", echo_quotes());
  const TencentQuoteClient client(options_for(service.base_url()));
  // The second code repeats the first after trimming and case folding, and the US code is dropped
  // without an error. 700.HK is padded to hk00700 in the request but keeps its given spelling in
  // the result.
  const auto snapshots = client.fetch_snapshots({"600519.SH", " 600519.sh", "AAPL.US", "700.HK"});
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 2u);
  EXPECT_EQ((*snapshots)[0].thscode, "600519.SH");
  EXPECT_EQ((*snapshots)[1].thscode, "700.HK");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/q=sh600519,hk00700");
  EXPECT_EQ(requests[0].header("Referer"), "https://stock.example/");
  EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)");
}

TEST(TencentSnapshots, SendsSixtyCodesPerRequestAndFailsWhenALaterChunkFails) {
  FakeService service;
  std::vector<std::string> codes;
  // One code more than a request holds, 600000 to 600060. The first request then has 60 codes and
  // 59 commas, the second just 600060.
  for (int i = 0; i < 61; ++i) codes.push_back(std::to_string(600000 + i) + ".SH");
  // The counter lives on the heap because the service keeps the handler as a copy; the shared
  // pointer makes all copies count together.
  auto first_ok_then_fail = std::make_shared<int>(0);
  service.route_prefix("/q=", [first_ok_then_fail](const fakes::RecordedRequest& request) {
    if ((*first_ok_then_fail)++ == 0) return echo_quotes()(request);
    return Reply::status_only(502);
  });
  const TencentQuoteClient client(options_for(service.base_url()));
  const auto failed = client.fetch_snapshots(codes);
  // The result is all or nothing: the 60 good quotes of the first request are given up when the
  // second fails.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "腾讯实时行情 HTTP 502");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(std::count(requests[0].path.begin(), requests[0].path.end(), ','), 59);
  EXPECT_EQ(requests[1].path, "/q=sh600060");

  FakeService healthy;
  healthy.route_prefix("/q=", echo_quotes());
  const auto all = TencentQuoteClient(options_for(healthy.base_url())).fetch_snapshots(codes);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->size(), 61u);
  EXPECT_EQ(healthy.request_count(), 2u);
}

TEST(TencentSnapshots, EmptyAnswersAndFailures) {
  FakeService service;
  const TencentQuoteClient client(options_for(service.base_url()));
  // With no supported code left, an empty list is a success and nothing is sent. Below, a
  // supported code was asked for and nothing usable came back, which is an error.
  const auto us_only = client.fetch_snapshots({"AAPL.US", "MSFT.US"});
  ASSERT_TRUE(us_only.ok());
  EXPECT_TRUE(us_only->empty());
  EXPECT_EQ(service.request_count(), 0u);

  service.route_prefix("/q=", Reply::text(fakes::fixture("tencent/quote_none_usable.txt")));
  const auto none = client.fetch_snapshots({"600519.SH"});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "腾讯实时行情未返回有效数据");

  // The quote line is 71 bytes and the padding 200, so a cut in the middle falls after the
  // complete quote. The call must still fail and not accept the part that arrived.
  Reply half = Reply::text(quote_line("sh600519", 10) + std::string(200, ' '));
  half.half_body = true;
  service.route_prefix("/q=", half);
  const auto cut = client.fetch_snapshots({"600519.SH"});
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().rfind("读取腾讯实时行情响应失败: ", 0), 0u) << cut.error();

  const auto refused =
      TencentQuoteClient(options_for(fakes::closed_port_url())).fetch_snapshots({"600519.SH"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("腾讯实时行情请求失败: ", 0), 0u) << refused.error();
}

TEST(TencentDaily, BuildsTheParamFromCodeEndDateCountAndAdjustment) {
  FakeService service;
  service.route(kKlinePath, Reply::json(fakes::fixture("tencent/daily_qfq.json")));
  const TencentQuoteClient client(options_for(service.base_url()));
  // The end time falls on 2024-05-10 both in UTC and in China time, and only that date goes into
  // the request.
  const auto bars = client.fetch_daily_candles("300750.SZ", "forward", 1'715'320'000'000, 1000);
  ASSERT_TRUE(bars.ok()) << bars.error();
  EXPECT_EQ(bars->size(), 3u);

  service.route(kKlinePath, Reply::json(fakes::fixture("tencent/daily_day_only.json")));
  // The count is held within 60 to 1000, so 5000 is sent as 1000 and 10 as 60. The lower bound
  // differs from the 50 used for minute bars.
  ASSERT_TRUE(client.fetch_daily_candles("00700.HK", "none", std::nullopt, 5000).ok());
  ASSERT_TRUE(client.fetch_daily_candles("00700.HK", "backward", std::nullopt, 10).ok());

  const auto requests = service.requests_to(kKlinePath);
  ASSERT_EQ(requests.size(), 3u);
  // The parts are code, period, a start left blank, end date, count and adjustment: "forward"
  // becomes qfq, "backward" hfq, and "none" an empty text. Blank parts keep their commas, since
  // the meaning of a part depends on its position.
  const std::vector<std::pair<std::string, std::string>> params[] = {
      {{"param", "sz300750,day,,2024-05-10,1000,qfq"}},
      {{"param", "hk00700,day,,,1000,"}},
      {{"param", "hk00700,day,,,60,hfq"}},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].query_pairs(), params[i]) << i;
    EXPECT_EQ(requests[i].header("Referer"), "https://stock.example/");
  }
  // The pairs above are compared in decoded form; this line checks the raw query, where the commas
  // must be escaped as %2C.
  EXPECT_EQ(requests[0].query, "param=sz300750%2Cday%2C%2C2024-05-10%2C1000%2Cqfq");
}

TEST(TencentDaily, FailureTexts) {
  FakeService service;
  const TencentQuoteClient client(options_for(service.base_url()));
  // No route is set yet, so this text can't come from an answer: the code is refused for its
  // market.
  EXPECT_EQ(client.fetch_daily_candles("AAPL.US", "forward", std::nullopt, 1000).error(),
            "腾讯日K不支持该标的: AAPL.US");
  service.route(kKlinePath, Reply::status_only(404));
  EXPECT_EQ(client.fetch_daily_candles("300750.SZ", "forward", std::nullopt, 1000).error(),
            "腾讯日K HTTP 404");
  service.route(kKlinePath, Reply::text("<html>oops</html>"));
  // Just the prefix is compared, because the rest comes from the JSON reader.
  EXPECT_EQ(client.fetch_daily_candles("300750.SZ", "forward", std::nullopt, 1000)
                .error()
                .rfind("解析腾讯日K JSON 失败: ", 0),
            0u);
  const auto refused = TencentQuoteClient(options_for(fakes::closed_port_url()))
                           .fetch_daily_candles("300750.SZ", "forward", std::nullopt, 1000);
  EXPECT_EQ(refused.error().rfind("腾讯日K请求失败: ", 0), 0u) << refused.error();
}

TEST(SinaMinute, RequestsSymbolScaleAndClampedLength) {
  FakeService service;
  service.route(kMinutePath, Reply::json(fakes::fixture("sina_minute/minute_15m.json")));
  const TencentQuoteClient client(options_for(service.base_url()));
  const auto bars = client.fetch_cn_minute_candles("300750.SZ", "15m", 900);
  ASSERT_TRUE(bars.ok()) << bars.error();
  EXPECT_EQ(bars->size(), 3u);
  // The length is held within 50 to 1000: 900 above passes unchanged, 10 becomes 50 and 5000
  // becomes 1000.
  ASSERT_TRUE(client.fetch_cn_minute_candles("600519.SH", "60m", 10).ok());
  ASSERT_TRUE(client.fetch_cn_minute_candles("600519.SH", "5m", 5000).ok());
  const auto requests = service.requests_to(kMinutePath);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].query, "symbol=sz300750&scale=15&ma=no&datalen=900");
  EXPECT_EQ(requests[1].query, "symbol=sh600519&scale=60&ma=no&datalen=50");
  EXPECT_EQ(requests[2].query, "symbol=sh600519&scale=5&ma=no&datalen=1000");
  // Minute bars carry the second referer, not the one sent with quotes and daily bars.
  EXPECT_EQ(requests[0].header("Referer"), "https://finance.example/");
}

TEST(SinaMinute, RefusalsAndFailureTexts) {
  FakeService service;
  const TencentQuoteClient client(options_for(service.base_url()));
  // Three refusals with separate texts: a Hong Kong code is understood but is no mainland stock, a
  // US code has no minute source here, and "1m" is not offered for a code that is otherwise fine.
  // The count of 0 after them shows that each is decided before sending.
  EXPECT_EQ(client.fetch_cn_minute_candles("00700.HK", "15m", 900).error(),
            "仅支持 A 股分钟 K 线: 00700.HK");
  EXPECT_EQ(client.fetch_cn_minute_candles("AAPL.US", "15m", 900).error(),
            "不支持分钟 K 线的标的: AAPL.US");
  EXPECT_EQ(client.fetch_cn_minute_candles("300750.SZ", "1m", 900).error(),
            "A 股免费分钟源暂不支持周期: 1m");
  EXPECT_EQ(service.request_count(), 0u);

  service.route(kMinutePath, Reply::status_only(503));
  EXPECT_EQ(client.fetch_cn_minute_candles("300750.SZ", "15m", 900).error(), "A 股分钟 K 线 HTTP 503");
  // "null" is valid JSON but not a list, so it fails as a parse error. "[]" below parses well and
  // fails for being empty, under its own text.
  service.route(kMinutePath, Reply::json("null"));
  EXPECT_EQ(client.fetch_cn_minute_candles("300750.SZ", "15m", 900).error().rfind("解析 A 股分钟 K 线失败: ", 0),
            0u);
  service.route(kMinutePath, Reply::json("[]"));
  EXPECT_EQ(client.fetch_cn_minute_candles("300750.SZ", "15m", 900).error(), "A 股分钟 K 线返回空数据");
  // A closed port fails before any status exists, which gives the request error and not an HTTP
  // one.
  const auto refused = TencentQuoteClient(options_for(fakes::closed_port_url()))
                           .fetch_cn_minute_candles("300750.SZ", "15m", 900);
  EXPECT_EQ(refused.error().rfind("A 股分钟 K 线请求失败: ", 0), 0u) << refused.error();
}

}  // namespace

/*
 * Drives the TickFlow client over HTTP against a local fake service and checks both what it sends
 * and what it makes of the answers. Each test sets a canned reply for a path, calls the client,
 * then inspects the returned result and the recorded requests. Replies must be set before the call
 * that needs them, and the request log is cleared wherever a test looks at index 0 of a new call.
 * Clock and sleeper are fakes, so retry pauses can be asserted exactly. Failures are compared as
 * user-facing texts whose prefix names the operation that failed.
 */
#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "providers/tickflow/tickflow_client.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;
namespace tf = providers::tickflow;

// Bundles one fake service with a client that points at it. The sleeper is shared between the test
// and the client, so a test can read back the pauses the client asked for.
struct Fixture {
  FakeService service;
  std::shared_ptr<fakes::RecordingSleeper> sleeper = std::make_shared<fakes::RecordingSleeper>();
  // This member must stay last: members are initialised in declaration order, and the initialiser
  // reads both the service address and the sleeper.
  tf::TickFlowClient client{options_for(service.base_url() + "/v1", sleeper)};

  // Being static, it also serves tests that need a second client with another base address, such
  // as a closed port.
  static tf::TickFlowOptions options_for(std::string base,
                                         std::shared_ptr<fakes::RecordingSleeper> sleeper) {
    tf::TickFlowOptions options;
    options.base_url = std::move(base);
    options.request_timeout = std::chrono::milliseconds(3000);
    options.clock = std::make_shared<fakes::FakeClock>();
    options.sleeper = std::move(sleeper);
    return options;
  }
};

TEST(TickFlowKlines, QueryOrderAdjustmentAndCountClamp) {
  Fixture f;
  f.service.route("/v1/klines", Reply::json(fakes::fixture("tickflow/klines_600519.json")));
  struct Case {
    std::string adjust;
    std::int64_t count;
    std::optional<std::int64_t> end_ms;
    std::string query;
  };
  // The count is clamped to 1 through 10000, so 0 is sent as 1 and 20000 as 10000. Adjustments
  // that are not recognised, including the empty one, are sent as forward. The end_time parameter
  // appears only when a value is given, and a negative value is passed on unchanged.
  const Case cases[] = {
      {"backward", 2500, std::nullopt, "symbol=600519.SH&period=1d&count=2500&adjust=backward"},
      {"none", 0, std::nullopt, "symbol=600519.SH&period=1d&count=1&adjust=none"},
      {"forward", 20000, 1715270400000,
       "symbol=600519.SH&period=1d&count=10000&adjust=forward&end_time=1715270400000"},
      {"Forward", 5, std::nullopt, "symbol=600519.SH&period=1d&count=5&adjust=forward"},
      {"hfq", 5, std::nullopt, "symbol=600519.SH&period=1d&count=5&adjust=forward"},
      {"", 5, -5, "symbol=600519.SH&period=1d&count=5&adjust=forward&end_time=-5"},
  };
  for (const auto& c : cases) {
    // Without clearing, index 0 would still be the request of the first case and the size check
    // would fail from the second case on.
    f.service.clear_requests();
    const auto bars = f.client.fetch_klines("600519.SH", c.adjust, c.count, c.end_ms);
    ASSERT_TRUE(bars.ok()) << bars.error();
    ASSERT_EQ(f.service.requests().size(), 1u);
    EXPECT_EQ(f.service.requests()[0].query, c.query);
    EXPECT_EQ(f.service.requests()[0].header("User-Agent"), "tivoro-desktop/0.1");
  }
  const auto bars = f.client.fetch_klines("600519.SH", "forward", 2500, std::nullopt);
  ASSERT_EQ(bars->size(), 3u);
  EXPECT_EQ((*bars)[0].time, 1715097600);  // ascending although the service sent them descending
  EXPECT_DOUBLE_EQ((*bars)[2].volume, 1250.0);
  EXPECT_DOUBLE_EQ((*bars)[2].turnover, 2.1e9);
}

TEST(TickFlowKlines, FailureTexts) {
  Fixture f;
  // Each call sends a fresh request, so the route set just before it decides the outcome.
  const auto klines = [&] { return f.client.fetch_klines("600519.SH", "forward", 2500, std::nullopt); };
  f.service.route("/v1/klines", Reply::json(fakes::fixture("tickflow/klines_message.json")));
  EXPECT_EQ(klines().error(), "symbol 600519.XX not found");  // control characters removed
  f.service.route("/v1/klines", Reply::json(fakes::fixture("tickflow/klines_no_data.json")));
  EXPECT_EQ(klines().error(), "TickFlow 未返回 600519.SH K线数据");
  f.service.route("/v1/klines", Reply::status_only(500, "internal\nerror " + std::string(300, 'x')));
  // The body excerpt loses its newline and is cut at 200 characters: "internalerror " takes 14,
  // which leaves 186 of the x characters before the ellipsis.
  EXPECT_EQ(klines().error(), "TickFlow K线 HTTP 500: internalerror " + std::string(186, 'x') + "…");
  f.service.route("/v1/klines", Reply::json(fakes::fixture("tickflow/klines_null_element.json")));
  EXPECT_EQ(klines().error().rfind("解析 TickFlow K线 JSON 失败: ", 0), 0u);
  // An empty data object is a success with no bars, unlike the reply above that carries no data
  // and yields an error.
  f.service.route("/v1/klines", Reply::json(R"({"data":{}})"));
  ASSERT_TRUE(klines().ok());
  EXPECT_TRUE(klines()->empty());

  // Nothing listens on this port, so the request fails before any HTTP status exists and gets a
  // different prefix from the status errors.
  tf::TickFlowClient refused(Fixture::options_for(fakes::closed_port_url() + "/v1", f.sleeper));
  EXPECT_EQ(refused.fetch_klines("600519.SH", "forward", 1, std::nullopt).error().rfind("TickFlow K线请求失败: ", 0),
            0u);
}

TEST(TickFlowBatch, ChunksOfSixtyInInputOrder) {
  Fixture f;
  f.service.route("/v1/klines/batch", Reply::json(fakes::fixture("tickflow/batch_ok.json")));
  const auto snapshots =
      f.client.fetch_eod_snapshots({"ABC", "000001.SZ", "00700.HK", "EMPTY.US", "600519.SH"});
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 3u);
  EXPECT_EQ((*snapshots)[0].thscode, "ABC");
  EXPECT_EQ((*snapshots)[0].ticker, "ABC");
  EXPECT_DOUBLE_EQ((*snapshots)[0].prev_price, 0.0);  // single bar with open 0
  EXPECT_DOUBLE_EQ((*snapshots)[0].price_change, 5.0);
  // The ratio is set to 0 when the previous price is 0, which avoids dividing 5.0 by zero.
  EXPECT_DOUBLE_EQ((*snapshots)[0].price_change_ratio_pct, 0.0);
  const auto& hk = (*snapshots)[1];
  EXPECT_EQ(hk.ticker, "00700");
  EXPECT_DOUBLE_EQ(hk.prev_price, 10.0);
  EXPECT_DOUBLE_EQ(hk.price_change, 1.0);
  // A change of 1.0 on a previous price of 10.0 is 10 percent.
  EXPECT_DOUBLE_EQ(hk.price_change_ratio_pct, 10.0);
  EXPECT_DOUBLE_EQ(hk.volume, 12.5);
  const auto& moutai = (*snapshots)[2];
  EXPECT_DOUBLE_EQ(moutai.last_price, 1700.5);
  EXPECT_DOUBLE_EQ(moutai.prev_price, 1690.0);
  EXPECT_DOUBLE_EQ(moutai.high_price, 1710.0);
  EXPECT_DOUBLE_EQ(moutai.volume, 12'500.0);
  EXPECT_EQ(moutai.timestamp, 1715270400000);
  // The commas between symbols are percent-encoded as %2C. Two bars per symbol are requested so
  // that the previous close is available next to the latest bar.
  EXPECT_EQ(f.service.requests()[0].query,
            "symbols=ABC%2C000001.SZ%2C00700.HK%2CEMPTY.US%2C600519.SH&period=1d&count=2&adjust=forward");

  f.service.clear_requests();
  std::vector<std::string> codes;
  // Codes 600000 to 600059 fill the first chunk of sixty, and 600060 is left alone in a second
  // request.
  for (int i = 0; i < 61; ++i) codes.push_back(std::to_string(600000 + i) + ".SH");
  // Scripted replies are used up in order: the first chunk succeeds and the second fails. The
  // whole call then returns the error, and the snapshots of the first chunk are not handed out.
  f.service.script("/v1/klines/batch",
                   {Reply::json(fakes::fixture("tickflow/batch_ok.json")), Reply::status_only(500, "down")});
  const auto failed = f.client.fetch_eod_snapshots(codes);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "TickFlow 批量收盘行情 HTTP 500: down");
  const auto requests = f.service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].query_pairs()[0].second, "600060.SH");
}

TEST(TickFlowBatch, EmptyAndUnreadableAnswers) {
  Fixture f;
  // With no codes there is nothing to ask, so the call succeeds at once and the service sees no
  // request.
  const auto none = f.client.fetch_eod_snapshots({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(f.service.request_count(), 0u);
  f.service.route("/v1/klines/batch", Reply::json(fakes::fixture("tickflow/batch_null_data.json")));
  // Null data means no snapshots and is still a success, whereas an entry that cannot be read
  // fails the whole call.
  ASSERT_TRUE(f.client.fetch_eod_snapshots({"600519.SH"})->empty());
  f.service.route("/v1/klines/batch", Reply::json(fakes::fixture("tickflow/batch_bad_entry.json")));
  EXPECT_EQ(f.client.fetch_eod_snapshots({"600519.SH"}).error().rfind("解析 TickFlow 批量收盘行情失败: ", 0), 0u);
}

TEST(TickFlowInstruments, RetriesOnceAfterThreeHundredFiftyMilliseconds) {
  Fixture f;
  f.service.route("/v1/exchanges/SH/instruments", Reply::status_only(500));
  const auto failed = f.client.fetch_exchange_instruments("SH");
  EXPECT_EQ(failed.group, "SH");
  ASSERT_FALSE(failed.instruments.ok());
  EXPECT_EQ(failed.instruments.error(), "拉取 SH 标的列表 HTTP 500");
  // Two requests and a single pause of 350 ms show that the client sleeps between the attempts and
  // not after the last one.
  EXPECT_EQ(f.service.request_count(), 2u);
  EXPECT_EQ(f.sleeper->sleeps(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(350)});

  // An empty list is treated like a failed attempt and triggers the retry. The second scripted
  // reply has rows, so the overall result is a success.
  f.service.script("/v1/exchanges/SZ/instruments",
                   {Reply::json(fakes::fixture("tickflow/instruments_empty.json")),
                    Reply::json(fakes::fixture("tickflow/instruments_sh.json"))});
  const auto second = f.client.fetch_exchange_instruments("SZ");
  ASSERT_TRUE(second.instruments.ok()) << second.instruments.error();
  EXPECT_EQ(second.instruments->size(), 3u);

  f.service.route("/v1/exchanges/HK/instruments", Reply::json(fakes::fixture("tickflow/instruments_empty.json")));
  // When both attempts come back empty, the emptiness itself is reported as the error.
  EXPECT_EQ(f.client.fetch_exchange_instruments("HK").instruments.error(), "HK 标的列表返回为空");
  f.service.route("/v1/exchanges/US/instruments", Reply::json(fakes::fixture("tickflow/instruments_null_name.json")));
  EXPECT_EQ(f.client.fetch_exchange_instruments("US").instruments.error().rfind("解析 US 标的列表失败: ", 0), 0u);

  f.service.clear_requests();
  // The group is escaped as a single path segment. An unescaped slash would add a segment, and a
  // question mark would start a query string.
  EXPECT_EQ(f.client.instruments_url("S/H?x"), f.service.base_url() + "/v1/exchanges/S%2FH%3Fx/instruments");
}

TEST(TickFlowProbe, ReportsEveryOutcome) {
  Fixture f;
  struct Case {
    Reply reply;
    bool ok;
    std::string message_prefix;
  };
  // The total is the sum of the counts per exchange, here 2 + 3 = 5. An empty exchange list still
  // proves that the service answers, so the probe succeeds with a total of 0.
  const Case cases[] = {
      {Reply::json(fakes::fixture("tickflow/exchanges_ok.json")), true,
       "TickFlow 免费接口连通正常，共 5 标的 [SH(2) / SZ(3)]"},
      {Reply::json(fakes::fixture("tickflow/exchanges_empty.json")), true,
       "TickFlow 免费接口连通正常，共 0 标的 []"},
      {Reply::json(fakes::fixture("tickflow/exchanges_no_data.json")), false, "解析 TickFlow 响应失败: "},
      {Reply::status_only(403, "forbidden"), false, "TickFlow HTTP 403: forbidden"},
  };
  for (const auto& c : cases) {
    f.service.route("/v1/exchanges", c.reply);
    const auto result = f.client.test_connection();
    EXPECT_EQ(result.ok, c.ok) << result.message;
    EXPECT_EQ(result.message.rfind(c.message_prefix, 0), 0u) << result.message;
  }
  // The log is not cleared in this test, so index 0 is the first case. The target includes any
  // query string, which shows that the probe sends none.
  EXPECT_EQ(f.service.requests()[0].target, "/v1/exchanges");
  tf::TickFlowClient refused(Fixture::options_for(fakes::closed_port_url() + "/v1", f.sleeper));
  const auto result = refused.test_connection();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message.rfind("连接 TickFlow 免费接口失败: ", 0), 0u) << result.message;
}

}  // namespace

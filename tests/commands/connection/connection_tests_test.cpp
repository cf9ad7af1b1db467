/*
 * Runs the connection test commands against a local fake service and checks the answer, the
 * requests sent and the provider health they leave behind. A test first sets up a route, whose
 * handler may advance the fake clock, then invokes the command and compares the whole JSON result.
 * Latency is read from that clock, so it equals exactly what the handlers added and is 0 when they
 * added nothing. A failed probe is still a successful command whose result holds ok false; a
 * command error is left for bad arguments and unreadable settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/connection/service_fixture.hpp"
#include "monitor/webhook/webhook.hpp"
#include "monitor/webhook/webhook_receiver.hpp"

namespace commands::testing {
namespace {

using fakes::Reply;
using std::chrono::milliseconds;

constexpr char kSearch[] = "/api/meta/tickers/search";
constexpr char kBinanceTickers[] = "/api/v3/ticker/24hr";
constexpr char kOkxTicker[] = "/api/v5/market/ticker";
constexpr char kOkxReply[] =
    R"({"code":"0","msg":"","data":[{"instType":"SPOT","instId":"BTC-USDT","last":"43000.5","open24h":"42000",)"
    R"("high24h":"43500","low24h":"41800","vol24h":"1234.5","volCcy24h":"52000000","ts":"1704160000000"}]})";

// Builds a quote line of 40 fields joined by 39 tildes, with `last` at index 3, 240.00 at index 4
// and the others empty. For sz300750 and 250.456 the value begins ~~~250.456~240.00~.
std::string tencent_line(const std::string& key, const std::string& last) {
  std::string value;
  for (int i = 0; i < 40; ++i) value += std::string(i ? "~" : "") + (i == 3 ? last : i == 4 ? "240.00" : "");
  return "v_" + key + "=\"" + value + "\";\n";
}

class ConnectionTest : public ServiceCommandTest {
 protected:
  // Takes a fresh snapshot on each call, so the row shows the state at that moment. A missing
  // provider marks the test as failed but does not stop it; the default row only lets the caller
  // go on.
  models::ProviderHealthStatus health_row(const std::string& provider) const {
    for (const auto& row : state_->health->snapshot()) {
      if (row.provider == provider) return row;
    }
    ADD_FAILURE() << "no row " << provider;
    return {};
  }
};

TEST_F(ConnectionTest, TencentQuoteOfTheProbeCodeAndHealth) {
  service_.route_prefix("/q=", [this](const fakes::RecordedRequest&) {
    // Advancing the clock while the probe waits for its reply makes the latency exactly 25,
    // however long the real exchange takes.
    take_time(milliseconds(25));
    return Reply::text(tencent_line("sz300750", "250.456"));
  });
  // The price is shown with two decimals, so 250.456 becomes 250.46. The request uses the form
  // sz300750, the message 300750.SZ.
  EXPECT_EQ(invoke("test_tencent_connection"), ok(result(true, "腾讯免费实时行情连接正常（300750.SZ 现价 250.46）", 25)));
  EXPECT_EQ(service_.requests()[0].target, "/q=sz300750");
  EXPECT_EQ(health_row("tencent").last_latency_ms, 25u);

  // Setting the same route again replaces the earlier handler, and this reply moves no time, so
  // the failure reports 0.
  service_.route_prefix("/q=", Reply::status_only(502));
  const Answer failed = invoke("test_tencent_connection");
  // Asks the client itself for its error text, so the test does not repeat the wording. The count
  // of 1 below also shows that a direct client call leaves the health row alone.
  const auto direct = state_->tencent->fetch_snapshots({"300750.SZ"});
  // Must stop here on success, because error() is read on the next line.
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(failed, ok(result(false, direct.error(), 0)));
  EXPECT_EQ(health_row("tencent").consecutive_failures, 1u);
  EXPECT_EQ(health_row("tencent").last_error, direct.error());
}

// The quote client fails an answer without any quote line, so the probe reports the client's
// text rather than a bare success message.
TEST_F(ConnectionTest, TencentAnswerWithoutAQuoteIsTheClientsFailure) {
  // Three ways to hold no quote: a line under another key, an empty body, and the right key with
  // an empty value.
  for (const char* body : {"v_pv_none_match=\"1\";\n", "", "v_sz300750=\"\";\n"}) {
    service_.route_prefix("/q=", Reply::text(body));
    EXPECT_EQ(invoke("test_tencent_connection"), ok(result(false, "腾讯实时行情未返回有效数据", 0))) << body;
  }
  EXPECT_EQ(health_row("tencent").last_error, "腾讯实时行情未返回有效数据");
}

TEST_F(ConnectionTest, CryptoBinanceThenOkx) {
  service_.route(kBinanceTickers, [this](const fakes::RecordedRequest&) {
    take_time(milliseconds(7));
    return Reply::json(R"([{"symbol":"BTCUSDT","lastPrice":"42800.004","openPrice":"42000","highPrice":"43100",)"
                       R"("lowPrice":"41800","prevClosePrice":"42000","volume":"1","quoteVolume":"1"}])");
  });
  // 42800.004 is cut to two decimals as 42800.00. The second provider may not be asked while the
  // first one answers.
  EXPECT_EQ(invoke("test_crypto_connection"), ok(result(true, "Binance Vision 加密行情连接正常（BTCUSDT 现价 42800.00）", 7)));
  EXPECT_EQ(health_row("binance").last_latency_ms, 7u);
  EXPECT_TRUE(service_.requests_to(kOkxTicker).empty());

  // An empty list still counts as a working connection: the message just loses its price, and no
  // switch to the other provider follows.
  service_.route(kBinanceTickers, Reply::json("[]"));
  EXPECT_EQ(invoke("test_crypto_connection"), ok(result(true, "Binance Vision 加密行情连接正常", 0)));
  EXPECT_TRUE(service_.requests_to(kOkxTicker).empty());

  // Binance down: OKX answers, and the latency covers both attempts.
  service_.route(kBinanceTickers, [this](const fakes::RecordedRequest&) {
    // Ten here and five in the other handler give the 15 expected below.
    take_time(milliseconds(10));
    return Reply::status_only(500);
  });
  service_.route(kOkxTicker, [this](const fakes::RecordedRequest&) {
    take_time(milliseconds(5));
    return Reply::json(kOkxReply);
  });
  EXPECT_EQ(invoke("test_crypto_connection"),
            ok(result(true, "Binance 暂不可用，已自动切换 OKX 备源（BTCUSDT 现价 43000.50）", 15)));
  EXPECT_EQ(health_row("binance").consecutive_failures, 1u);
  // The row keeps the total of 15, including the failed first attempt, not the 5 that this
  // provider took itself.
  EXPECT_EQ(health_row("okx").last_latency_ms, 15u);

  service_.route(kOkxTicker, Reply::status_only(503));
  // Both texts are fetched directly from the clients before the command runs. The first call
  // advances the clock by 10 as well, which does not matter since latency is a difference.
  const std::string binance_error = state_->crypto->fetch_binance_snapshots(std::vector<std::string>{"BTCUSDT.CRYPTO"}).error();
  const std::string okx_error = state_->crypto->fetch_okx_snapshot("BTCUSDT.CRYPTO").error();
  // Copied just before the command: when the fallback fails too, its health row must stay as it
  // was.
  const auto okx_before = health_row("okx");
  EXPECT_EQ(invoke("test_crypto_connection"),
            ok(result(false, "Binance 失败: " + binance_error + "；OKX 失败: " + okx_error, 10)));
  EXPECT_EQ(health_row("okx"), okx_before);
  // One failure from the run that switched over and one from the run where both failed. The result
  // above reports 10 because only the first handler still advances the clock.
  EXPECT_EQ(health_row("binance").consecutive_failures, 2u);
}

TEST_F(ConnectionTest, SinaGlobalListsEveryQuote) {
  service_.route_prefix("/list=", Reply::text(
      "var hq_str_hf_XAU=\"88.5,,88.4,88.6,89,88,15:42:00,88.0,88.1,0,2,3,2024-01-02,伦敦金,0\";\n"
      "var hq_str_fx_susdcny=\"15:42:00,7.25,7.26,7.20,120,7.21,7.30,7.19,7.25,在岸人民币,0.01,0.14\";\n"));
  // Quotes are joined in the order gold, then currency, each with two decimals: 88.5 gives 88.50.
  EXPECT_EQ(invoke("test_sina_global_connection"),
            ok(result(true, "新浪外汇/黄金行情连接正常（XAUUSD 88.50 · USDCNY 7.25）", 0)));
  // Both quotes come from a single request.
  EXPECT_EQ(service_.requests()[0].path, "/list=hf_XAU,fx_susdcny");

  service_.route_prefix("/list=", Reply::text("var hq_str_hf_XAU=\"\";\nvar hq_str_fx_susdcny=\"\";\n"));
  // The client fails on an answer without quotes, so the message passes its text on.
  EXPECT_EQ(invoke("test_sina_global_connection"), ok(result(false, "新浪外汇/黄金实时接口未返回有效数据", 0)));

  service_.route_prefix("/list=", Reply::status_only(500));
  // The command itself succeeds although the probe fails. Its message must match the text recorded
  // in the health row, so the wording is not fixed here.
  const Answer failed = invoke("test_sina_global_connection");
  ASSERT_TRUE(failed.ok);
  const auto parsed = nlohmann::json::parse(failed.payload);
  EXPECT_FALSE(parsed["ok"].get<bool>());
  EXPECT_EQ(parsed["message"], health_row("sina_global").last_error);
}

TEST_F(ConnectionTest, TickFlowExchangeList) {
  // The client's base address already ends in /v1, which is why the route includes it. The total
  // in the message is the sum of the counts, 2 + 3 = 5.
  service_.route("/v1/exchanges", Reply::json(R"({"data":[{"exchange":"SH","count":2},{"exchange":"SZ","count":3}]})"));
  const auto answered = nlohmann::json::parse(invoke("test_tickflow_connection").payload);
  EXPECT_TRUE(answered["ok"].get<bool>());
  EXPECT_EQ(answered["message"], "TickFlow 免费接口连通正常，共 5 标的 [SH(2) / SZ(3)]");

  // For an HTTP error the status and the reply body both go into the message.
  service_.route("/v1/exchanges", Reply::text("busy", 503));
  const auto busy = nlohmann::json::parse(invoke("test_tickflow_connection").payload);
  EXPECT_FALSE(busy["ok"].get<bool>());
  EXPECT_EQ(busy["message"], "TickFlow HTTP 503: busy");
}

TEST_F(ConnectionTest, FuyaoKeyFromArgumentOrStore) {
  service_.route(kSearch, [this](const fakes::RecordedRequest&) {
    take_time(milliseconds(40));
    return Reply::json(R"({"code":0,"message":"ok","data":{"item":[]}})");
  });
  // Blank argument and nothing stored: no request.
  EXPECT_EQ(invoke("test_fuyao_connection", R"({"apiKey":"  \u3000"})"), ok(result(false, "请先输入扶摇 API Key", 0)));
  EXPECT_EQ(invoke("test_fuyao_connection", R"({"apiKey":null})"), ok(result(false, "请先输入扶摇 API Key", 0)));
  EXPECT_EQ(service_.request_count(), 0u);

  // Stored with spaces on purpose. The typed key wins over it, and either one is trimmed before it
  // goes into the header.
  store("fuyao_api_key", " stored-key ");
  EXPECT_EQ(invoke("test_fuyao_connection", R"({"apiKey":" typed-key "})"),
            ok(result(true, "连接成功，扶摇 API Key 验证通过", 40)));
  EXPECT_EQ(service_.requests()[0].header("X-api-key"), "typed-key");
  EXPECT_EQ(service_.requests()[0].query, "q=300750&limit=1");
  // Testing a typed key must not save it, nor tidy up the stored one.
  EXPECT_EQ(storage_->get_kv("fuyao_api_key").value(), " stored-key ");

  EXPECT_EQ(invoke("test_fuyao_connection"), ok(result(true, "连接成功，扶摇 API Key 验证通过", 40)));
  EXPECT_EQ(service_.requests()[1].header("X-api-key"), "stored-key");

  // The code inside the JSON body decides here. The new route leaves the clock alone, hence 0 in
  // place of 40.
  service_.route(kSearch, Reply::json(R"({"code":2001,"message":"invalid api key","data":null})"));
  EXPECT_EQ(invoke("test_fuyao_connection"),
            ok(result(false, "API Key 无效或缺失 (code=2001): invalid api key", 0)));

  // A wrong type is a command error, not a result with ok false.
  EXPECT_EQ(invoke("test_fuyao_connection", R"({"apiKey":5})"),
            error("invalid args `apiKey` for command `test_fuyao_connection`: invalid type: integer `5`, expected a string"));
}

TEST_F(ConnectionTest, FuyaoAndWebhookRejectOnlyOnAStorageErrorTheArgumentDidNotAvoid) {
  // With no argument both commands must read the settings and so fail as commands. The error text
  // names the dropped table.
  break_settings_table();
  const Answer fuyao = invoke("test_fuyao_connection");
  EXPECT_FALSE(fuyao.ok);
  EXPECT_NE(fuyao.payload.find("app_kv"), std::string::npos) << fuyao.payload;
  EXPECT_FALSE(invoke("test_alert_webhook").ok);

  // An argument that is not blank makes the settings read unnecessary, so these calls still give a
  // result, good or bad.
  service_.route(kSearch, Reply::json(R"({"code":0,"message":"ok","data":{"item":[]}})"));
  EXPECT_EQ(invoke("test_fuyao_connection", R"({"apiKey":"k"})"), ok(result(true, "连接成功，扶摇 API Key 验证通过", 0)));
  EXPECT_EQ(invoke("test_alert_webhook", R"({"webhookUrl":"ftp://x"})"),
            ok(result(false, "Webhook URL 必须以 http:// 或 https:// 开头", 0)));
}

TEST_F(ConnectionTest, WebhookTestMessage) {
  // Webhook messages go to this receiver and not to the fixture's fake service.
  webhook_testing::WebhookReceiver receiver;
  EXPECT_EQ(invoke("test_alert_webhook"), ok(result(false, "Webhook URL 为空", 0)));
  EXPECT_EQ(invoke("test_alert_webhook", R"({"webhookUrl":"ftp://127.0.0.1/hook"})"),
            ok(result(false, "Webhook URL 必须以 http:// 或 https:// 开头", 0)));
  EXPECT_TRUE(receiver.received().empty());

  receiver.set_reply(webhook_testing::answer(204));
  // The stored address has spaces around it, and a blank argument falls back to it. That the
  // message arrives at /stored shows it was trimmed.
  store("alert_webhook_url", "  " + receiver.url("/stored") + "  ");
  EXPECT_EQ(invoke("test_alert_webhook", R"({"webhookUrl":"   "})"), ok(result(true, "Webhook 测试消息发送成功", 0)));
  ASSERT_EQ(receiver.received().size(), 1u);
  EXPECT_EQ(receiver.received()[0].target, "/stored");
  // Compared as exact text, so key order counts too. The timestamp is predictable because it comes
  // from the fake clock.
  EXPECT_EQ(receiver.received()[0].body,
            R"({"message":"警报外部推送配置成功，盘中触发价格/涨跌幅警报时将自动推送到此通道。","source":"Solvane",)"
            R"("timestamp":)" + std::to_string(clock_->now_ms()) + R"(,"title":"Solvane Webhook 连通性测试"})");

  receiver.set_reply(webhook_testing::answer(500));
  // dump() adds the quotes and escapes, so the address can be placed straight into the argument
  // JSON.
  const std::string typed = nlohmann::json(receiver.url("/typed")).dump();
  EXPECT_EQ(invoke("test_alert_webhook", R"({"webhookUrl":)" + typed + "}"), ok(result(false, "Webhook 返回 HTTP 500", 0)));
  EXPECT_EQ(receiver.received().back().target, "/typed");
  // As with the key, a typed address is used once and the stored text stays unchanged, spaces
  // included.
  EXPECT_EQ(storage_->get_kv("alert_webhook_url").value(), "  " + receiver.url("/stored") + "  ");

  // A robot that turns the message down in a 200 reply is not a success.
  receiver.set_reply(webhook_testing::answer(200, R"({"errcode":310000,"errmsg":"keywords not in content"})"));
  // The request still reaches the local receiver. The address merely contains the robot's path and
  // host name, and the body checked below then has the markdown form instead of the plain one.
  const std::string robot = nlohmann::json(receiver.url("/robot/send?access_token=T&via=oapi.dingtalk.com")).dump();
  EXPECT_EQ(invoke("test_alert_webhook", R"({"webhookUrl":)" + robot + "}"),
            ok(result(false, "Webhook 返回错误 (code=310000): keywords not in content", 0)));
  EXPECT_EQ(receiver.received().back().body,
            R"({"markdown":{"text":"### Solvane Webhook 连通性测试\n\n警报外部推送配置成功，盘中触发价格/涨跌幅警报时将自动推送到此通道。",)"
            R"("title":"Solvane Webhook 连通性测试"},"msgtype":"markdown"})");
}

}  // namespace
}  // namespace commands::testing

/*
 * Exercises alert delivery over HTTP against a loopback receiver: how the URL selects a robot kind
 * and body, how the status and the robot's reply decide success, and what error text a failure
 * yields. send_alert_webhook returns that text to its caller, run_alert_webhook_push writes it to
 * standard error, and push_alert_webhook does the work in the background with its own copies of
 * the strings. A robot's host name in the path or query is enough to select its kind, which lets
 * the tests stand in for the robots on 127.0.0.1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_service.hpp"
#include "fakes/fake_time.hpp"
#include "monitor/webhook/webhook.hpp"
#include "monitor/webhook/webhook_receiver.hpp"

namespace {

using monitor::WebhookKind;
using webhook_testing::answer;
using webhook_testing::ReceiverReply;
using webhook_testing::WebhookReceiver;
using std::chrono::milliseconds;

// The quotes, the line break and the non-ASCII text have to survive JSON encoding. The fixtures
// are compared byte for byte, so a change here needs the same change there.
const std::string kTitle = "Solvane 警报 · 贵州茅台 (600519.SH)";
const std::string kMessage = "贵州茅台 现价 1688.00 上穿 \"1680.00\"\n请留意";
constexpr std::int64_t kNowMs = 1'715'324'400'123;

// A fixed clock gives the same time in each run, which a byte comparison needs wherever a body
// carries one. The test that stalls its reply passes a shorter timeout.
monitor::WebhookOptions test_options(milliseconds timeout = milliseconds(3000)) {
  monitor::WebhookOptions options;
  options.timeout = timeout;
  options.clock = std::make_shared<fakes::FakeClock>(kNowMs);
  return options;
}

TEST(WebhookKindOf, FirstRobotHostAnywhereInTheLowerCasedUrl) {
  // The two relay.local rows name two robot hosts at once. Feishu wins in both, whether it stands
  // before or after the WeCom host, so the choice follows a fixed host order and not the position
  // in the URL. A bare dingtalk.com without `oapi.` stays Generic.
  const std::pair<std::string, WebhookKind> cases[] = {
      {"https://oapi.dingtalk.com/robot/send?access_token=abc", WebhookKind::DingTalk},
      {"HTTPS://OAPI.DINGTALK.COM/ROBOT/SEND?ACCESS_TOKEN=ABC", WebhookKind::DingTalk},
      {"  https://open.feishu.cn/open-apis/bot/v2/hook/xyz  ", WebhookKind::Feishu},
      {"https://open.larksuite.com/open-apis/bot/v2/hook/xyz", WebhookKind::Feishu},
      {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k", WebhookKind::WeCom},
      {"http://10.0.0.5:8080/relay?to=oapi.dingtalk.com", WebhookKind::DingTalk},
      {"http://relay.local/open.feishu.cn/qyapi.weixin.qq.com", WebhookKind::Feishu},
      {"http://relay.local/qyapi.weixin.qq.com?via=open.larksuite.com", WebhookKind::Feishu},
      {"https://hooks.example.com/alerts", WebhookKind::Generic},
      {"https://dingtalk.com/robot", WebhookKind::Generic},
  };
  for (const auto& [url, kind] : cases) EXPECT_EQ(monitor::webhook_kind_of(url), kind) << url;
}

// Each kind's body, as the receiver got it, byte for byte; the robot is chosen by a host name
// in the query, and the request goes to the URL as written (letter case unchanged).
TEST(SendAlertWebhook, PostsEachKindsBodyToTheUrlAsWritten) {
  struct Case {
    std::string path;
    std::string fixture;
  };
  const Case cases[] = {
      {"/Robot/Send?access_token=TOKEN-A&via=OAPI.DINGTALK.COM", "webhook/dingtalk.json"},
      {"/open-apis/bot/v2/hook/TOKEN-B?via=open.feishu.cn", "webhook/feishu.json"},
      {"/hook/TOKEN-C?via=open.larksuite.com", "webhook/feishu.json"},
      {"/cgi-bin/webhook/send?key=TOKEN-D&via=qyapi.weixin.qq.com", "webhook/wecom.json"},
      {"/alerts/Generic", "webhook/generic.json"},
  };
  for (const Case& c : cases) {
    WebhookReceiver receiver;
    // The space and tab around the URL must be trimmed before it is used.
    const auto sent = monitor::send_alert_webhook(" " + receiver.url(c.path) + "\t", kTitle, kMessage,
                                                  test_options());
    ASSERT_TRUE(sent.ok()) << c.path << ": " << sent.error();
    const auto received = receiver.received();
    ASSERT_EQ(received.size(), 1u) << c.path;
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, c.path);
    EXPECT_EQ(received[0].body, fakes::fixture(c.fixture)) << c.path;
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(received[0].header("User-Agent").has_value());
  }
}

TEST(SendAlertWebhook, StatusDecidesForGenericEndpoints) {
  struct Case {
    ReceiverReply reply;
    std::optional<std::string> error;  // none: success
  };
  // The rows sit on the edges of the success range: 299 still passes and 300 is the first status
  // past it.
  const Case cases[] = {
      {answer(200, ""), std::nullopt},
      {answer(204, ""), std::nullopt},
      {answer(299, "busy"), std::nullopt},
      // A generic endpoint's reply is not read, whatever it says.
      {answer(200, R"({"errcode":1,"code":7})"), std::nullopt},
      {answer(500, "internal"), "Webhook 返回 HTTP 500"},
      {answer(404, ""), "Webhook 返回 HTTP 404"},
      {answer(300), "Webhook 返回 HTTP 300"},
  };
  for (const Case& c : cases) {
    WebhookReceiver receiver;
    receiver.set_reply(c.reply);
    const auto sent = monitor::send_alert_webhook(receiver.url(), kTitle, kMessage, test_options());
    if (c.error) {
      ASSERT_FALSE(sent.ok()) << c.reply.status;
      EXPECT_EQ(sent.error(), *c.error);
    } else {
      EXPECT_TRUE(sent.ok()) << c.reply.status << ": " << sent.error();
    }
    // Success or failure, there is one request: a 500 is not retried.
    EXPECT_EQ(receiver.received().size(), 1u);
  }
}

TEST(SendAlertWebhook, RedirectIsNotFollowed) {
  WebhookReceiver receiver;
  ReceiverReply moved = answer(302);
  // The target is this same receiver, so a followed redirect would be recorded as a second
  // request.
  moved.headers = {{"Location", receiver.url("/elsewhere")}};
  receiver.set_reply(moved);
  const auto sent = monitor::send_alert_webhook(receiver.url("/hook"), kTitle, kMessage, test_options());
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), "Webhook 返回 HTTP 302");
  const auto received = receiver.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].target, "/hook");
}

// A robot that accepts the request but reports an error code in its reply did not deliver.
TEST(SendAlertWebhook, RobotErrorCodeInA2xxReplyIsAFailure) {
  // Long enough to be cut: the reply text starts with `ab` once the line break characters go, and
  // with 198 of the 300 x's it reaches 200 characters, after which `…` is added.
  const std::string long_message(300, 'x');
  // DingTalk and WeCom report `errcode` with `errmsg`; Feishu and Lark report `code` with `msg`,
  // or `StatusCode` with `StatusMessage`. Code 0 is success, a missing text drops the part after
  // the code, and a code sent as a string is ignored.
  struct Case {
    std::string path;
    std::string reply;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"/robot/send?access_token=T&h=oapi.dingtalk.com", R"({"errcode":0,"errmsg":"ok"})", std::nullopt},
      {"/robot/send?access_token=T&h=oapi.dingtalk.com", R"({"errcode":310000,"errmsg":"keywords not in content"})",
       "Webhook 返回错误 (code=310000): keywords not in content"},
      {"/cgi-bin/webhook/send?key=T&h=qyapi.weixin.qq.com", R"({"errcode":93000,"errmsg":"invalid webhook url"})",
       "Webhook 返回错误 (code=93000): invalid webhook url"},
      {"/cgi-bin/webhook/send?key=T&h=qyapi.weixin.qq.com", R"({"errcode":40008})",
       "Webhook 返回错误 (code=40008)"},
      {"/hook/T?h=open.feishu.cn", R"({"code":19021,"msg":"sign match fail or timestamp is not within one hour from current time","data":{}})",
       "Webhook 返回错误 (code=19021): sign match fail or timestamp is not within one hour from current time"},
      {"/hook/T?h=open.feishu.cn", R"({"StatusCode":0,"StatusMessage":"success","code":0,"msg":"success"})", std::nullopt},
      {"/hook/T?h=open.larksuite.com", R"({"StatusCode":9499,"StatusMessage":"Bad Request"})",
       "Webhook 返回错误 (code=9499): Bad Request"},
      // Replies that cannot be judged leave the status to decide.
      {"/robot/send?access_token=T&h=oapi.dingtalk.com", "ok", std::nullopt},
      {"/robot/send?access_token=T&h=oapi.dingtalk.com", R"({"errcode":"1"})", std::nullopt},
      // Remote texts are cut and stripped of control characters.
      {"/robot/send?access_token=T&h=oapi.dingtalk.com", R"({"errcode":1,"errmsg":"a\r\nb)" + long_message + "\"}",
       "Webhook 返回错误 (code=1): ab" + std::string(198, 'x') + "…"},
  };
  for (const Case& c : cases) {
    WebhookReceiver receiver;
    receiver.set_reply(answer(200, c.reply));
    const auto sent = monitor::send_alert_webhook(receiver.url(c.path), kTitle, kMessage, test_options());
    if (c.error) {
      ASSERT_FALSE(sent.ok()) << c.reply;
      EXPECT_EQ(sent.error(), *c.error);
    } else {
      EXPECT_TRUE(sent.ok()) << c.reply << ": " << sent.error();
    }
  }
}

TEST(SendAlertWebhook, RobotReplyIsReadOnlyUpToTheBound) {
  WebhookReceiver receiver;
  // The padding sits before the closing brace, so the first 1024 bytes are not complete JSON. The
  // error code cannot be read from them and the 200 status decides.
  const std::string padding(64 * 1024, ' ');
  receiver.set_reply(answer(200, R"({"errcode":1,"errmsg":"too late")" + padding + "}"));
  auto options = test_options();
  options.max_reply_bytes = 1024;
  const auto sent = monitor::send_alert_webhook(receiver.url("/send?h=oapi.dingtalk.com"), kTitle, kMessage, options);
  EXPECT_TRUE(sent.ok()) << sent.error();
}

// Transport failures name the host and libcurl's cause, never the URL or its token.
TEST(SendAlertWebhook, TransportFailuresNameOnlyTheHost) {
  {
    WebhookReceiver receiver;
    ReceiverReply stalled = answer(200);
    // Far longer than the 150 ms timeout. The receiver's destructor cuts the delay short, so
    // leaving this block does not take 20 s.
    stalled.delay = milliseconds(20000);
    receiver.set_reply(stalled);
    const auto sent = monitor::send_alert_webhook(receiver.url("/robot/send?access_token=SECRET-TOKEN"), kTitle,
                                                  kMessage, test_options(milliseconds(150)));
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Webhook 请求失败: 127.0.0.1: Timeout was reached");
  }
  const std::string closed = fakes::closed_port_url() + "/hook/SECRET-TOKEN?key=SECRET-KEY";
  const auto refused = monitor::send_alert_webhook(closed, kTitle, kMessage, test_options());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Webhook 请求失败: 127.0.0.1: Couldn't connect to server");

  // The space makes the host invalid. Just the prefix of the error is compared, and the key must
  // not show up anywhere in the text.
  const auto malformed = monitor::send_alert_webhook("http://exa mple.com/hook?key=SECRET", kTitle, kMessage,
                                                     test_options());
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error().rfind("Webhook 请求失败: ", 0), 0u) << malformed.error();
  EXPECT_EQ(malformed.error().find("SECRET"), std::string::npos) << malformed.error();
}

TEST(SendAlertWebhook, UrlChecksSendNothing) {
  WebhookReceiver receiver;
  const std::string port_part = receiver.url().substr(std::string("http://").size());
  // The blank check trims the ideographic space U+3000 as well. The scheme must be lower case,
  // although robot hosts are matched without regard to case.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Webhook URL 为空"},
      {" \t\u3000", "Webhook URL 为空"},
      {"HTTPS://" + port_part, "Webhook URL 必须以 http:// 或 https:// 开头"},
      {"Http://" + port_part, "Webhook URL 必须以 http:// 或 https:// 开头"},
      {"ftp://" + port_part, "Webhook URL 必须以 http:// 或 https:// 开头"},
      {port_part, "Webhook URL 必须以 http:// 或 https:// 开头"},
  };
  for (const auto& [url, error] : cases) {
    const auto sent = monitor::send_alert_webhook(url, kTitle, kMessage, test_options());
    ASSERT_FALSE(sent.ok()) << url;
    EXPECT_EQ(sent.error(), error) << url;
  }
  EXPECT_TRUE(receiver.received().empty());
}

TEST(AlertWebhookPush, FailureBecomesOneStandardErrorLine) {
  WebhookReceiver receiver;
  receiver.set_reply(answer(500));
  ::testing::internal::CaptureStderr();
  // The push must be finished when this returns, since the capture is read right after it.
  monitor::run_alert_webhook_push(receiver.url(), kTitle, kMessage, test_options());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "alert webhook push failed: Webhook 返回 HTTP 500\n");

  receiver.set_reply(answer(200));
  ::testing::internal::CaptureStderr();
  monitor::run_alert_webhook_push(receiver.url(), kTitle, kMessage, test_options());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AlertWebhookPush, RunsOnItsOwnJobAndOwnsItsTexts) {
  WebhookReceiver receiver;
  {
    // These strings die at the end of the block, possibly before the request goes out, so the push
    // has to keep its own copies. The options are a temporary too.
    std::string url = receiver.url("/alerts/Generic");
    std::string title = kTitle;
    std::string message = kMessage;
    monitor::push_alert_webhook(url, title, message, test_options());
  }
  // Blocks until the background job's request is recorded; reading received() at once could find
  // it empty.
  receiver.wait_for(1);
  EXPECT_EQ(receiver.received()[0].body, fakes::fixture("webhook/generic.json"));
}

}  // namespace

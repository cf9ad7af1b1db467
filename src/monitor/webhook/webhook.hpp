#pragma once
// Alert messages to a chat robot (DingTalk, Feishu or Lark, WeCom) or to any HTTP endpoint: the
// kind is recognised from the URL, the body is that kind's JSON, and each message is one POST with
// a client of its own (no retry, no redirect followed).
//
// Threads: every function may run on any thread at once; send_alert_webhook blocks the caller for
// up to the time-out, so it belongs on the async pool. Nothing is shared between deliveries.
//
// Texts: failures are the Chinese texts below. A transport failure names only the URL's host and
// libcurl's description of the fault, never the URL itself (robot URLs carry their access token
// in the path or query). A robot that answers 2xx but reports an error code in its JSON reply
// (wrong token, keyword or signature rule) is a failed delivery; only the first
// `max_reply_bytes` of a robot's reply are read, and a generic endpoint's reply is not read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace monitor {

enum class WebhookKind { DingTalk, Feishu, WeCom, Generic };

struct WebhookOptions {
  // Whole request: connecting, sending and the reply.
  std::chrono::milliseconds timeout{8000};
  // Stamps the "timestamp" of the generic body.
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
  // The part of a robot's reply read for its error code.
  std::size_t max_reply_bytes = 16 * 1024;
};

// The title and message of the connectivity test, and its success text.
inline constexpr std::string_view kWebhookTestTitle = "Solvane Webhook 连通性测试";
inline constexpr std::string_view kWebhookTestMessage =
    "警报外部推送配置成功，盘中触发价格/涨跌幅警报时将自动推送到此通道。";
inline constexpr std::string_view kWebhookTestSuccess = "Webhook 测试消息发送成功";

// The kind of `url`: the first robot host name found anywhere in the trimmed, lower-cased URL
// (DingTalk, Feishu, Lark as Feishu, WeCom, in this order), else Generic.
WebhookKind webhook_kind_of(std::string_view url);

// The compact JSON body of `kind` (keys in ascending byte order at every level). `now_ms` is
// the generic body's "timestamp"; the robot bodies do not use it.
std::string webhook_body(WebhookKind kind, std::string_view title, std::string_view message,
                         std::int64_t now_ms);

// Posts one message. Success on a 2xx reply (a robot's reply must not carry a non-zero error
// code). Failures:
//   "Webhook URL 为空"                               the trimmed URL is empty
//   "Webhook URL 必须以 http:// 或 https:// 开头"      neither prefix (case-sensitive)
//   "Webhook 客户端初始化失败: {}"                      no transfer could be set up
//   "Webhook 请求失败: {host}: {cause}"                no reply (connection, TLS, time-out, a
//                                                     URL libcurl cannot parse: then no host)
//   "Webhook 返回 HTTP {status}"                       any final status outside 200..299
//   "Webhook 返回错误 (code={}): {}"                   a robot's error code and its message,
//                                                     cut and stripped of control characters
util::Status send_alert_webhook(std::string_view url, std::string_view title, std::string_view message,
                                const WebhookOptions& options = {});

// The body of one alert push: sends the message and, on a failure, writes the one line
// "alert webhook push failed: {}" with the error text to standard error. Blocks.
void run_alert_webhook_push(const std::string& url, const std::string& title, const std::string& message,
                            const WebhookOptions& options = {});

// Starts run_alert_webhook_push as its own job on the async pool and returns at once; the job
// owns its texts. Nobody waits for it; a pool that is shutting down drops the message.
void push_alert_webhook(std::string url, std::string title, std::string message, WebhookOptions options = {});

}  // namespace monitor

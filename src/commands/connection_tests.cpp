/*
 * Runs one live probe per command and folds its outcome into a ConnectionTestResult sent back as
 * JSON. A probe first checks that its client exists, then starts a Stopwatch, makes the request,
 * reads the latency, notes provider health where that falls to this code, and builds the message.
 * The keyed probes first settle their key or URL through argument_or_setting, whose errors are the
 * ones that reject the call. The clients, clock, health map and storage belong to the shared
 * application state; nothing is kept here between calls.
 */
#include "commands/connection_tests.hpp"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/settings_view.hpp"
#include "commands/state_access.hpp"
#include "models/connection_test.hpp"
#include "monitor/webhook/webhook.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "util/text.hpp"

namespace commands {
namespace {

using models::ConnectionTestResult;

constexpr char kMissingClient[] = "数据源客户端未初始化";

// A probe's stopwatch on the state's monotonic clock.
class Stopwatch {
 public:
  // The clock is held by reference, so it must outlive the stopwatch; the probes keep theirs as
  // locals beside a state that holds the clock.
  explicit Stopwatch(const runtime::Clock& clock) : clock_(clock), started_(clock.now_mono()) {}
  std::uint64_t elapsed_ms() const { return providers::health::elapsed_ms(clock_.now_mono() - started_); }

 private:
  const runtime::Clock& clock_;
  std::chrono::steady_clock::time_point started_;
};

// Two decimals, so 251.5 becomes "251.50". snprintf returns the length it needed, so a result of
// 64 or more means the text was cut; such a huge number goes through std::to_string instead.
std::string price_text(double price) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", price);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
  return std::to_string(price);
}

ConnectionTestResult result(bool ok, std::string message, std::uint64_t latency_ms) {
  return ConnectionTestResult{ok, std::move(message), latency_ms};
}

// The argument `key` when it is a text that is not blank (trimmed); else the stored setting,
// trimmed (empty when absent); else the storage error text. A non-text argument fails as the
// dispatch's argument error.
util::Result<std::string> argument_or_setting(Call& call, std::string_view key, std::string_view setting) {
  // Two layers: the result fails for an argument of the wrong type, while the optional inside it
  // is empty when there is no text. Storage is read only after both leave the choice open.
  auto given = call.args.optional_text(key);
  if (!given) return util::make_error(given.error());
  if (*given && !util::is_blank(**given)) return util::trimmed(**given);
  auto stored = storage_of(call).get_kv(std::string(setting));
  if (!stored) return util::make_error(stored.error());
  return util::trimmed(stored->value_or(""));
}

// Records into provider health when the state has one.
void record(Call& call, std::string_view provider, const util::Result<std::uint64_t>& outcome) {
  // The outcome carries the latency on success and the error text on failure, so callers wrap the
  // error with make_error and pass a plain number otherwise.
  providers::health::ProviderHealth* health = health_of(call);
  if (health == nullptr) return;
  if (outcome) {
    health->record_success(provider, *outcome);
  } else {
    health->record_failure(provider, outcome.error());
  }
}

}  // namespace

Reply test_tencent_connection(Call& call) {
  const auto& client = call.state->tencent;
  if (!client) return json_reply(result(false, kMissingClient, 0));
  const Stopwatch watch(*call.state->clock);
  const auto quotes = client->fetch_snapshots({"300750.SZ"});
  // Read straight after the request, so that health recording and message building do not count as
  // latency.
  const std::uint64_t latency = watch.elapsed_ms();
  if (!quotes) {
    record(call, "tencent", util::make_error(quotes.error()));
    return json_reply(result(false, quotes.error(), latency));
  }
  record(call, "tencent", latency);
  std::string message = "腾讯免费实时行情连接正常";
  // An answer without quotes still proves the connection, so it stays ok true and just lacks the
  // price; front() must not be called on an empty list.
  if (!quotes->empty()) message += "（300750.SZ 现价 " + price_text(quotes->front().last_price) + "）";
  return json_reply(result(true, std::move(message), latency));
}

Reply test_crypto_connection(Call& call) {
  const auto& client = call.state->crypto;
  if (!client) return json_reply(result(false, kMissingClient, 0));
  const std::vector<std::string> codes{"BTCUSDT.CRYPTO"};
  const Stopwatch watch(*call.state->clock);
  const auto binance = client->fetch_binance_snapshots(codes);
  // Success returns here, so the code below this block runs only after Binance has failed and
  // binance.error() is valid there.
  if (binance) {
    const std::uint64_t latency = watch.elapsed_ms();
    record(call, "binance", latency);
    std::string message = "Binance Vision 加密行情连接正常";
    if (!binance->empty()) message += "（BTCUSDT 现价 " + price_text(binance->front().last_price) + "）";
    return json_reply(result(true, std::move(message), latency));
  }
  record(call, "binance", util::make_error(binance.error()));
  const auto okx = client->fetch_okx_snapshot(codes.front());
  // The stopwatch is not restarted for the fallback: a Binance failure after 3000 ms followed by
  // an OKX answer in 200 ms gives 3200.
  const std::uint64_t latency = watch.elapsed_ms();
  if (!okx) {
    return json_reply(result(false, "Binance 失败: " + binance.error() + "；OKX 失败: " + okx.error(), latency));
  }
  record(call, "okx", latency);
  return json_reply(result(true, "Binance 暂不可用，已自动切换 OKX 备源（BTCUSDT 现价 " + price_text(okx->last_price) + "）",
                           latency));
}

Reply test_sina_global_connection(Call& call) {
  const auto& client = call.state->sina_global;
  if (!client) return json_reply(result(false, kMissingClient, 0));
  // The client records its own health; a state without health gets a scratch record.
  providers::health::ProviderHealth scratch(call.state->clock);
  providers::health::ProviderHealth* health = health_of(call);
  const std::vector<std::string> codes{"XAUUSD.METAL", "USDCNY.FX"};
  const Stopwatch watch(*call.state->clock);
  // No record() call follows, because the client has already noted the outcome in the health
  // object passed here.
  const auto quotes = client->fetch_snapshots(codes, health != nullptr ? *health : scratch);
  const std::uint64_t latency = watch.elapsed_ms();
  if (!quotes) return json_reply(result(false, quotes.error(), latency));
  std::string list;
  for (const models::Snapshot& quote : *quotes) {
    // The separator goes in front of an item once the list has one, giving "XAUUSD.METAL 2650.10 ·
    // USDCNY.FX 7.12" with none at either end.
    if (!list.empty()) list += " \u00B7 ";
    list += quote.ticker + " " + price_text(quote.last_price);
  }
  return json_reply(result(true, "新浪外汇/黄金行情连接正常（" + list + "）", latency));
}

Reply test_tickflow_connection(Call& call) {
  const auto& client = call.state->tickflow;
  if (!client) return json_reply(result(false, kMissingClient, 0));
  // The client returns a finished ConnectionTestResult, latency included, so it is passed on
  // without a stopwatch here.
  return json_reply(client->test_connection());
}

Reply test_fuyao_connection(Call& call) {
  auto key = argument_or_setting(call, "apiKey", kApiKeySetting);
  if (!key) return error_of(key);
  // The key is checked before the client, so a user without a key is asked for one even when the
  // client is missing as well.
  if (key->empty()) return json_reply(result(false, "请先输入扶摇 API Key", 0));
  const auto& client = call.state->fuyao;
  if (!client) return json_reply(result(false, kMissingClient, 0));
  const Stopwatch watch(*call.state->clock);
  const util::Status probed = client->test_connection(*key);
  const std::uint64_t latency = watch.elapsed_ms();
  if (!probed) return json_reply(result(false, probed.error(), latency));
  return json_reply(result(true, "连接成功，扶摇 API Key 验证通过", latency));
}

Reply test_alert_webhook(Call& call) {
  // Unlike the Fuyao test, an empty URL is not answered here but handed on to send_alert_webhook.
  auto url = argument_or_setting(call, "webhookUrl", kWebhookSetting);
  if (!url) return error_of(url);
  monitor::WebhookOptions options;
  options.clock = call.state->clock;
  const Stopwatch watch(*call.state->clock);
  const util::Status sent =
      monitor::send_alert_webhook(*url, monitor::kWebhookTestTitle, monitor::kWebhookTestMessage, options);
  const std::uint64_t latency = watch.elapsed_ms();
  if (!sent) return json_reply(result(false, sent.error(), latency));
  return json_reply(result(true, std::string(monitor::kWebhookTestSuccess), latency));
}

}  // namespace commands

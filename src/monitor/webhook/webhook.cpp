/*
 * Turns an alert's title and message into one JSON POST and judges from the reply whether it was
 * delivered. The URL text selects a kind, which in turn picks the body layout, how much of the
 * reply is kept and which reply fields may hold an error code. Each delivery builds its own URL
 * object, header list and transfer handle. While curl_easy_perform runs, libcurl calls the two
 * callbacks, which record what they see in a Transfer on the sender's stack. The push functions
 * wrap this blocking send: one logs a failure, the other queues that work on the async pool.
 */
#include "monitor/webhook/webhook.hpp"

#include <curl/curl.h>

#include <array>
#include <iostream>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "models/json_writer.hpp"
#include "net/remote_text.hpp"
#include "runtime/thread_pool.hpp"
#include "util/text.hpp"

namespace monitor {
namespace {

// One host name per robot service, matched as a substring of the lower-cased URL.
struct RobotHost {
  std::string_view host;
  WebhookKind kind;
};
// Searched from first to last, so a URL that contains two of these names takes the kind of the
// earlier row. Entries must be lower case, because only the URL is lowered before the search.
constexpr std::array<RobotHost, 4> kRobotHosts{{
    {"oapi.dingtalk.com", WebhookKind::DingTalk},
    {"open.feishu.cn", WebhookKind::Feishu},
    {"open.larksuite.com", WebhookKind::Feishu},
    {"qyapi.weixin.qq.com", WebhookKind::WeCom},
}};

// Concurrent first sends wait here until one thread has finished libcurl's global set-up, which
// has to precede the first transfer handle.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  // Borrowed from the unique_ptr in send_alert_webhook; on_header asks it for the status code.
  CURL* handle = nullptr;
  std::size_t max_reply = 0;
  std::string reply;
  bool reply_cut = false;      // we stopped reading at the bound
  bool head_complete = false;  // a final (non-1xx) head arrived
};

// Receives one header line per call, not zero-terminated, hence the view built from the length.
// For a 100 reply followed by a 200, the first blank line leaves head_complete false and the
// second sets it. Returning anything but the full length would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->head_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) transfer->head_complete = true;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // A chunk that would cross the bound is dropped whole: with a bound of 16384 and 16000 bytes
  // held, a chunk of 1000 leaves the reply at 16000. A reply of exactly the bound still fits.
  if (transfer->reply.size() + length > transfer->max_reply) {
    transfer->reply_cut = true;
    return 0;  // ends the transfer: the rest of the reply is never read
  }
  transfer->reply.append(data, length);
  return length;
}

// The three deleters pair each libcurl object with its own release call, so every early return in
// send_alert_webhook frees what was built up to that point.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_url_get allocates the host text, which has to go back through curl_free, so it is copied
// first. Without a host, request_failed leaves that part of its message out.
std::optional<std::string> host_of(CURLU* url) {
  char* host = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
  std::string out(host);
  curl_free(host);
  return out;
}

util::Error request_failed(const std::optional<std::string>& host, std::string_view cause) {
  std::string text = "Webhook 请求失败: ";
  if (host) text.append(net::clip_remote_text(*host, 120)).append(": ");
  text.append(cause);
  return util::make_error(std::move(text));
}

// The error code a robot put into a 2xx reply, with its message; none when the reply reports
// success or cannot be judged (not JSON, no code field).
std::optional<std::string> robot_error(WebhookKind kind, std::string_view reply) {
  // With exceptions off, a failed parse yields a discarded value that is not an object, so broken
  // JSON and a plain array leave through the same return.
  const auto value = nlohmann::json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  // A code counts only as a JSON integer; "0" in quotes or 0.0 is treated as absent.
  const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  };
  const auto text = [&](const char* key) -> std::string {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? net::clip_remote_text(it->get<std::string>()) : "";
  };
  std::optional<std::int64_t> code;
  std::string message;
  if (kind == WebhookKind::Feishu) {
    code = integer("code");
    message = text("msg");
    // The second pair of names is tried only when "code" is missing or not an integer, and code
    // and message then both come from that pair. A reply with "code" 0 and "StatusCode" 5 is thus
    // a success.
    if (!code) {
      code = integer("StatusCode");
      message = text("StatusMessage");
    }
  } else {
    code = integer("errcode");
    message = text("errmsg");
  }
  if (!code || *code == 0) return std::nullopt;
  std::string out = "Webhook 返回错误 (code=" + std::to_string(*code) + ")";
  if (!message.empty()) out.append(": ").append(message);
  return out;
}

}  // namespace

// The match is not limited to the host part: a relay URL that carries a robot's host name in its
// path or query takes that robot's kind.
WebhookKind webhook_kind_of(std::string_view url) {
  const std::string lowered = util::ascii_lower(util::trim(url));
  for (const RobotHost& robot : kRobotHosts) {
    if (lowered.find(robot.host) != std::string::npos) return robot.kind;
  }
  return WebhookKind::Generic;
}

std::string webhook_body(WebhookKind kind, std::string_view title, std::string_view message,
                         std::int64_t now_ms) {
  // The title counts twice because the DingTalk body carries it in both "text" and "title".
  models::JsonWriter w(64 + title.size() * 2 + message.size());
  w.begin_object();
  switch (kind) {
    case WebhookKind::DingTalk:
      w.key("markdown");
      w.begin_object();
      // The blank line ends the markdown heading, so the message starts as a paragraph of its own.
      w.member("text", "### " + std::string(title) + "\n\n" + std::string(message));
      w.member("title", title);
      w.end_object();
      w.member("msgtype", "markdown");
      break;
    case WebhookKind::Feishu:
      w.key("content");
      w.begin_object();
      w.member("text", std::string(title) + "\n" + std::string(message));
      w.end_object();
      w.member("msg_type", "text");
      break;
    case WebhookKind::WeCom:
      w.key("markdown");
      w.begin_object();
      w.member("content", "**" + std::string(title) + "**\n" + std::string(message));
      w.end_object();
      w.member("msgtype", "markdown");
      break;
    case WebhookKind::Generic:
      w.member("message", message);
      w.member("source", "Solvane");
      w.member("timestamp", now_ms);
      w.member("title", title);
      break;
  }
  w.end_object();
  return std::move(w).take();
}

// Checks go from cheap to costly: the prefix, libcurl's URL parser, the set-up, then the network.
// Afterwards three questions decide in order: did a final head arrive, is its status 2xx, and does
// a robot's reply carry a non-zero code.
util::Status send_alert_webhook(std::string_view url, std::string_view title, std::string_view message,
                                const WebhookOptions& options) {
  const std::string target(util::trim(url));
  if (target.empty()) return util::make_error("Webhook URL 为空");
  if (target.rfind("http://", 0) != 0 && target.rfind("https://", 0) != 0) {
    return util::make_error("Webhook URL 必须以 http:// 或 https:// 开头");
  }
  const WebhookKind kind = webhook_kind_of(target);
  const std::string body = webhook_body(kind, title, message, options.clock->now_ms());

  init_curl_once();
  // Declared before the transfer handle, so they outlive it.
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return util::make_error("Webhook 客户端初始化失败: could not create a URL handle");
  // Parsing first gives the host for error texts and refuses blanks and control characters in
  // the URL before anything is sent.
  if (const CURLUcode bad = curl_url_set(parsed.get(), CURLUPART_URL, target.c_str(), 0); bad != CURLUE_OK) {
    return request_failed(std::nullopt, curl_url_strerror(bad));
  }
  const std::optional<std::string> host = host_of(parsed.get());

  // A failed append returns null and leaves the old list intact. Losing the content type stops the
  // send; losing the second header does not, so the list built so far is kept.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (headers != nullptr) {
    // No "Expect: 100-continue" round trip before the body.
    if (curl_slist* more = curl_slist_append(headers, "Expect:"); more != nullptr) headers = more;
  }
  std::unique_ptr<curl_slist, ListDeleter> header_list(headers);
  if (!header_list) return util::make_error("Webhook 客户端初始化失败: could not build the request headers");

  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return util::make_error("Webhook 客户端初始化失败: could not create a transfer handle");
  CURL* h = handle.get();
  Transfer transfer;
  transfer.handle = h;
  // The zero bound makes the first body byte of a generic reply end the transfer with a write
  // error, by which time the head has already settled the outcome.
  transfer.max_reply = kind == WebhookKind::Generic ? 0 : options.max_reply_bytes;
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Keeps libcurl from using signals for its time-outs, which would not suit a process with many
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Handing over the parsed URL means that the host named in errors and the host contacted come
  // from the same parse.
  curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 301 or 302 is therefore a final status and fails the 2xx test below.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so `body` must stay unchanged until the transfer
  // ends. The explicit size spares it from looking for a terminating zero.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  // A reply head is all that decides the outcome; a body that broke off or that we stopped
  // reading does not undo a delivery.
  if (code != CURLE_OK && !transfer.head_complete) return request_failed(host, curl_easy_strerror(code));

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return util::make_error("Webhook 返回 HTTP " + std::to_string(status));
  // Only a reply that arrived whole is searched for an error code; a cut or broken one counts as
  // delivered on its 2xx status.
  if (kind != WebhookKind::Generic && code == CURLE_OK && !transfer.reply_cut) {
    if (auto failed = robot_error(kind, transfer.reply)) return util::make_error(std::move(*failed));
  }
  return util::ok_status();
}

// The status ends here, because a pool job has no caller to return it to.
void run_alert_webhook_push(const std::string& url, const std::string& title, const std::string& message,
                            const WebhookOptions& options) {
  const util::Status sent = send_alert_webhook(url, title, message, options);
  if (!sent) std::cerr << "alert webhook push failed: " << sent.error() << std::endl;
}

// Arguments come by value and move into the job, since the caller's strings may be gone before a
// pool thread runs it.
void push_alert_webhook(std::string url, std::string title, std::string message, WebhookOptions options) {
  runtime::async_pool().post([url = std::move(url), title = std::move(title), message = std::move(message),
                              options = std::move(options)] { run_alert_webhook_push(url, title, message, options); });
}

}  // namespace monitor

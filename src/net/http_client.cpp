/*
 * Runs a GET as one blocking libcurl transfer and reports how far it got: an error when no final
 * head arrived, otherwise a response whose body may be marked incomplete. The get method checks
 * the URL and headers, configures a new easy handle and lets the callbacks fill a Transfer on its
 * stack until curl_easy_perform returns. Handles of one client attach to the share object in
 * Shared, which carries connections, DNS answers and TLS sessions from one request to the next.
 * Copies of a client hold the same Shared, which is destroyed with the last of them.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace net {
namespace {

// Called by the Shared constructor, so the global set-up is complete before a client creates its
// share object or any transfer handle.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Bytes from 0x80 up pass, so raw UTF-8 in a URL is not refused here. The loop variable has to be
// unsigned: as a negative char such a byte would compare below 0x20.
bool has_control_or_space(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Differs from the URL check in letting the space through, which header values may contain. A tab
// is still refused.
bool has_control(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Accepts the characters HTTP allows in a header name. A colon or space would end the name early,
// so both fall outside the set. Explicit ranges keep the locale out of the decision.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '-' || c == '_' || c == '.' || c == '!' || c == '#' || c == '$' ||
                    c == '%' || c == '&' || c == '\'' || c == '*' || c == '+' || c == '^' ||
                    c == '`' || c == '|' || c == '~';
    if (!ok) return false;
  }
  return true;
}

// Everything one transfer fills in from libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::size_t max_body = 0;
  std::string body;
  bool head_complete = false;
  bool body_too_large = false;
  // Taken just before the transfer starts; the steady clock keeps changes of the system time out
  // of head_latency.
  std::chrono::steady_clock::time_point started;
  std::chrono::milliseconds head_latency{0};
};

// A head counts as complete at its blank line if the status is 200 or above, or if libcurl has
// none to report (0). With a 103 followed by a 200, the latency is measured at the second blank
// line.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->head_complete = false;  // a new head (after an interim 1xx) starts
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 || status == 0) {
      transfer->head_complete = true;
      transfer->head_latency = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - transfer->started);
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Reserves once, before the first bytes are stored. The cap at max_body stops a huge declared
  // length from claiming memory, and an unknown length (-1) reserves nothing.
  if (transfer->body.empty()) {
    curl_off_t declared = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    if (declared > 0) {
      transfer->body.reserve(std::min<std::size_t>(static_cast<std::size_t>(declared),
                                                   transfer->max_body));
    }
  }
  // Drops the chunk that would cross the limit: with a limit of 100 and 80 bytes held, a chunk of
  // 30 leaves 80 in the body.
  if (transfer->body.size() + length > transfer->max_body) {
    transfer->body_too_large = true;
    return 0;  // aborts the transfer
  }
  transfer->body.append(data, length);
  return length;
}

struct HandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// The connection pool shared by every request of one client (and its copies).
struct HttpClient::Shared {
  HttpOptions options;
  // Null when libcurl could not create it; requests then still run, but share nothing.
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, indexed by curl_lock_data, so a DNS access need not wait
  // for a TLS session access.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  explicit Shared(HttpOptions opts) : options(std::move(opts)) {
    init_curl_once();
    share = curl_share_init();
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    // The static callbacks get their locks through this pointer, so the object must keep its
    // address; the deleted copy operations guard that.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // The share may be cleaned up only when no transfer handle uses it. Each handle is a local of
  // get and is gone when that call returns, so a client must outlive its running calls.
  ~Shared() {
    if (share != nullptr) curl_share_cleanup(share);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // The access mode is ignored, so readers exclude each other as well.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data) % CURL_LOCK_DATA_LAST].unlock();
  }
};

HttpClient::HttpClient(HttpOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {}

const HttpOptions& HttpClient::options() const { return shared_->options; }

util::Result<HttpResponse> HttpClient::get(std::string_view url, const QueryPairs& query,
                                           const Headers& headers) const {
  const HttpOptions& options = shared_->options;
  const std::string full_url = with_query(url, query);
  // Tested after the query is joined on, so both parts are covered.
  if (has_control_or_space(full_url)) {
    return util::make_error("the request URL contains control characters or spaces");
  }
  std::unique_ptr<curl_slist, ListDeleter> header_list;
  for (const auto& [name, value] : headers) {
    // The name is tested first because the next error text quotes it; the value itself is not
    // quoted.
    if (!is_token(name)) return util::make_error("a request header name is not a valid token");
    if (has_control(value)) {
      return util::make_error("the value of request header " + name +
                              " contains control characters");
    }
    const std::string line = name + ": " + value;
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) return util::make_error("could not build the request headers");
    // The new pointer heads the same list that header_list already owns, so a plain reset would
    // free the nodes it is about to keep. On a failed append the old list is still owned and gets
    // freed on return.
    header_list.release();
    header_list.reset(extended);
  }

  std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
  if (!handle) return util::make_error("could not create a transfer handle");
  CURL* h = handle.get();
  Transfer transfer;
  transfer.handle = h;
  transfer.max_body = options.max_body_bytes;
  // Zero-filled, so a buffer libcurl never wrote to reads as empty and curl_easy_strerror supplies
  // the text.
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, full_url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
  if (options.connect_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
  }
  if (!options.user_agent.empty()) {
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  }
  if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  if (shared_->share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  transfer.started = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(h);

  std::string cause;
  // The buffer's detailed text is preferred to the generic one. An oversized body gets its own
  // wording, since libcurl sees only a failed write.
  if (code != CURLE_OK) {
    cause = error_buffer[0] != '\0' ? std::string(error_buffer.data()) : curl_easy_strerror(code);
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r')) cause.pop_back();
    if (transfer.body_too_large) {
      cause = "response body exceeds the limit of " + std::to_string(options.max_body_bytes) +
              " bytes";
    }
    // Failures divide here. Without a final head the call fails; with one, a time-out during the
    // body of a 200 gives status 200, the part received and the cause in body_error.
    if (!transfer.head_complete) return util::make_error(std::move(cause));
  }

  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  response.head_latency = transfer.head_latency;
  if (code != CURLE_OK) response.body_error = std::move(cause);
  return response;
}

}  // namespace net

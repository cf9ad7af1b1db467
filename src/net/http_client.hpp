#pragma once
// A blocking HTTP GET client over libcurl, one per quote service, with its own user agent,
// time-outs and body limit.
//
// Threads: one HttpClient may be used from any number of threads at once (each request runs on
// its own transfer handle; connections, DNS answers and TLS sessions are shared under locks).
// Copies share the same connection pool. Calls block the calling thread, so they belong on pool
// threads, never on the main thread.
//
// Safety: TLS peers and host names are always verified against the system's certificate store;
// libcurl's verbose output is never enabled (it would print request headers, keys included);
// only http and https are spoken and redirects are not followed; header names and values and the
// URL are checked for control characters before anything is sent, so a value carrying CR/LF can
// never add a header or split a request, and such a value is never echoed in the error text.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/url.hpp"
#include "util/result.hpp"

namespace net {

struct HttpOptions {
  std::string user_agent;
  // Whole request: connecting, sending, the head and the body.
  std::chrono::milliseconds request_timeout{30000};
  // Connecting only; zero leaves libcurl's own connect limit.
  std::chrono::milliseconds connect_timeout{0};
  // Bodies longer than this (after content decoding) are cut and reported as unreadable.
  std::size_t max_body_bytes = 32u * 1024u * 1024u;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;
  std::string body;
  // Set when the head arrived but the body could not be read whole (the transfer broke off, the
  // time-out ran out while reading, or the body exceeded the limit); `body` then holds only the
  // part that arrived. The text is the client's description of the fault.
  std::optional<std::string> body_error;
  // Time from the start of the request until its head arrived.
  std::chrono::milliseconds head_latency{0};

  bool is_success() const { return status >= 200 && status <= 299; }
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);

  // One GET of `url` with `query` appended (form-encoded by `with_query`) and the extra
  // `headers`. Failure (an error text, in English, from libcurl or from the checks above) means
  // no response head arrived: connection, TLS, time-out, or a URL or header that cannot be
  // formed. Every status, 4xx and 5xx included, is a success here; callers judge it.
  util::Result<HttpResponse> get(std::string_view url, const QueryPairs& query = {},
                                 const Headers& headers = {}) const;

  const HttpOptions& options() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace net

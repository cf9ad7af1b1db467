#pragma once
// A fake quote service on 127.0.0.1 for tests: an HTTP server on an ephemeral port that answers
// GET requests from routes (fixed replies, scripted sequences or handlers), can delay a reply,
// send half a body or close the connection, and records every request with its raw query and
// headers.
//
//   fakes::FakeService service;
//   service.route("/v1/klines", fakes::Reply::json(fakes::fixture("tickflow/klines_ok.json")));
//   Client client({.base_url = service.base_url() + "/v1"});
//   ... service.requests()[0].query == "symbol=600519.SH&period=1d"
//
// Threads: routes may be set and requests read from the test thread while the server runs; the
// server answers on its own threads. The destructor stops the server and cuts pending delays.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace fakes {

// One request as it arrived.
struct RecordedRequest {
  std::string method;
  std::string path;    // percent-decoded path
  std::string target;  // raw request target: path and query as sent on the wire
  std::string query;   // raw query (after "?", still encoded); empty when there was none
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name

  // First header of that name (case-insensitive), or none.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
  // Decoded values of the query in wire order (form decoding: "+" is a space).
  std::vector<std::pair<std::string, std::string>> query_pairs() const;
};

// How one request is answered.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Wait this long before answering (cut short when the service stops).
  std::chrono::milliseconds delay{0};
  // Announce the whole length but send only the first half of the body, then close.
  bool half_body = false;
  // After the head and half the body, wait this long before closing (a body that stalls).
  std::chrono::milliseconds stall_after_half{0};

  static Reply json(std::string body, int status = 200);
  static Reply text(std::string body, int status = 200);
  static Reply status_only(int status, std::string body = {});
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string base_url() const;
  int port() const { return port_; }

  // Answers every request to exactly `path` with `reply`.
  void route(std::string path, Reply reply);
  // Answers the requests to `path` with `replies` in turn; the last one repeats.
  void script(std::string path, std::vector<Reply> replies);
  // Answers the requests to `path` from `handler`.
  void route(std::string path, Handler handler);
  // Answers every request whose path starts with `prefix` (when no exact route matched; the
  // longest prefix wins).
  void route_prefix(std::string prefix, Handler handler);
  void route_prefix(std::string prefix, Reply reply);

  // Unrouted paths answer 404 with an empty body.

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  std::size_t request_count() const;
  void clear_requests();

 private:
  Reply answer(const RecordedRequest& request);
  bool wait_or_stop(std::chrono::milliseconds duration);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::string, Handler, std::less<>> exact_;
  std::map<std::string, Handler, std::less<>> prefixes_;
  std::vector<RecordedRequest> requests_;
};

// Contents of tests/fixtures/<relative_path>; aborts the test program when it cannot be read.
std::string fixture(std::string_view relative_path);

// A loopback URL where nothing listens (connections are refused at once).
std::string closed_port_url();

}  // namespace fakes

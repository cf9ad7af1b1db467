/*
 * Runs a real HTTP server on a loopback port, so client code can be tested over actual sockets.
 * Each GET is copied into a record, stored, and then matched to a handler whose reply is sent
 * whole, late or cut off halfway. Fixed replies and scripts are wrapped as handlers, so one lookup
 * serves them all. A single mutex guards the routes, the records and the stop flag, and it is not
 * held while a handler runs. The helpers at the end load fixture bodies and supply a URL that
 * refuses connections.
 */
#include "fakes/fake_service.hpp"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only, independent of the locale, which is enough for HTTP header names.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns -1 for anything but a hex digit, which lets form_decode test a digit before using it.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns "a%2Bb+c" into "a+b c". A percent sign without two hex digits after it, as in "%4" or
// "%zz", is kept as it stands.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Splits before decoding, so an encoded "&" or "=" stays inside its value. Only the first "="
// separates: "a=b=c" gives "a" and "b=c". A part without "=" gets an empty value, "a&&b" yields an
// empty pair in the middle, and a trailing "&" adds nothing.
std::vector<std::pair<std::string, std::string>> RecordedRequest::query_pairs() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(form_decode(part), std::string());
    } else {
      pairs.emplace_back(form_decode(part.substr(0, eq)), form_decode(part.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return pairs;
}

Reply Reply::json(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply Reply::text(std::string body, int status) {
  Reply reply = json(std::move(body), status);
  reply.content_type = "text/plain; charset=utf-8";
  return reply;
}

Reply Reply::status_only(int status, std::string body) {
  return text(std::move(body), status);
}

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
  // Drops idle kept-alive connections after one second, so they don't occupy a server thread for
  // long.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded;
    recorded.method = req.method;
    recorded.path = req.path;
    recorded.target = req.target;
    const std::size_t mark = req.target.find('?');
    if (mark != std::string::npos) recorded.query = req.target.substr(mark + 1);
    for (const auto& [key, value] : req.headers) recorded.headers.emplace_back(key, value);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the reply is worked out or delayed, so a test can already see a request
      // that is still waiting for its answer.
      requests_.push_back(recorded);
    }
    Reply reply = answer(recorded);
    // When the service stops during the delay, the request ends with 503 and the prepared reply is
    // dropped.
    if (reply.delay.count() > 0 && !wait_or_stop(reply.delay)) {
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.set_header(key.c_str(), value);
    if (!reply.half_body) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    // The provider runs after this handler has returned and its reply is gone, so the body moves
    // into shared ownership that the provider's lambda keeps alive.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const std::chrono::milliseconds stall = reply.stall_after_half;
    res.set_content_provider(
        body->size(), reply.content_type.c_str(),
        [this, body, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset == 0) sink.write(body->data(), body->size() / 2);
          if (stall.count() > 0) wait_or_stop(stall);
          return false;  // close the connection with the body unfinished
        });
  });
  // Binding happens before the thread starts, so the port is known and failure can be handled
  // here. The constructor then waits until the server is running, so a test can connect as soon as
  // it has the object.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::fprintf(stderr, "fake service: cannot bind a loopback port\n");
    std::abort();
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

FakeService::~FakeService() {
  {
    // The flag is set under the mutex so that a thread about to wait can't miss the notification.
    // Pending waits have to end before the join, because the listening thread returns only after
    // its request handlers have finished.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::route(std::string path, Reply reply) {
  route(std::move(path), Handler([reply = std::move(reply)](const RecordedRequest&) {
          return reply;
        }));
}

// Two replies are served as index 0, 1, 1 and so on; an empty list answers 404. The position sits
// behind a shared pointer because answer() copies the handler, and all copies must advance the
// same counter. It has its own mutex since handlers run outside the service's lock and may
// overlap.
void FakeService::script(std::string path, std::vector<Reply> replies) {
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  auto shared_replies = std::make_shared<std::vector<Reply>>(std::move(replies));
  route(std::move(path), Handler([state, shared_replies](const RecordedRequest&) {
          std::lock_guard lock(state->first);
          if (shared_replies->empty()) return Reply::status_only(404);
          const std::size_t index = std::min(state->second, shared_replies->size() - 1);
          ++state->second;
          return (*shared_replies)[index];
        }));
}

void FakeService::route(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Setting a path again replaces its earlier handler; a request already being answered keeps the
  // copy it took.
  exact_[std::move(path)] = std::move(handler);
}

void FakeService::route_prefix(std::string prefix, Handler handler) {
  std::lock_guard lock(mutex_);
  prefixes_[std::move(prefix)] = std::move(handler);
}

void FakeService::route_prefix(std::string prefix, Reply reply) {
  route_prefix(std::move(prefix), Handler([reply = std::move(reply)](const RecordedRequest&) {
                 return reply;
               }));
}

// The handler is copied under the lock and called after its release, so it may read the records or
// set routes without deadlock. An exact path beats any prefix. With prefixes "/v1" and "/v1/k", a
// request for "/v1/klines" goes to the second.
Reply FakeService::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = exact_.find(request.path); it != exact_.end()) {
      handler = it->second;
    } else {
      std::size_t best = 0;
      for (const auto& [prefix, candidate] : prefixes_) {
        if (request.path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
          best = prefix.size();
          handler = candidate;
        }
      }
    }
  }
  if (!handler) return Reply::status_only(404);
  return handler(request);
}

// Returns true when the full time has passed and false when the service is stopping. The wait
// releases the mutex, so other requests and the test thread carry on meanwhile.
bool FakeService::wait_or_stop(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !stop_cv_.wait_for(lock, duration, [this] { return stopping_; });
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Compares the decoded path without its query, so requests that differ only in parameters all
// match.
std::vector<RecordedRequest> FakeService::requests_to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : requests_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

std::size_t FakeService::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void FakeService::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::string fixture(std::string_view relative_path) {
  const std::string path = std::string(TIVORO_FIXTURES_DIR) + "/" + std::string(relative_path);
  // Binary mode keeps the bytes as stored, with no line-ending conversion on platforms that do
  // one.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "missing fixture: %s\n", path.c_str());
    std::abort();
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string closed_port_url() {
  // Bind a port, learn its number and close it again: nothing listens there afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  int port = 1;
  // Port 0 lets the system pick a free port, and getsockname reads back which one, in network byte
  // order. If any step fails, port 1 is used instead.
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace fakes

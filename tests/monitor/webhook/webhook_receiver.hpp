#pragma once
// A loopback webhook receiver for tests: an HTTP server on 127.0.0.1 (ephemeral port) that takes
// POST requests on any path, records each with its raw target, headers and body, and answers a
// settable reply (status, body, an optional delay cut short when the receiver stops). GET
// requests are recorded too and answered the same way.
//
// Threads: the reply may be set and the requests read from the test thread while the server
// answers on its own threads.

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace webhook_testing {

struct Received {
  std::string method;
  std::string target;  // raw path and query as sent
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

struct ReceiverReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
};

inline ReceiverReply answer(int status, std::string body = {}) {
  ReceiverReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

class WebhookReceiver {
 public:
  WebhookReceiver() {
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      ReceiverReply reply;
      {
        std::unique_lock lock(mutex_);
        Received received{req.method, req.target, req.body, {}};
        for (const auto& [key, value] : req.headers) received.headers.emplace_back(key, value);
        received_.push_back(std::move(received));
        arrived_.notify_all();
        reply = reply_;
        if (reply.delay.count() > 0) stop_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
      }
      res.status = reply.status;
      for (const auto& [key, value] : reply.headers) res.set_header(key, value);
      if (!reply.body.empty()) res.set_content(reply.body, "application/json");
    };
    server_.Post(".*", handle);
    server_.Get(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so the destructor must not race its start.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~WebhookReceiver() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  WebhookReceiver(const WebhookReceiver&) = delete;
  WebhookReceiver& operator=(const WebhookReceiver&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/hook") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void set_reply(ReceiverReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Blocks until `count` requests have arrived.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return received_.size() >= count; });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  ReceiverReply reply_;
  std::vector<Received> received_;
};

}  // namespace webhook_testing

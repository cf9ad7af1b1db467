#pragma once
// Fans the core's events out to every open event stream of the harness. Each stream is one
// subscription with its own queue; emitting never blocks on a slow reader. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace harness {

class EventHub {
 public:
  class Subscription {
   public:
    // The next framed message, waiting at most `timeout`; none on time-out or once the hub closed.
    std::optional<std::string> next(std::chrono::milliseconds timeout);
    bool closed() const;

   private:
    friend class EventHub;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool closed_ = false;
  };

  // A new subscription that receives every event emitted from now on.
  std::shared_ptr<Subscription> subscribe();
  void unsubscribe(const std::shared_ptr<Subscription>& subscription);

  // Queues `{"event":name,"payload":payload}` as one server-sent message for every subscription.
  // `payload_json` must be a JSON text.
  void emit(const std::string& event, const std::string& payload_json);

  // Ends every subscription (their readers return at once).
  void close();

  std::size_t subscriber_count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

}  // namespace harness

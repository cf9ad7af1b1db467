/*
 * Delivers each emitted event to a separate queue per subscription, from which one reader takes
 * messages with next(). The hub's mutex guards the list of subscriptions, and each subscription's
 * own mutex guards its queue and closed flag. Both emit and close take the list under the first
 * lock and release it before taking the second, so the two are not held together.
 */
#include "harness/event_hub.hpp"

#include <algorithm>

#include "models/json_writer.hpp"

namespace harness {

std::optional<std::string> EventHub::Subscription::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  // Closing wins over queued messages: whatever is still in the queue is not handed out.
  if (closed_ || queue_.empty()) return std::nullopt;
  std::string message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto subscription = std::make_shared<Subscription>();
  std::lock_guard lock(mutex_);
  subscriptions_.push_back(subscription);
  return subscription;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
  std::lock_guard lock(mutex_);
  std::erase(subscriptions_, subscription);
}

void EventHub::emit(const std::string& event, const std::string& payload_json) {
  // The name is escaped but the payload is spliced in as it stands: "tick" with {"a":1} becomes
  // data: {"event":"tick","payload":{"a":1}} and a blank line, which ends the frame.
  std::string message = "data: {\"event\":";
  models::append_json_string(message, event);
  message.append(",\"payload\":");
  // One line per message: a payload text never carries a raw line break of its own outside
  // strings, but a pretty-printed one would split the server-sent frame.
  for (char c : payload_json) {
    if (c != '\n' && c != '\r') message.push_back(c);
  }
  message.append("}\n\n");

  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    // The copied pointers keep a subscription alive if it is unsubscribed during delivery.
    targets = subscriptions_;
  }
  for (const auto& target : targets) {
    {
      std::lock_guard lock(target->mutex_);
      target->queue_.push_back(message);
    }
    target->cv_.notify_one();
  }
}

void EventHub::close() {
  std::vector<std::shared_ptr<Subscription>> targets;
  {
    std::lock_guard lock(mutex_);
    targets.swap(subscriptions_);
  }
  for (const auto& target : targets) {
    {
      std::lock_guard lock(target->mutex_);
      target->closed_ = true;
    }
    target->cv_.notify_all();
  }
}

std::size_t EventHub::subscriber_count() const {
  std::lock_guard lock(mutex_);
  return subscriptions_.size();
}

}  // namespace harness

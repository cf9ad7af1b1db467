/*
 * Lets callers that want the same key share one fetch: the first to join leads, later ones get the
 * same slot and wait for its outcome. The slot and the table have separate mutexes, and publishing
 * releases the first before taking the second.
 */
#include "app/inflight.hpp"

namespace app {

void InflightSlot::publish(const CandleOutcome& outcome) {
  {
    std::lock_guard lock(mutex_);
    // The first outcome stands; waiters may already have copied it.
    if (outcome_) return;
    outcome_.emplace(outcome);
  }
  cv_.notify_all();
}

CandleOutcome InflightSlot::wait() const {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return outcome_.has_value(); });
  return *outcome_;
}

bool InflightSlot::published() const {
  std::lock_guard lock(mutex_);
  return outcome_.has_value();
}

InflightLease::InflightLease(InflightLease&& other) noexcept
    : table_(other.table_), key_(std::move(other.key_)), slot_(std::move(other.slot_)), leader_(other.leader_) {
  other.table_ = nullptr;
  other.leader_ = false;
}

InflightLease::~InflightLease() {
  // A leader that goes away without publishing, as on an early return, still wakes its waiters
  // with an error; otherwise they would block forever.
  if (leader_ && table_ != nullptr) publish(CandleOutcome(util::make_error(kInflightDroppedText)));
}

void InflightLease::publish(const CandleOutcome& outcome) {
  if (!leader_ || table_ == nullptr) return;
  slot_->publish(outcome);
  // Removed only after the slot is filled, so a caller joining in between gets the finished
  // outcome.
  table_->remove(key_, slot_);
  table_ = nullptr;
}

InflightLease InflightTable::join(const CandleKey& key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found != entries_.end()) return InflightLease(this, key, found->second, false);
  auto slot = std::make_shared<InflightSlot>();
  entries_.emplace(key, slot);
  return InflightLease(this, key, std::move(slot), true);
}

InflightLease InflightTable::lead(const CandleKey& key) {
  auto slot = std::make_shared<InflightSlot>();
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(key, slot);
  return InflightLease(this, key, std::move(slot), true);
}

std::size_t InflightTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void InflightTable::remove(const CandleKey& key, const std::shared_ptr<InflightSlot>& slot) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  // `lead` may have put a newer slot under this key, which the older leader must not erase.
  if (found != entries_.end() && found->second == slot) entries_.erase(found);
}

}  // namespace app

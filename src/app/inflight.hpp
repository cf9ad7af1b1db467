#pragma once
// De-duplication of identical candle requests. The first request for a key becomes the leader
// and registers a shared result slot; identical requests that arrive while it runs join the slot
// and wait for the one result it publishes. The table's mutex is held only while its map is read
// or changed, never while a fetch runs. Thread-safe.
//
//   auto lease = state.inflight.join(key);
//   if (!lease.leads()) return lease.wait();          // a joiner: the leader's outcome
//   auto outcome = fetch(...);                         // the leader does the work
//   lease.publish(outcome);                            // wakes every joiner, removes the entry
//
// A leader's lease that is dropped unpublished (an early return, an exception) publishes
// kInflightDroppedText and removes its entry, so no joiner waits for ever. A lease only ever
// removes its own entry, never a newer leader's entry for the same key.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "app/candle_key.hpp"
#include "models/candle.hpp"
#include "util/result.hpp"

namespace app {

// What a candle request ends with: the response, or an error text.
using CandleOutcome = util::Result<models::CandleResponse>;

inline constexpr const char* kInflightDroppedText = "the identical request in flight ended without a result";

// One published outcome, waited on by any number of threads.
class InflightSlot {
 public:
  // Stores the outcome (the first one only) and wakes every waiter.
  void publish(const CandleOutcome& outcome);
  // Blocks until an outcome is published; returns a copy of it.
  CandleOutcome wait() const;
  bool published() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::optional<CandleOutcome> outcome_;
};

class InflightTable;

// A request's place in the table: leader or joiner. Movable, not copyable.
class InflightLease {
 public:
  InflightLease(InflightLease&& other) noexcept;
  InflightLease& operator=(InflightLease&&) = delete;
  InflightLease(const InflightLease&) = delete;
  ~InflightLease();

  bool leads() const { return leader_; }
  // Joiners: waits for the leader's outcome.
  CandleOutcome wait() const { return slot_->wait(); }
  // Leader: publishes the outcome to every joiner and removes the entry. Later calls do nothing.
  void publish(const CandleOutcome& outcome);

 private:
  friend class InflightTable;
  InflightLease(InflightTable* table, CandleKey key, std::shared_ptr<InflightSlot> slot, bool leader)
      : table_(table), key_(std::move(key)), slot_(std::move(slot)), leader_(leader) {}

  InflightTable* table_;
  CandleKey key_;
  std::shared_ptr<InflightSlot> slot_;
  bool leader_;
};

class InflightTable {
 public:
  // Joins the request in flight for `key`, or registers a new one and leads it.
  InflightLease join(const CandleKey& key);
  // Registers a new request for `key` that leads whatever is in flight (a forced refresh): an
  // entry already held is replaced, and its joiners keep waiting for their own leader.
  InflightLease lead(const CandleKey& key);
  // Number of keys in flight.
  std::size_t size() const;

 private:
  friend class InflightLease;
  void remove(const CandleKey& key, const std::shared_ptr<InflightSlot>& slot);

  mutable std::mutex mutex_;
  std::unordered_map<CandleKey, std::shared_ptr<InflightSlot>, CandleKeyHash> entries_;
};

}  // namespace app

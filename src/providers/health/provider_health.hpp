#pragma once
// Per-service (and optionally per-scope) request health: consecutive failures, a cool-down that
// makes routers skip the service for a while, the latency of the last success and the text of the
// last failure. Never persisted.
//
// Threads: every operation may be called from any thread. One read-write lock guards the map; each
// operation takes it once for map work only. If a holder ever failed while holding it, the lock is
// marked unusable: availability then answers true, records and resets do nothing and the snapshot
// is empty. No operation fails.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "providers/health/health_status.hpp"
#include "runtime/clock.hpp"

namespace providers::health {

struct SourceHealthEntry {
  std::uint32_t consecutive_failures = 0;  // saturates at 4294967295
  std::optional<std::chrono::steady_clock::time_point> cooldown_until;
  std::optional<std::uint64_t> last_latency_ms;
  std::optional<std::string> last_error;
};

// The health key: "provider:scope" for a non-empty scope, else the bare provider id.
std::string health_key(std::string_view provider, std::optional<std::string_view> scope);

// Whole milliseconds of a monotonic duration, truncated (never negative).
std::uint64_t elapsed_ms(std::chrono::steady_clock::duration elapsed);

class ProviderHealth {
 public:
  // `clock` supplies the monotonic instants of cool-downs; it must outlive this object.
  explicit ProviderHealth(std::shared_ptr<runtime::Clock> clock = runtime::system_clock());

  // Whether a request may go to `provider` under `scope` now: false while that entry cools down,
  // and, for a scoped ask, also while the bare provider entry cools down.
  bool is_available_scoped(std::string_view provider, std::optional<std::string_view> scope) const;
  bool is_available(std::string_view provider) const { return is_available_scoped(provider, std::nullopt); }

  // One failed request: count + 1 (saturating), last error = `error` (control characters removed,
  // cut to 200 characters), and from the second failure a cool-down of 60 s (counts
  // 2-3) or 180 s (4 and more) from now. Only the entry of this key changes.
  void record_failure_scoped(std::string_view provider, std::optional<std::string_view> scope, std::string_view error);
  void record_failure(std::string_view provider, std::string_view error) {
    record_failure_scoped(provider, std::nullopt, error);
  }

  // One successful request: the entry returns to fresh with this latency. A scoped success also
  // sets the bare entry's latency and clears its count and error when it has no deadline at all
  // (a bare cool-down, also a passed one, is kept).
  void record_success_scoped(std::string_view provider, std::optional<std::string_view> scope,
                             std::uint64_t latency_ms);
  void record_success(std::string_view provider, std::uint64_t latency_ms) {
    record_success_scoped(provider, std::nullopt, latency_ms);
  }

  // Removes the single entry whose key equals `key` exactly ("fuyao" leaves "fuyao:cn").
  void reset(std::string_view key);
  void reset_all();

  // The eight fixed rows ("tickflow", "tencent", "yahoo", "fuyao", "sina_cn_minute", "binance",
  // "okx", "sina_global"), then one row per other entry in no defined order.
  std::vector<models::ProviderHealthStatus> snapshot() const;

  // The monotonic clock this object uses; routers time their attempts with it.
  const runtime::Clock& clock() const { return *clock_; }

 private:
  bool usable() const;

  std::shared_ptr<runtime::Clock> clock_;
  mutable std::shared_mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  std::unordered_map<std::string, SourceHealthEntry> entries_;
};

// Builds one row of the health list at instant `now`.
models::ProviderHealthStatus build_health_status(std::chrono::steady_clock::time_point now, std::string_view name,
                                                 const SourceHealthEntry* entry);

}  // namespace providers::health

/*
 * Keeps failure counts and cool-down deadlines per key and answers from them whether a request may
 * go out. The record calls write an entry, is_available_scoped compares its deadline with the
 * clock, and snapshot turns the entries into display rows. Time passing clears nothing: a deadline
 * merely stops counting once the clock reaches it, and the failure count stays until a success or
 * a reset.
 */
#include "providers/health/provider_health.hpp"

#include <array>
#include <limits>
#include <mutex>

#include "net/remote_text.hpp"

namespace providers::health {
namespace {

using Instant = std::chrono::steady_clock::time_point;

constexpr std::array<std::string_view, 8> kFixedRows = {"tickflow", "tencent",        "yahoo",  "fuyao",
                                                        "sina_cn_minute", "binance", "okx", "sina_global"};

bool cooling(const SourceHealthEntry& entry, Instant now) { return entry.cooldown_until && now < *entry.cooldown_until; }

}  // namespace

std::string health_key(std::string_view provider, std::optional<std::string_view> scope) {
  std::string key(provider);
  if (scope && !scope->empty()) {
    key += ':';
    key += *scope;
  }
  return key;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

ProviderHealth::ProviderHealth(std::shared_ptr<runtime::Clock> clock) : clock_(std::move(clock)) {}

// Reads poisoned_, so the caller must hold mutex_, shared or exclusive.
bool ProviderHealth::usable() const { return !poisoned_; }

bool ProviderHealth::is_available_scoped(std::string_view provider, std::optional<std::string_view> scope) const {
  const std::string key = health_key(provider, scope);
  const Instant now = clock_->now_mono();
  std::shared_lock lock(mutex_);
  if (!usable()) return true;
  if (auto it = entries_.find(key); it != entries_.end() && cooling(it->second, now)) return false;
  // A scope inherits the cool-down of its provider but not the reverse: a cooling `fuyao` also
  // blocks `fuyao:cn`, while a cooling `fuyao:cn` leaves `fuyao` and its other scopes open.
  if (scope && !scope->empty()) {
    if (auto it = entries_.find(std::string(provider)); it != entries_.end() && cooling(it->second, now)) return false;
  }
  return true;
}

void ProviderHealth::record_failure_scoped(std::string_view provider, std::optional<std::string_view> scope,
                                           std::string_view error) {
  // Key and clipped text are built before locking, which keeps the lock short and lets a throw
  // here leave the map usable.
  std::string key = health_key(provider, scope);
  std::string text = net::clip_remote_text(error);
  const Instant now = clock_->now_mono();
  std::unique_lock lock(mutex_);
  if (!usable()) return;
  try {
    SourceHealthEntry& entry = entries_[std::move(key)];
    if (entry.consecutive_failures < std::numeric_limits<std::uint32_t>::max()) ++entry.consecutive_failures;
    entry.last_error = std::move(text);
    // A first failure sets no deadline. As counts survive an expired cool-down, a third failure
    // after the first pause starts another 60 s at once, and a fourth starts 180 s.
    if (entry.consecutive_failures >= 4) {
      entry.cooldown_until = now + std::chrono::seconds(180);
    } else if (entry.consecutive_failures >= 2) {
      entry.cooldown_until = now + std::chrono::seconds(60);
    }
  } catch (...) {
    // Inserting an entry may throw on allocation. The error is swallowed, and as nothing sets
    // poisoned_ back, the map stays out of use for the life of this object.
    poisoned_ = true;
  }
}

void ProviderHealth::record_success_scoped(std::string_view provider, std::optional<std::string_view> scope,
                                           std::uint64_t latency_ms) {
  std::string key = health_key(provider, scope);
  std::unique_lock lock(mutex_);
  if (!usable()) return;
  try {
    SourceHealthEntry& entry = entries_[std::move(key)];
    entry.consecutive_failures = 0;
    entry.cooldown_until.reset();
    entry.last_error.reset();
    entry.last_latency_ms = latency_ms;
    if (scope && !scope->empty()) {
      // Creates the bare entry when there is none, so a scoped success can add a row to the
      // snapshot.
      SourceHealthEntry& bare = entries_[std::string(provider)];
      bare.last_latency_ms = latency_ms;
      // A count above zero without a deadline means exactly one bare failure, which this success
      // forgives. From the second failure on a deadline exists, and the count stays.
      if (bare.consecutive_failures > 0 && !bare.cooldown_until) {
        bare.consecutive_failures = 0;
        bare.last_error.reset();
      }
    }
  } catch (...) {
    poisoned_ = true;
  }
}

void ProviderHealth::reset(std::string_view key) {
  std::unique_lock lock(mutex_);
  if (!usable()) return;
  entries_.erase(std::string(key));
}

void ProviderHealth::reset_all() {
  std::unique_lock lock(mutex_);
  if (!usable()) return;
  entries_.clear();
}

std::vector<models::ProviderHealthStatus> ProviderHealth::snapshot() const {
  const Instant now = clock_->now_mono();
  std::shared_lock lock(mutex_);
  if (!usable()) return {};
  std::vector<models::ProviderHealthStatus> rows;
  rows.reserve(entries_.size() + kFixedRows.size());
  for (std::string_view id : kFixedRows) {
    auto it = entries_.find(std::string(id));
    rows.push_back(build_health_status(now, id, it == entries_.end() ? nullptr : &it->second));
  }
  for (const auto& [key, entry] : entries_) {
    bool fixed = false;
    // Only exact matches are left out, so `fuyao:cn` still gets a row of its own.
    for (std::string_view id : kFixedRows) fixed = fixed || key == id;
    if (!fixed) rows.push_back(build_health_status(now, key, &entry));
  }
  return rows;
}

models::ProviderHealthStatus build_health_status(Instant now, std::string_view name, const SourceHealthEntry* entry) {
  models::ProviderHealthStatus row;
  row.provider = std::string(name);
  if (entry == nullptr) return row;
  if (entry->cooldown_until && !(*entry->cooldown_until < now)) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*entry->cooldown_until - now).count();
    // Whole seconds are truncated, so 59.9 s shows as 59. The minimum of 1 keeps a rest such as
    // 0.4 s from becoming zero, which would mark the row available.
    row.cooldown_remaining_secs = left < 1 ? 1 : static_cast<std::uint64_t>(left);
  }
  row.available = row.cooldown_remaining_secs == 0;
  row.consecutive_failures = entry->consecutive_failures;
  row.last_latency_ms = entry->last_latency_ms;
  row.last_error = entry->last_error;
  return row;
}

}  // namespace providers::health

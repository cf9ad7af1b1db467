#pragma once
// A value behind a read-write lock that becomes unusable when a holder fails (throws) while
// holding it. Afterwards every access is skipped silently: reads answer none, writes answer false.
// This is the degrade-silently rule of the shared memory caches. Thread-safe.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace util {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Runs `reader(const T&)` under the shared lock and returns its result; none when the lock is
  // unusable or the reader threw (which makes it unusable).
  template <typename Reader>
  auto read(Reader&& reader) const -> std::optional<std::invoke_result_t<Reader, const T&>> {
    std::shared_lock lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      return reader(value_);
    } catch (...) {
      poisoned_ = true;
      return std::nullopt;
    }
  }

  // Runs `writer(T&)` under the exclusive lock; false when the lock is unusable or the writer
  // threw (which makes it unusable).
  template <typename Writer>
  bool write(Writer&& writer) {
    std::unique_lock lock(mutex_);
    if (poisoned_) return false;
    try {
      writer(value_);
      return true;
    } catch (...) {
      poisoned_ = true;
      return false;
    }
  }

  // A copy of the value (none when unusable).
  std::optional<T> get() const {
    return read([](const T& value) { return value; });
  }
  // Replaces the value (skipped when unusable).
  bool set(T value) {
    return write([&](T& held) { held = std::move(value); });
  }

  bool poisoned() const {
    std::shared_lock lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::shared_mutex mutex_;
  // Atomic because a failing reader sets it while other readers hold the shared lock too.
  mutable std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace util

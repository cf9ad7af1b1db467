#pragma once
// The one database connection behind a mutex. Every storage operation runs inside with(), which
// holds the mutex for exactly that operation (one statement, one query with its rows, or one
// transaction). An operation that throws while holding the mutex leaves the connection unusable
// for the rest of the process: that operation and every later one fail with kPoisonedText.
// Thread-safe.

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "storage/sqlite.hpp"
#include "util/result.hpp"

namespace storage {

inline constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";

class GuardedConnection {
 public:
  explicit GuardedConnection(std::unique_ptr<sqlite::Connection> connection) : connection_(std::move(connection)) {}

  // Runs `operation(connection)` under the mutex; it returns a util::Result<T>.
  template <typename Operation>
  auto with(Operation&& operation) -> decltype(operation(std::declval<sqlite::Connection&>())) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return util::make_error(kPoisonedText);
    try {
      return operation(*connection_);
    } catch (...) {
      poisoned_ = true;
      return util::make_error(kPoisonedText);
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::unique_ptr<sqlite::Connection> connection_;
};

}  // namespace storage

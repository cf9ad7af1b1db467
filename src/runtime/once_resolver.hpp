#pragma once
// Answers a request exactly once. A resolver destroyed without an answer answers an error, so no
// page promise is left hanging; answers after the first are ignored. Movable, not copyable; the
// answer may come from any thread.

#include <functional>
#include <memory>
#include <string>

namespace runtime {

class OnceResolver {
 public:
  // `ok` is true with a JSON text result, false with a plain error text.
  using Callback = std::function<void(bool ok, std::string payload)>;

  OnceResolver() = default;
  explicit OnceResolver(Callback callback);
  OnceResolver(OnceResolver&&) noexcept = default;
  OnceResolver& operator=(OnceResolver&&) noexcept;
  OnceResolver(const OnceResolver&) = delete;
  OnceResolver& operator=(const OnceResolver&) = delete;
  ~OnceResolver();

  void resolve(std::string json);
  void reject(std::string error);
  bool answered() const { return !callback_; }

  // Text answered when a resolver is dropped unanswered.
  static constexpr const char* kDroppedText = "command was dropped without an answer";

 private:
  void answer(bool ok, std::string payload);
  Callback callback_;
};

}  // namespace runtime

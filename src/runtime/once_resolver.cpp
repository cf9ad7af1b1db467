/*
 * Holds the callback as the sign of a pending answer: it is emptied on the first answer, and later
 * ones find nothing to call.
 */
#include "runtime/once_resolver.hpp"

#include <utility>

namespace runtime {

OnceResolver::OnceResolver(Callback callback) : callback_(std::move(callback)) {}

OnceResolver& OnceResolver::operator=(OnceResolver&& other) noexcept {
  if (this != &other) {
    // The request held so far is answered before its callback is overwritten.
    if (callback_) answer(false, kDroppedText);
    callback_ = std::move(other.callback_);
    other.callback_ = nullptr;
  }
  return *this;
}

OnceResolver::~OnceResolver() {
  if (callback_) answer(false, kDroppedText);
}

void OnceResolver::resolve(std::string json) { answer(true, std::move(json)); }
void OnceResolver::reject(std::string error) { answer(false, std::move(error)); }

void OnceResolver::answer(bool ok, std::string payload) {
  if (!callback_) return;
  Callback callback = std::move(callback_);
  // Cleared before the call, so a callback that reaches this resolver again cannot answer twice.
  callback_ = nullptr;
  callback(ok, std::move(payload));
}

}  // namespace runtime

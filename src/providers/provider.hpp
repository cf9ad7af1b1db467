#pragma once
// The vocabulary every router path shares: the market class of an instrument key (thscode) and the
// typed failure of one quote service. All functions are pure and may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "util/result.hpp"

namespace providers::provider {

// Market class of a thscode. The order is meaningful: the first three values are the stock
// markets, so `is_stock()` is "comes before Crypto".
class Market {
 public:
  enum Value : std::uint8_t { Cn, Hk, Us, Crypto, Forex, Metal, Other };

  constexpr Market(Value value) : value_(value) {}  // NOLINT: implicit by design
  constexpr operator Value() const { return value_; }

  // Classifies `thscode` (trimmed, upper-cased) by its suffix. Total: unknown suffixes, no
  // suffix and the empty text give Other.
  static Market from_thscode(std::string_view thscode);

  // The health scope word: "cn", "hk", "us", "crypto", "fx", "metal" or "unknown".
  std::string_view health_scope() const;

  constexpr bool is_stock() const { return value_ < Crypto; }

 private:
  Value value_;
};

// The typed failure of one service request. Kinds are in their documented order.
class ProviderError {
 public:
  enum class Kind : std::uint8_t { Unsupported, NotFound, Timeout, RateLimited, Upstream };

  ProviderError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  // Classifies a client's failure text by case-insensitive substrings (first matching group
  // wins: not found, timeout, rate limited, unsupported; otherwise upstream). The message is kept
  // exactly as given.
  static ProviderError from_message(std::string message);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  // True for the kinds that count against a service's health: timeout, rate limited, upstream.
  // Unsupported and not found only move a chain on.
  bool counts_against_health() const {
    return kind_ == Kind::Timeout || kind_ == Kind::RateLimited || kind_ == Kind::Upstream;
  }

  // "not supported: ", "not found: ", "timeout: ", "rate limited: " or "upstream error: "
  // followed by the message.
  std::string display() const;

 private:
  Kind kind_;
  std::string message_;
};

// A value or a ProviderError.
template <typename T>
class [[nodiscard]] ProviderResult {
 public:
  ProviderResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}   // NOLINT
  ProviderResult(ProviderError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Precondition: ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  // Precondition: !ok().
  const ProviderError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ProviderError> state_;
};

// Turns a client result whose failure is a text into one whose failure is a classified
// ProviderError; a success passes unchanged.
template <typename T>
ProviderResult<T> map_provider_error(util::Result<T> result) {
  if (result.ok()) return ProviderResult<T>(std::move(result).value());
  return ProviderResult<T>(ProviderError::from_message(result.error()));
}

}  // namespace providers::provider

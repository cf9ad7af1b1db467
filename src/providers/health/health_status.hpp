#pragma once
// One row of the provider health list shown by the settings dialog. Its JSON form is an object
// with exactly these six keys in this order (absent optionals written as null).

#include <cstdint>
#include <optional>
#include <string>

namespace models {

struct ProviderHealthStatus {
  std::string provider;  // the health key: a provider id, or provider id ":" scope
  bool available = true;
  std::uint32_t consecutive_failures = 0;
  std::uint64_t cooldown_remaining_secs = 0;
  std::optional<std::uint64_t> last_latency_ms;
  std::optional<std::string> last_error;

  bool operator==(const ProviderHealthStatus&) const = default;
};

}  // namespace models

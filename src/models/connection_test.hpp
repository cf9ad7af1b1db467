#pragma once
// The result of every connection-test command.

#include <cstdint>
#include <string>

namespace models {

struct ConnectionTestResult {
  bool ok = false;
  std::string message;        // Chinese text for the user
  std::uint64_t latency_ms = 0;  // elapsed time of the probe

  bool operator==(const ConnectionTestResult&) const = default;
};

}  // namespace models

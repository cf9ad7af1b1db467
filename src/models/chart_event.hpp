#pragma once
// An earnings or dividend badge of the chart. `time` is Unix seconds; `kind` a short kind code.

#include <cstdint>
#include <string>

namespace models {

struct ChartEvent {
  std::int64_t time = 0;
  std::string kind;
  std::string title;
  std::string detail;

  bool operator==(const ChartEvent&) const = default;
};

}  // namespace models

#pragma once
// The records of the indicator engine: what the page asks for and what it draws.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace indicators {

// Parameter name to number, names compared case-sensitively. Ordered, so that two names naming
// the same line ("p1", "p01") keep a fixed order.
using Params = std::map<std::string, double, std::less<>>;

// One indicator to compute. `kind` is matched exactly ("MA", not "ma"); `pane` is echoed only.
struct IndicatorRequest {
  std::string id;
  std::string kind;
  std::string pane;
  Params params;
};

// One drawn value at a candle. `color` is a per-bar colour, absent for most kinds.
struct IndicatorPoint {
  std::int64_t time = 0;
  double value = 0;
  std::optional<std::string> color;

  bool operator==(const IndicatorPoint&) const = default;
};

// One drawn series: style is "line", "histogram" or "dots"; data ascends in time.
struct IndicatorSeries {
  std::string label;
  std::string color;
  std::string style;
  std::uint8_t line_width = 1;
  std::vector<IndicatorPoint> data;
};

// The answer to one request: its id, kind and pane echoed, and the kind's series in order.
struct IndicatorResult {
  std::string id;
  std::string kind;
  std::string pane;
  std::vector<IndicatorSeries> series;
};

// One line asked of a multi-line kind: slot = line number - 1, period >= 1, optional colour.
struct MaLineSpec {
  std::size_t slot = 0;
  std::size_t period = 1;
  std::optional<std::string> color;

  bool operator==(const MaLineSpec&) const = default;
};

}  // namespace indicators

#pragma once
// JSON forms of the engine: reading the page's requests and writing the answer. Pure; any thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "indicators/types.hpp"
#include "util/result.hpp"

namespace indicators {

// Reads one request: an object with "id", "kind" and "pane" texts and a "params" object whose
// every value is a number (integers accepted); other keys are ignored. A missing key or a value
// of the wrong type is an error naming it.
util::Result<IndicatorRequest> parse_request(const nlohmann::json& value);

// Reads an array of requests; the first bad entry fails the whole list with its position.
util::Result<std::vector<IndicatorRequest>> parse_requests(const nlohmann::json& value);

// The answer as compact JSON: results with keys "id", "kind", "pane", "series"; series with
// "label", "color", "style", "line_width", "data"; points with "time", "value" and "color" only
// when present. Values in the shortest form that reads back as the same double, non-finite as
// null; texts escaped, non-ASCII written as is. An empty list is "[]".
std::string write_results_json(const std::vector<IndicatorResult>& results);

}  // namespace indicators

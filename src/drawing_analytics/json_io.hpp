#pragma once
// JSON forms of the drawing analytics: reading one request of the page, writing the answers.
// Pure, any thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drawing_analytics/types.hpp"
#include "util/result.hpp"

namespace drawing_analytics {

// Reads one request: an object with "id", "kind" (texts) and "t1" (integer) and optional "t2"
// (integer) and "numBins" (non-negative integer), absent and null meaning none, other keys
// ignored; or an array of exactly five values id, kind, t1, t2, numBins (t2 and numBins may be
// null). Integers must be written without fraction or exponent and fit their range. The failure
// is a description of the first mismatch.
util::Result<DrawingAnalyticsRequest> read_request(const nlohmann::json& value);

// The answers as one compact JSON array: {"id","kind"[,"frvp":{"bins":[{"priceLow","priceHigh",
// "priceMid","upVolume","downVolume","totalVolume"}...],"pocPrice","pocVolume","vahPrice",
// "valPrice","totalVolume","minPrice","maxPrice"}][,"avwap":[{"time","vwap","upper","lower"}...]]}.
// Absent fields leave their key out; numbers in their shortest round-trip form, non-finite ones
// as null. An empty list is "[]".
std::string write_results_json(const std::vector<DrawingAnalyticsResult>& results);

}  // namespace drawing_analytics

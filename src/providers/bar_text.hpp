#pragma once
// Reading bars out of quote-service replies: decimal fields written as text, integer stamps in
// JSON, and the final order of a bar list. Pure and thread-safe.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/candle.hpp"

namespace providers::bar_text {

// A decimal number filling the whole text ("7.1102", "+3", "1e-3"); one leading "+" is allowed,
// but not before another sign. Blanks are not skipped. Non-finite spellings ("inf", "nan") parse
// (callers decide on them); a value beyond the double range reads as none.
std::optional<double> parse_decimal(std::string_view text);

// An integer JSON number that fits a signed 64-bit value; none for any other value.
std::optional<std::int64_t> json_int64(const nlohmann::json& value);

// Sorts `bars` ascending by date_ms (stable) and keeps the first bar of each run of equal stamps.
void sort_unique_by_date(std::vector<models::Candle>& bars);

}  // namespace providers::bar_text

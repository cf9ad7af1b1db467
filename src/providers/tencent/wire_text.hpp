#pragma once
// Reading numbers and China wall-clock times out of the texts of the Tencent and Sina services.
// Pure and thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "providers/calendar.hpp"

namespace providers::tencent {

// A decimal number (optional sign, digits, fraction, exponent, or inf/nan), after trimming;
// none when the text is not one number as a whole.
std::optional<double> parse_decimal(std::string_view text);

// parse_decimal, with 0 for a text that does not parse or parses to an infinite or NaN value.
double decimal_or_zero(std::string_view text);

// A JSON number as a double; a text read by parse_decimal (0 when it does not parse); 0 for any
// other value. Infinite or NaN results are returned as they are.
double json_number_or_text(const nlohmann::json& value);

enum class WallClockFormat {
  kDate,             // %Y-%m-%d
  kDashDateTime,     // %Y-%m-%d %H:%M:%S
  kSlashDateTime,    // %Y/%m/%d %H:%M:%S
  kCompactDateTime,  // %Y%m%d%H%M%S (exactly 14 digits)
};

// Seconds since 1970-01-01 00:00 of the wall-clock time written in `text` exactly in `format`
// (no surrounding text), read as if it were UTC; none when it is no valid date and time.
std::optional<std::int64_t> parse_wall_clock_seconds(std::string_view text, WallClockFormat format);

// Milliseconds of midnight UTC+8 of the day `days` after 1970-01-01.
constexpr std::int64_t china_midnight_ms(std::int64_t days) {
  return calendar::local_midnight_seconds(days, calendar::kChinaOffsetSeconds) * 1000;
}

// The China (UTC+8) calendar date of an instant in epoch milliseconds, "%Y-%m-%d"; none when the
// date cannot be represented.
std::optional<std::string> china_date_text(std::int64_t epoch_ms);

// The part of `code` before its first "." (the whole text when it has none).
std::string ticker_of(std::string_view code);

}  // namespace providers::tencent

#pragma once
// Readers of the loosely typed rows behind the fundamentals overview (valuations, statements,
// indicators): numbers by field aliases, report periods, period labels, the quarter annualising
// factor and the Chinese labels of indicator keys. Pure functions of their arguments, any thread;
// a row of any JSON kind is accepted (a row that is not an object yields absent values).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace providers::fuyao {

// The first of `names` whose member gives a finite number: a JSON number, or a string that parses
// whole as a decimal floating-point number (no trimming). Unusable members do not stop the search.
std::optional<double> alias_number(const nlohmann::json& row, std::span<const char* const> names);
inline std::optional<double> alias_number(const nlohmann::json& row, std::initializer_list<const char*> names) {
  return alias_number(row, std::span<const char* const>(names.begin(), names.size()));
}

// The member `name` when it is a JSON number (strings do not count) and finite.
std::optional<double> strict_number(const nlohmann::json& row, const char* name);

// The report period of a statement row as "{year}-{quarter}" (2024-3): from "fiscal_year" (an
// integer) and "fiscal_period" (a string: "1"/"Q1" → 1, "2"/"Q2"/"H1" → 2, "3"/"Q3" → 3, anything
// else → 4, case-insensitive), else from the UTC month of "period_end_ms" or "period_end" (integer
// epoch milliseconds). None when neither is usable.
std::optional<std::string> infer_report_param(const nlohmann::json& row);

// The label of a statement period: "2024 Q3" (year and the period as delivered), else the UTC date
// of the integer "period_end_ms"/"period_end" ("2024-06-30"), else a string "period_end" as it is,
// else "最新报告期".
std::string format_period_label(const nlohmann::json& row);

// The factor that turns one quarter's flow into a yearly figure: 4 for "1"/"Q1", 2 for
// "2"/"Q2"/"H1", 4/3 for "3"/"Q3" (case-insensitive "fiscal_period"), else 1.
double quarter_annualize_mult(const nlohmann::json& row);

// The Chinese label of an indicator key (a leading "calculate_" is ignored for the lookup), or the
// key exactly as given when it is not known.
std::string map_indicator_label(std::string_view key);

// The last calendar quarter that has ended by the China (UTC+8) date of `now_ms`, as
// "{year}-{quarter}": 2025-1 on any day from 2025-04-01 to 2025-06-30.
std::string last_completed_quarter(std::int64_t now_ms);

}  // namespace providers::fuyao

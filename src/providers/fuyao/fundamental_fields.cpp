/*
 * Extracts numbers, reporting periods and labels from financial JSON rows whose members may be
 * missing, null or of varying type. Lookups go through member(), so a non-object row, an absent
 * member and a null one all look the same to the callers. infer_report_param and
 * format_period_label share one preference, fiscal year with period first and the period's end
 * date second, but the first builds a request value and the second a display text. The functions
 * keep no state and report unusable input as an empty optional or a default, not as an error.
 */
#include "providers/fuyao/fundamental_fields.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "providers/bar_text.hpp"
#include "runtime/china_time.hpp"
#include "util/text.hpp"

namespace providers::fuyao {
namespace {

using nlohmann::json;
namespace ct = runtime::china_time;

// Instants whose calendar date can be formed without overflow (about ±262,000 years).
constexpr std::int64_t kMaxCalendarMs = 8'200'000'000'000'000;

// The returned pointer refers into the row, so it is valid only while the row lives unchanged.
const json* member(const json& row, const char* name) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(name);
  return it == row.end() || it->is_null() ? nullptr : &*it;
}

// A JSON integer in the signed 64-bit range.
std::optional<std::int64_t> integer_of(const json* value) {
  if (value == nullptr) return std::nullopt;
  return bar_text::json_int64(*value);
}

// Picks the first name that is present, not the first that is usable: a period_end_ms of the wrong
// type still hides period_end.
const json* first_present(const json& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const json* value = member(row, name)) return value;
  }
  return nullptr;
}

std::optional<ct::Date> utc_date_of(std::int64_t ms) {
  // Has to come before the division: the bound also keeps the negation and the addition for
  // negative instants from overflowing.
  if (ms > kMaxCalendarMs || ms < -kMaxCalendarMs) return std::nullopt;
  // Rounds towards the earlier day for instants before 1970: -1 ms gives day -1, 1969-12-31, where
  // plain division would give day 0.
  const std::int64_t day = ms >= 0 ? ms / ct::kDayMs : -((-ms + ct::kDayMs - 1) / ct::kDayMs);
  return ct::date_from_days(day);
}

// The quarter a fiscal period names: 1..3 for the first three, 4 for anything else.
int quarter_of_period(std::string_view period) {
  const std::string upper = util::ascii_upper(period);
  if (upper == "1" || upper == "Q1") return 1;
  if (upper == "2" || upper == "Q2" || upper == "H1") return 2;
  if (upper == "3" || upper == "Q3") return 3;
  return 4;
}

// The "year-quarter" form without zero padding, such as "2024-3".
std::string period_text(std::int64_t year, int quarter) {
  return std::to_string(year) + "-" + std::to_string(quarter);
}

// Keys are stored without the "calculate_" prefix, which map_indicator_label removes before
// searching. The size has to equal the number of rows, since a larger one would add empty entries
// at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kIndicatorLabels{{
    {"index_weighted_avg_roe", "加权净资产收益率 (ROE)"},
    {"index_deduct_weighted_avg_roe", "扣非加权 ROE"},
    {"total_assets_net_ratio", "总资产收益率"},
    {"sale_net_margin", "销售净利率"},
    {"sale_net_interest_ratio", "销售净利率"},
    {"sale_gross_margin", "销售毛利率"},
    {"operating_income_yoy_growth_ratio", "营业收入同比增长率"},
    {"operating_revenue_yoy_growth_ratio", "营业收入同比增长率"},
    {"operating_profit_yoy_growth_ratio", "营业利润同比增长率"},
    {"net_profit_yoy_growth_ratio", "净利润同比增长率"},
    {"parent_holder_net_profit_yoy_growth_ratio", "归母净利润同比增长率"},
    {"total_assets_growth_ratio", "总资产增长率"},
    {"current_ratio", "流动比率"},
    {"quick_ratio", "速动比率"},
    {"cash_ratio", "现金比率"},
    {"assets_debt_ratio", "资产负债率"},
    {"earned_interest_multiple", "已获利息倍数"},
    {"long_term_debt_equity_ratio", "长期负债权益比率"},
    {"total_assets_turnover_ratio", "总资产周转率"},
    {"current_assets_turnover_ratio", "流动资产周转率"},
    {"inventory_turnover_ratio", "存货周转率"},
    {"receive_account_turnover_ratio", "应收账款周转率"},
    {"cash_operating_index", "现金营运指数"},
    {"operating_cash_flow_net_divide_income", "销售现金比率"},
    {"net_profit_cash_content", "净利润现金含量"},
    {"operating_cash_net_yoy_growth_ratio", "现金流量净额增长率"},
    {"cash_meet_invest_ratio", "现金满足投资比率"},
}};

}  // namespace

// The first usable value wins, not the first present one. If the first alias holds "n/a" and the
// second "12.5", the result is 12.5; booleans, objects and non-finite numbers are passed over in
// the same way.
std::optional<double> alias_number(const json& row, std::span<const char* const> names) {
  for (const char* name : names) {
    const json* value = member(row, name);
    if (value == nullptr) continue;
    std::optional<double> number;
    if (value->is_number()) {
      number = value->get<double>();
    } else if (value->is_string()) {
      number = bar_text::parse_decimal(value->get_ref<const std::string&>());
    }
    if (number && std::isfinite(*number)) return number;
  }
  return std::nullopt;
}

// Unlike alias_number, it takes one name and no numeric text: "12.5" in quotes gives nothing.
std::optional<double> strict_number(const json& row, const char* name) {
  const json* value = member(row, name);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<std::string> infer_report_param(const json& row) {
  if (!row.is_object()) return std::nullopt;
  const std::optional<std::int64_t> year = integer_of(member(row, "fiscal_year"));
  const json* period = member(row, "fiscal_period");
  // Both members are needed; a year without a textual period falls through to the end date. 2024
  // with "H1" gives "2024-2", and an unrecognised period such as "FY" counts as quarter 4.
  if (year && period != nullptr && period->is_string()) {
    return period_text(*year, quarter_of_period(period->get_ref<const std::string&>()));
  }
  const std::optional<std::int64_t> end_ms = integer_of(first_present(row, {"period_end_ms", "period_end"}));
  if (!end_ms) return std::nullopt;
  const std::optional<ct::Date> date = utc_date_of(*end_ms);
  if (!date) return std::nullopt;
  // Months 1-3 give 1, 4-6 give 2 and so on: August gives (8 - 1) / 3 + 1 = 3.
  return period_text(date->year, (date->month - 1) / 3 + 1);
}

// Tries the fiscal year with the period text as written, then the end instant as a UTC date, then
// a textual period_end, and last a generic label.
std::string format_period_label(const json& row) {
  if (!row.is_object()) return "最新报告期";
  const std::optional<std::int64_t> year = integer_of(member(row, "fiscal_year"));
  const json* period = member(row, "fiscal_period");
  if (year && period != nullptr && period->is_string()) {
    return std::to_string(*year) + " " + period->get<std::string>();
  }
  if (const std::optional<std::int64_t> end_ms = integer_of(first_present(row, {"period_end_ms", "period_end"}))) {
    if (const std::optional<ct::Date> date = utc_date_of(*end_ms)) {
      char buffer[32];
      // The range check in utc_date_of limits the year to six digits and a sign, so the text fits
      // the buffer.
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date->year, date->month, date->day);
      return buffer;
    }
  }
  // Also reached when period_end_ms was present but gave no date.
  if (const json* end = member(row, "period_end"); end != nullptr && end->is_string()) return end->get<std::string>();
  return "最新报告期";
}

// Factor that scales a figure accumulated since the start of the year to twelve months: 1.5 after
// three quarters becomes 1.5 * 4 / 3 = 2. A missing or unrecognised period leaves the figure as it
// is.
double quarter_annualize_mult(const json& row) {
  const json* period = member(row, "fiscal_period");
  if (period == nullptr || !period->is_string()) return 1.0;
  const std::string upper = util::ascii_upper(period->get_ref<const std::string&>());
  if (upper == "1" || upper == "Q1") return 4.0;
  if (upper == "2" || upper == "Q2" || upper == "H1") return 2.0;
  if (upper == "3" || upper == "Q3") return 4.0 / 3.0;
  return 1.0;
}

std::string map_indicator_label(std::string_view key) {
  constexpr std::string_view kPrefix = "calculate_";
  std::string_view lookup = key;
  // Only the lookup text loses the prefix. "calculate_quick_ratio" finds 速动比率, while an unknown
  // key is returned whole, prefix included.
  if (key.size() >= kPrefix.size() && key.substr(0, kPrefix.size()) == kPrefix) lookup.remove_prefix(kPrefix.size());
  for (const auto& [id, label] : kIndicatorLabels) {
    if (id == lookup) return std::string(label);
  }
  return std::string(key);
}

std::string last_completed_quarter(std::int64_t now_ms) {
  const ct::Date today = ct::date_of(now_ms);
  const int current = (today.month - 1) / 3 + 1;
  // In the first quarter the previous one belongs to last year: February 2025 gives "2024-4",
  // August 2025 gives "2025-2". Only the calendar counts, not whether a report for that quarter
  // exists.
  return current == 1 ? period_text(today.year - 1, 4) : period_text(today.year, current - 1);
}

}  // namespace providers::fuyao

#pragma once
// Dividend and earnings badges of an A-share chart, built from two Fuyao endpoints asked at the
// same time: the adjustment factors (corporate actions) and the quarterly income statements.
// Fetching never fails: a request that fails (network, status, reply code, unreadable reply)
// contributes no badges and its error text is dropped. Nothing is logged.
//
// Threads: any thread; fetch_chart_events blocks for both requests (each with the retries of
// FuyaoClient::get_json), one of them on a thread of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/chart_event.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "util/result.hpp"

namespace providers::fuyao {

// One row of "/api/a-share/corporate-actions/adjustment-factors". Absent and null are the same.
struct RawCorporateAction {
  std::optional<std::int64_t> ex_date_ms;
  std::optional<double> dividend_per_share;  // yuan per share
  std::optional<double> per_share_bonus;     // bonus and transferred shares per share
};

// One row of "/api/a-share/financials/income-statements".
struct RawIncomeStatement {
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> fiscal_period;
  std::optional<std::int64_t> report_date_ms;
  std::optional<std::int64_t> period_end_ms;
  std::optional<double> basic_eps;
  std::optional<double> operating_income;  // yuan
  std::optional<double> net_profit;        // yuan
};

// Strict row readers: the row must be an object and a known member of the wrong JSON type makes
// the whole reply unreadable; unknown members are skipped.
util::Result<RawCorporateAction> read_raw_corporate_action(const nlohmann::json& row);
util::Result<RawIncomeStatement> read_raw_income_statement(const nlohmann::json& row);

// The badges of the rows, ascending `time` by a stable sort: dividends (kind "D") in row order,
// then earnings (kind "E") in row order, so equal times keep dividends first. Rows without a
// date, and dividend rows with neither a cash dividend nor bonus shares above 0, give nothing.
std::vector<models::ChartEvent> build_chart_events(std::span<const RawCorporateAction> actions,
                                                   std::span<const RawIncomeStatement> statements);

// Both requests for `thscode` (sent exactly as given) with `key`, then build_chart_events of
// whatever arrived.
std::vector<models::ChartEvent> fetch_chart_events(const FuyaoClient& client, std::string_view key,
                                                   std::string_view thscode);

}  // namespace providers::fuyao

#pragma once
// The fundamentals overview of one A-share code from the Fuyao data service: the valuation
// snapshot and the quarterly income, balance-sheet and cash-flow statements (asked at the same
// time), then the financial indicators of the newest report period. Values stay as the service
// delivers them; the page formats them.
//
// Never fails: a failed request leaves its section empty, and the failure texts ("估值: ",
// "利润表: ", "财务指标: " followed by the request's error text) become the note only when the
// overview would otherwise show nothing. Nothing is logged and nothing is kept between calls.
//
// Threads: any thread; the fetch blocks for its five requests (three of the first four on threads
// of their own).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/fundamentals.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace providers::fuyao {

inline constexpr std::string_view kFundOverviewNote = "当前标的为基金/ETF，暂不适用 A 股公司财报接口";

using JsonRows = std::vector<nlohmann::json>;

// What the five requests answered: the rows of the valuation and statement replies (arbitrary
// JSON values), the indicators reply's whole `data`, or each request's error text.
struct FundamentalReplies {
  util::Result<JsonRows> valuation = JsonRows{};
  util::Result<JsonRows> income = JsonRows{};
  util::Result<JsonRows> balance = JsonRows{};
  util::Result<JsonRows> cashflow = JsonRows{};
  util::Result<nlohmann::json> indicators = nlohmann::json();
};

// The report period of the newest income row, when the income request gave one.
std::optional<std::string> report_period_of(const util::Result<JsonRows>& income);

// The overview of `code` (already normalised) from the five replies.
models::FundamentalOverview assemble_overview(std::string code, const FundamentalReplies& replies);

// The indicator groups of the indicators reply's `data`, in its order; groups without items are
// left out.
std::vector<models::FinancialIndicatorGroup> read_indicator_groups(const nlohmann::json& data);

// The whole fetch for `thscode` (trimmed and upper-cased here) with `key`. A fund or ETF code
// answers the fund note without a request. When no income row gives the report period, the
// indicators are asked for the last quarter completed by the China date of `clock`.
models::FundamentalOverview fetch_fundamental_overview(const FuyaoClient& client, std::string_view key,
                                                       std::string_view thscode, const runtime::Clock& clock);

}  // namespace providers::fuyao

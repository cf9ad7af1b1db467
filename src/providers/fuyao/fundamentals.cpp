/*
 * Gathers the replies behind one A-share code's fundamentals and turns them into the overview to
 * show. Control starts in fetch_fundamental_overview, which answers fund codes at once and
 * otherwise runs the statement and valuation requests side by side; the indicators come last,
 * because the quarter they are asked for is read from the income reply. assemble_overview then
 * works on the finished replies alone, without a request. It reads the statements twice: the
 * leading rows as delivered for display, and the whole reply merged by period end, with flows
 * scaled to a year, for the valuation basis.
 */
#include "providers/fuyao/fundamentals.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "models/json_writer.hpp"
#include "providers/bar_text.hpp"
#include "providers/fuyao/concurrent.hpp"
#include "providers/fuyao/fundamental_fields.hpp"
#include "util/text.hpp"

namespace providers::fuyao {
namespace {

using nlohmann::json;

// Caps the displayed rows only; the valuation basis draws on the whole reply, which is requested
// with a limit of 20.
constexpr std::size_t kStatementRows = 8;

// Field aliases shared by the statement rows and the valuation basis, first usable wins.
constexpr std::array<const char*, 4> kRevenueFields{"operating_income", "total_operating_revenue", "total_revenue",
                                                    "revenue"};
// Stops at the net profit: the displayed row has an operating profit line of its own, and a
// further fallback would show that figure under the parent-profit label.
constexpr std::array<const char*, 4> kParentProfitFields{"net_profit_attributable_to_parent", "parent_net_profit",
                                                         "net_profit_parent", "net_profit"};
// The basis falls back further, to the operating profit.
constexpr std::array<const char*, 5> kBasisProfitFields{"net_profit_attributable_to_parent", "parent_net_profit",
                                                        "net_profit_parent", "net_profit", "operating_profit"};
constexpr std::array<const char*, 3> kEquityFields{"holder_equity_total", "total_equity_attributable_to_parent",
                                                   "total_equity"};
constexpr std::array<const char*, 3> kOperatingCashFields{"act_cash_flow_net", "net_cash_flows_from_operating_activities",
                                                          "operating_cash_flow"};

// One period's figures collected from three statements. A member stays absent until its own
// statement supplies a usable number; equity is kept as delivered, the other three are scaled to a
// year.
struct BasisValues {
  std::optional<double> net_profit, equity, revenue, cashflow;
};

enum class Statement { Income, Balance, Cashflow };

// Fetches a list reply and keeps its rows as raw JSON, so the field readers decide later what is
// usable. The valuation snapshot goes through here too. A failure passes on the error text of
// get_json unchanged.
util::Result<JsonRows> statement_rows(const FuyaoClient& client, std::string_view key, const char* path,
                                      net::QueryPairs query) {
  // Being static, it can be used by the captureless reader below. The language initialises it once
  // even when concurrent statement requests arrive here together, and the lambda holds no state.
  static const std::function<util::Result<json>(const json&)> whole_row = [](const json& row) {
    return util::Result<json>(row);
  };
  auto items = client.get_json<ItemsContainer<json>>(
      key, path, query, [](const json& data) { return read_items<json>(data, whole_row); });
  if (!items) return util::make_error(items.error());
  return std::move(items->item);
}

util::Result<JsonRows> quarterly(const FuyaoClient& client, std::string_view key, const char* path,
                                 const std::string& code) {
  return statement_rows(client, key, path, {{"thscode", code}, {"period", "quarterly"}, {"limit", "20"}});
}

// Reads the first row only, as one code is requested. A row without usable numbers still gives a
// metrics object with absent members, so the valuation then counts as present when the note is
// decided.
std::optional<models::ValuationMetrics> valuation_of(const util::Result<JsonRows>& reply) {
  if (!reply || reply->empty()) return std::nullopt;
  const json& row = reply->front();
  models::ValuationMetrics metrics;
  metrics.pe_ttm = strict_number(row, "pe_ttm");
  metrics.pe_mrq = strict_number(row, "pe_mrq");
  metrics.pb_mrq = strict_number(row, "pb_mrq");
  metrics.ps_ttm = strict_number(row, "ps_ttm");
  metrics.pcf_ttm = strict_number(row, "pcf_ttm");
  return metrics;
}

// The period-end seconds of a basis row: the first present of the three keys, which must be a
// 64-bit integer; milliseconds are told from seconds by size.
std::optional<std::int64_t> period_seconds(const json& row) {
  // A null member is passed over, but the first non-null one decides: if it is not a usable
  // integer the row has no period, and later keys are not tried.
  for (const char* name : {"period_end_ms", "report_date_ms", "period_end"}) {
    const auto it = row.find(name);
    if (it == row.end() || it->is_null()) continue;
    const std::optional<std::int64_t> value = bar_text::json_int64(*it);
    if (!value) return std::nullopt;
    // 1719705600000 is above the limit and becomes 1719705600 (2024-06-30 UTC), while 1719705600
    // is kept. Both spellings of a period therefore reach the same basis entry.
    return *value > 10'000'000'000 ? *value / 1000 : *value;
  }
  return std::nullopt;
}

// Called once per statement on the same map, so rows join only when their period ends agree to the
// second. If a statement repeats a period, the later usable value replaces the earlier one, and an
// absent value leaves it alone.
void add_to_basis(std::map<std::int64_t, BasisValues>& basis, const JsonRows& rows, Statement statement) {
  for (const json& row : rows) {
    if (!row.is_object() || row.empty()) continue;
    const std::optional<std::int64_t> seconds = period_seconds(row);
    if (!seconds) continue;
    // Creates the entry before a figure has been found, so a dated row without usable numbers
    // still yields a basis record with absent values.
    BasisValues& entry = basis[*seconds];
    switch (statement) {
      case Statement::Income: {
        // The factor comes from this row's own period: revenue of 100 becomes 400 for Q1 and 200
        // for H1, and 90 becomes 120 for Q3.
        const double mult = quarter_annualize_mult(row);
        if (auto revenue = alias_number(row, kRevenueFields)) entry.revenue = *revenue * mult;
        if (auto profit = alias_number(row, kBasisProfitFields)) {
          entry.net_profit = *profit * mult;
        }
        break;
      }
      case Statement::Balance:
        // Equity is a level at a date, not a flow over a period, so it is not multiplied.
        if (auto equity = alias_number(row, kEquityFields)) entry.equity = equity;
        break;
      case Statement::Cashflow:
        if (auto cash = alias_number(row, kOperatingCashFields)) entry.cashflow = *cash * quarter_annualize_mult(row);
        break;
    }
  }
}

// Builds one display row with figures as delivered, not annualised. A metric without a usable
// number is still added with an absent value, so the rows of one statement share the same labels
// in the same order.
models::StatementRow statement_row(const json& row, Statement statement) {
  models::StatementRow out;
  out.period_label = format_period_label(row);
  const auto metric = [&out](const char* label, std::optional<double> value) {
    out.metrics.emplace_back(label, value);
  };
  switch (statement) {
    case Statement::Income:
      metric("营业收入", alias_number(row, kRevenueFields));
      metric("营业利润", alias_number(row, {"operating_profit"}));
      metric("归母净利润", alias_number(row, kParentProfitFields));
      metric("基本每股收益", alias_number(row, {"basic_eps", "eps"}));
      break;
    case Statement::Balance:
      metric("总资产", alias_number(row, {"assets_total", "total_assets"}));
      metric("总负债", alias_number(row, {"total_debt", "total_liabilities", "liabilities_total"}));
      metric("股东权益", alias_number(row, kEquityFields));
      metric("货币资金", alias_number(row, {"cash", "monetary_funds", "cash_and_cash_equivalents"}));
      break;
    case Statement::Cashflow:
      metric("经营现金流", alias_number(row, kOperatingCashFields));
      metric("投资现金流",
             alias_number(row, {"invest_cash_flow_net", "net_cash_flows_from_investing_activities", "investing_cash_flow"}));
      metric("筹资现金流", alias_number(row, {"financing_cash_flow_net", "net_cash_flows_from_financing_activities",
                                             "financing_cash_flow"}));
      metric("现金净增加额", alias_number(row, {"cash_equivalents_net_addition"}));
      break;
  }
  return out;
}

// Takes the leading rows in the order of the reply without sorting: 20 rows give 8, 3 rows give 3,
// and a failed reply gives none.
std::vector<models::StatementRow> statement_rows_of(const util::Result<JsonRows>& reply, Statement statement) {
  std::vector<models::StatementRow> rows;
  if (!reply) return rows;
  const std::size_t count = std::min(reply->size(), kStatementRows);
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) rows.push_back(statement_row((*reply)[i], statement));
  return rows;
}

// An unknown ability serves as its own label, including the "other" that read_indicator_groups
// sets when the name is missing.
std::string group_label(const std::string& ability) {
  if (ability == "growth") return "成长能力";
  if (ability == "solvency") return "偿债能力";
  if (ability == "operation") return "营运能力";
  if (ability == "cash-flow" || ability == "cash_flow") return "现金流";
  if (ability == "profitability") return "盈利能力";
  return ability;
}

// The display text of an indicator value: a number in its shortest form, a non-empty string as
// it is; none for an empty string (the indicator is dropped); "--" for anything else.
std::optional<std::string> value_text(const json& indicator) {
  const auto it = indicator.find("value");
  if (it == indicator.end()) return "--";
  // Must precede the integer test, which is also true for unsigned values: one above the signed
  // 64-bit maximum would not survive the conversion to int64.
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number_float()) {
    std::string text;
    models::append_json_number(text, it->get<double>());
    return text;
  }
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  return "--";
}

std::vector<std::string> join_notes(const FundamentalReplies& replies) {
  std::vector<std::string> notes;
  if (!replies.valuation) notes.push_back("估值: " + replies.valuation.error());
  if (!replies.income) notes.push_back("利润表: " + replies.income.error());
  if (!replies.indicators) notes.push_back("财务指标: " + replies.indicators.error());
  return notes;
}

}  // namespace

// Relies on the reply listing the newest period first, since only the front row is read.
std::optional<std::string> report_period_of(const util::Result<JsonRows>& income) {
  if (!income || income->empty()) return std::nullopt;
  return infer_report_param(income->front());
}

std::vector<models::FinancialIndicatorGroup> read_indicator_groups(const json& data) {
  const json* list = nullptr;
  if (data.is_object()) {
    // An "abilities" array wins even when empty; "item" is tried only when "abilities" is missing
    // or not an array. Data of another kind, such as the null of a default reply, gives no groups.
    if (const auto it = data.find("abilities"); it != data.end() && it->is_array()) {
      list = &*it;
    } else if (const auto item = data.find("item"); item != data.end() && item->is_array()) {
      list = &*item;
    }
  } else if (data.is_array()) {
    list = &data;
  }
  std::vector<models::FinancialIndicatorGroup> groups;
  if (list == nullptr) return groups;
  for (const json& element : *list) {
    models::FinancialIndicatorGroup group;
    const auto ability = element.is_object() ? element.find("ability") : element.end();
    group.ability = element.is_object() && ability != element.end() && ability->is_string()
                        ? ability->get<std::string>()
                        : "other";
    group.label = group_label(group.ability);
    const auto indicators = element.is_object() ? element.find("indicators") : element.end();
    if (element.is_object() && indicators != element.end() && indicators->is_array()) {
      for (const json& indicator : *indicators) {
        if (!indicator.is_object()) continue;
        const auto id = indicator.find("index_id");
        if (id == indicator.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
        const std::optional<std::string> value = value_text(indicator);
        // A delivered "--" and the placeholder from value_text are treated alike: the indicator is
        // dropped, so a missing, null or boolean value never becomes an item.
        if (!value || *value == "--") continue;
        const std::string& key = id->get_ref<const std::string&>();
        group.items.push_back({key, map_indicator_label(key), *value});
      }
    }
    if (!group.items.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

models::FundamentalOverview assemble_overview(std::string code, const FundamentalReplies& replies) {
  models::FundamentalOverview overview;
  overview.thscode = std::move(code);
  // Stays absent when the income reply gives no period, even though the indicators were then
  // requested for a fallback quarter.
  overview.report_period = report_period_of(replies.income);
  overview.valuation = valuation_of(replies.valuation);
  if (replies.indicators) overview.indicator_groups = read_indicator_groups(*replies.indicators);
  overview.income_rows = statement_rows_of(replies.income, Statement::Income);
  overview.balance_rows = statement_rows_of(replies.balance, Statement::Balance);
  overview.cashflow_rows = statement_rows_of(replies.cashflow, Statement::Cashflow);

  // The ordered map makes the basis ascend by period end whatever order the replies had; the
  // display rows keep the order of the reply.
  std::map<std::int64_t, BasisValues> basis;
  if (replies.income) add_to_basis(basis, *replies.income, Statement::Income);
  if (replies.balance) add_to_basis(basis, *replies.balance, Statement::Balance);
  if (replies.cashflow) add_to_basis(basis, *replies.cashflow, Statement::Cashflow);
  overview.valuation_basis.reserve(basis.size());
  for (const auto& [seconds, values] : basis) {
    overview.valuation_basis.push_back({seconds, values.net_profit, values.equity, values.revenue, values.cashflow});
  }

  const std::vector<std::string> notes = join_notes(replies);
  // Requests that succeeded with no rows leave nothing in `notes`, so an overview that is empty
  // for that reason carries no note.
  if (!overview.valuation && overview.indicator_groups.empty() && overview.income_rows.empty() && !notes.empty()) {
    std::string note;
    for (const std::string& part : notes) {
      if (!note.empty()) note += "；";
      note += part;
    }
    overview.note = std::move(note);
  }
  return overview;
}

models::FundamentalOverview fetch_fundamental_overview(const FuyaoClient& client, std::string_view key,
                                                       std::string_view thscode, const runtime::Clock& clock) {
  const std::string code = util::ascii_upper(util::trim(thscode));
  if (is_fund_thscode(code)) {
    models::FundamentalOverview overview;
    overview.thscode = code;
    overview.note = std::string(kFundOverviewNote);
    return overview;
  }
  // The three tasks hold client, key and code by reference, so those must outlive them; the get
  // calls below wait for the results before the function goes on.
  auto income = start_concurrent(
      [&] { return quarterly(client, key, "/api/a-share/financials/income-statements", code); });
  auto balance = start_concurrent(
      [&] { return quarterly(client, key, "/api/a-share/financials/balance-sheets", code); });
  auto cashflow = start_concurrent(
      [&] { return quarterly(client, key, "/api/a-share/financials/cash-flow-statements", code); });
  FundamentalReplies replies;
  // Runs on the calling thread while the three statement requests are in flight.
  replies.valuation = statement_rows(client, key, "/api/a-share/valuations/snapshot", {{"thscodes", code}});
  replies.income = income.get();
  replies.balance = balance.get();
  replies.cashflow = cashflow.get();

  // Needs the finished income reply, which is why the indicators cannot join the parallel
  // requests. The clock is read even when a period is known, as value_or evaluates its argument
  // first. On 2025-05-10 without an income row the report is 2025-1.
  const std::string report = report_period_of(replies.income).value_or(last_completed_quarter(clock.now_ms()));
  replies.indicators = client.get_json<json>(key, "/api/a-share/financials/indicators",
                                             {{"thscode", code}, {"report", report}},
                                             [](const json& data) { return util::Result<json>(data); });
  return assemble_overview(code, replies);
}

}  // namespace providers::fuyao

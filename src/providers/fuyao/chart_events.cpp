/*
 * Fetches corporate actions and income statements and turns them into time-ordered chart badges.
 * fetch_chart_events runs the statements request through start_concurrent and the actions request
 * on the calling thread, then joins the two. Both go through rows_or_none, which pairs an endpoint
 * with its row reader and reduces a failure to an empty list. build_chart_events does no I/O and
 * works on the rows alone.
 */
#include "providers/fuyao/chart_events.hpp"

#include <algorithm>
#include <cstdio>

#include "providers/fuyao/concurrent.hpp"
#include "providers/fuyao/row_reader.hpp"

namespace providers::fuyao {
namespace {

using nlohmann::json;

constexpr char kActionsPath[] = "/api/a-share/corporate-actions/adjustment-factors";
constexpr char kIncomePath[] = "/api/a-share/financials/income-statements";
// Yuan per 亿 (10^8), so 1,234,000,000 yuan is shown as 12.34亿.
constexpr double kYi = 100'000'000.0;

std::string fixed(double value, int decimals) {
  char buffer[64];
  // snprintf returns the full length even when it cuts the text, so n below the buffer size proves
  // that the text and its terminator fitted.
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
  // Beyond the buffer (|value| near the double range): the slow path, same text.
  std::string wide(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(wide.data(), wide.size(), "%.*f", decimals, value);
  // Removes the extra character that only made room for snprintf's terminator.
  wide.pop_back();
  return wide;
}

template <typename Row>
std::vector<Row> rows_or_none(const FuyaoClient& client, std::string_view key, const char* path,
                              const net::QueryPairs& query, util::Result<Row> (*read_row)(const json&)) {
  // A named local because the lambda below holds it by reference; it has to outlive the get_json
  // call.
  const std::function<util::Result<Row>(const json&)> reader(read_row);
  auto items = client.get_json<ItemsContainer<Row>>(
      key, path, query, [&reader](const json& data) { return read_items<Row>(data, reader); });
  if (!items) return {};
  return std::move(items->item);
}

}  // namespace

// The individual reads are not checked here; the outcome for the whole row comes from finish,
// which therefore has to come last.
util::Result<RawCorporateAction> read_raw_corporate_action(const json& row) {
  RowReader reader(row);
  RawCorporateAction action;
  reader.integer("ex_date_ms", action.ex_date_ms);
  reader.number("dividend_per_share", action.dividend_per_share);
  reader.number("per_share_bonus", action.per_share_bonus);
  return reader.finish(std::move(action));
}

util::Result<RawIncomeStatement> read_raw_income_statement(const json& row) {
  RowReader reader(row);
  RawIncomeStatement statement;
  reader.integer("fiscal_year", statement.fiscal_year);
  reader.text("fiscal_period", statement.fiscal_period);
  reader.integer("report_date_ms", statement.report_date_ms);
  reader.integer("period_end_ms", statement.period_end_ms);
  reader.number("basic_eps", statement.basic_eps);
  reader.number("operating_income", statement.operating_income);
  reader.number("net_profit", statement.net_profit);
  return reader.finish(std::move(statement));
}

std::vector<models::ChartEvent> build_chart_events(std::span<const RawCorporateAction> actions,
                                                   std::span<const RawIncomeStatement> statements) {
  std::vector<models::ChartEvent> events;
  events.reserve(actions.size() + statements.size());
  for (const RawCorporateAction& action : actions) {
    if (!action.ex_date_ms) continue;
    const double dividend = action.dividend_per_share.value_or(0.0);
    const double bonus = action.per_share_bonus.value_or(0.0);
    // The negated comparisons also reject NaN. A bonus-only row passes: with a bonus of 0.3 and no
    // dividend the title reads "分红 0.00元" and the detail carries the 0.300 shares.
    if (!(bonus > 0) && !(dividend > 0)) continue;
    models::ChartEvent event;
    event.time = *action.ex_date_ms / 1000;  // truncates toward zero
    event.kind = "D";
    event.title = "分红 " + fixed(dividend, 2) + "元";
    event.detail = "每股派息 " + fixed(dividend, 3) + " 元，送转 " + fixed(bonus, 3) + " 股";
    events.push_back(std::move(event));
  }
  for (const RawIncomeStatement& statement : statements) {
    // The report date places the badge where the results came out; the end of the period is used
    // only when that date is missing.
    const std::optional<std::int64_t> at_ms = statement.report_date_ms ? statement.report_date_ms
                                                                       : statement.period_end_ms;
    if (!at_ms) continue;
    models::ChartEvent event;
    event.time = *at_ms / 1000;
    event.kind = "E";
    // A missing year shows as 0 and a missing period as "Q"; 2024 with "Q1" gives "2024 Q1".
    event.title = std::to_string(statement.fiscal_year.value_or(0)) + " " + statement.fiscal_period.value_or("Q");
    // Puts the separator only before the second and later parts, so a missing figure leaves no
    // stray dot. A statement with no figures still gets its badge, with an empty detail.
    const auto add_part = [&event](std::string part) {
      if (!event.detail.empty()) event.detail += " \u00B7 ";
      event.detail += part;
    };
    if (statement.operating_income) add_part("营收 " + fixed(*statement.operating_income / kYi, 2) + "亿");
    if (statement.net_profit) add_part("净利润 " + fixed(*statement.net_profit / kYi, 2) + "亿");
    if (statement.basic_eps) add_part("EPS " + fixed(*statement.basic_eps, 2));
    events.push_back(std::move(event));
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const models::ChartEvent& a, const models::ChartEvent& b) { return a.time < b.time; });
  return events;
}

std::vector<models::ChartEvent> fetch_chart_events(const FuyaoClient& client, std::string_view key,
                                                   std::string_view thscode) {
  // Declared before the future on purpose: the task refers to this string, and destroying a
  // std::async future waits for its thread. The string therefore outlives the task even if the
  // request below throws.
  const std::string code(thscode);
  auto statements = start_concurrent([&client, key, &code] {
    return rows_or_none<RawIncomeStatement>(client, key, kIncomePath,
                                            {{"thscode", code}, {"period", "quarterly"}, {"limit", "20"}},
                                            &read_raw_income_statement);
  });
  const std::vector<RawCorporateAction> actions =
      rows_or_none<RawCorporateAction>(client, key, kActionsPath, {{"thscode", code}}, &read_raw_corporate_action);
  // get() waits for the other request. If no thread could be started, that request runs here
  // instead, after the first one has finished.
  return build_chart_events(actions, statements.get());
}

}  // namespace providers::fuyao

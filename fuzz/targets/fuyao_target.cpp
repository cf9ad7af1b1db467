// Fuzz target over the Fuyao replies: the envelope, then its `data` read by every row reader
// (tickers, snapshots, bars, corporate actions, income statements), the indicator groups, and
// the chart badges and fundamentals overview made of what was read.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "input.hpp"
#include "providers/fuyao/chart_events.hpp"
#include "providers/fuyao/fundamentals.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/fuyao/wire.hpp"

namespace fuzz {

namespace {

namespace fy = providers::fuyao;

template <typename Row>
util::Result<fy::ItemsContainer<Row>> rows_of(const nlohmann::json& data, util::Result<Row> (*read)(const nlohmann::json&)) {
  const std::function<util::Result<Row>(const nlohmann::json&)> reader = read;
  return fy::read_items<Row>(data, reader);
}

util::Result<nlohmann::json> whole_row(const nlohmann::json& row) { return row; }

}  // namespace

void fuyao(Input input) {
  auto envelope = fy::parse_envelope(as_text(input));
  if (!envelope.ok()) return;
  const nlohmann::json& data = envelope->data;

  (void)rows_of(data, &fy::read_raw_ticker);
  (void)rows_of(data, &fy::read_raw_candle);
  if (auto snapshots = rows_of(data, &fy::read_raw_snapshot); snapshots.ok()) {
    require_json_form(fy::convert_fuyao_snapshots(*snapshots));
  }

  auto actions = rows_of(data, &fy::read_raw_corporate_action);
  auto statements = rows_of(data, &fy::read_raw_income_statement);
  const std::vector<fy::RawCorporateAction> no_actions;
  const std::vector<fy::RawIncomeStatement> no_statements;
  require_json_form(fy::build_chart_events(actions.ok() ? actions->item : no_actions,
                                           statements.ok() ? statements->item : no_statements));

  fy::FundamentalReplies replies;
  if (auto rows = rows_of(data, &whole_row); rows.ok()) {
    replies.valuation = rows->item;
    replies.income = rows->item;
    replies.balance = rows->item;
    replies.cashflow = rows->item;
  } else {
    replies.income = util::make_error(rows.error());
  }
  replies.indicators = data;
  (void)fy::report_period_of(replies.income);
  require_json_form(fy::read_indicator_groups(data));
  require_json_form(fy::assemble_overview("600519.SH", replies));
}

}  // namespace fuzz

// Fuzz target over the TickFlow answers: single and batch K-lines, exchanges and instruments,
// and the bars made of what the K-line readers accept.
#include "input.hpp"
#include "providers/tickflow/catalog.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/tickflow/wire.hpp"

namespace fuzz {

void tickflow(Input input) {
  namespace tf = providers::tickflow;
  const std::string_view text = as_text(input);
  if (auto single = tf::parse_single_kline_response(text); single.ok() && single->data) {
    require_strictly_ascending(tf::kline_data_to_candles("600519.SH", *single->data));
    require_strictly_ascending(tf::kline_data_to_candles("AAPL.US", *single->data));
  }
  if (auto batch = tf::parse_batch_kline_response(text); batch.ok() && batch->data) {
    for (const auto& [code, data] : *batch->data) require_strictly_ascending(tf::kline_data_to_candles(code, data));
  }
  (void)tf::parse_exchanges_response(text);
  if (auto rows = tf::parse_instruments_response(text); rows.ok()) {
    require_json_form(tf::catalog_entries(*rows, "SH"));
    require_json_form(tf::catalog_entries(*rows, "US"));
  }
}

}  // namespace fuzz

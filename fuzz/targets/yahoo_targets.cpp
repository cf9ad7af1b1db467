// Fuzz targets over the Yahoo chart answer (quote, daily and intraday bars) and search answer.
#include <nlohmann/json.hpp>

#include "input.hpp"
#include "providers/yahoo/chart_parser.hpp"
#include "providers/yahoo/search_parser.hpp"

namespace fuzz {

void yahoo_chart(Input input) {
  const Choice choice = whole_with_pick(input);
  require_json_form_if_ok(providers::yahoo::parse_yahoo_snapshot_text(choice.text, "AAPL", 1'715'324'403'000));
  const std::string_view adjust = (choice.pick & 1) != 0 ? "forward" : "none";
  require_ascending_if_ok(providers::yahoo::parse_yahoo_chart_candles_text(choice.text, adjust));
  require_ascending_if_ok(providers::yahoo::parse_yahoo_intraday_candles_text(choice.text));
}

void yahoo_search(Input input) {
  const auto value = nlohmann::json::parse(as_text(input), nullptr, false);
  require_json_form(providers::yahoo::parse_yahoo_search_results(value));
}

}  // namespace fuzz

// Fuzz targets over the Sina global answers: the real-time list and the three K-line forms.
#include <string>

#include "input.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "providers/sina_global/parsers.hpp"

namespace fuzz {

void sina_hq(Input input) {
  const std::string_view text = as_text(input);
  const auto rows = providers::sina_global::global_instruments();
  providers::sina_global::HqSymbolMap symbols;
  for (const auto& row : rows) symbols.emplace(std::string(row.hq_symbol), &row);
  // Symbols the text names are asked for too, alternating between the two line layouts.
  constexpr std::string_view kPrefix = "hq_str_";
  std::size_t n = 0;
  for (std::size_t at = text.find(kPrefix); at != std::string_view::npos; at = text.find(kPrefix, at + 1)) {
    const std::size_t begin = at + kPrefix.size();
    const std::size_t end = text.find('=', begin);
    if (end == std::string_view::npos) break;
    symbols.emplace(std::string(text.substr(begin, end - begin)), &rows[n++ % rows.size()]);
  }
  require_json_form(providers::sina_global::parse_sina_hq_response(text, symbols, 1'715'324'403'000));
}

void sina_klines(Input input) {
  const std::string_view text = as_text(input);
  require_ascending_if_ok(providers::sina_global::parse_sina_minute_lines(text));
  require_ascending_if_ok(providers::sina_global::parse_sina_forex_daily(text));
  require_ascending_if_ok(providers::sina_global::parse_sina_futures_daily(text));
  (void)providers::sina_global::parse_sina_date_ms(text);
}

}  // namespace fuzz

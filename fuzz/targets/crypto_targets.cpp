// Fuzz targets over the Binance and OKX answers: K-lines and tickers.
#include "input.hpp"
#include "providers/crypto/parsers.hpp"

namespace fuzz {

void binance(Input input) {
  const std::string_view text = as_text(input);
  require_ascending_if_ok(providers::crypto::parse_binance_klines(text));
  require_json_form_if_ok(providers::crypto::parse_binance_tickers(text));
}

void okx(Input input) {
  const std::string_view text = as_text(input);
  require_ascending_if_ok(providers::crypto::parse_okx_klines(text));
  require_json_form_if_ok(providers::crypto::parse_okx_ticker(text, "BTCUSDT"));
}

}  // namespace fuzz

#pragma once
// Crypto pair codes: the mapping of a thscode ("BTCUSDT.CRYPTO") to the symbols of Binance and
// OKX, the candle interval words of both exchanges, and the built-in list of well-known pairs
// with its search. Pure, static data and functions: safe from any thread; nothing fails.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/ticker_info.hpp"

namespace providers::crypto {

// One row of the built-in coin list. Texts are static.
struct CryptoListing {
  std::string_view pair;  // the Binance pair, e.g. "BTCUSDT"
  std::string_view name;  // display name, e.g. "比特币 / USDT"
  std::span<const std::string_view> aliases;
};

// The 17 well-known pairs, in their fixed order (the order of search results).
extern const std::array<CryptoListing, 17> CRYPTO_LISTINGS;

// The Binance pair of `code`: trimmed, upper-cased, every trailing ".CRYPTO" removed, then every
// "-" and "/" removed ("btc-usdt.crypto" -> "BTCUSDT"). Another suffix stays in the pair.
std::string to_binance_pair(std::string_view code);

// The OKX instrument id: the Binance pair split before the first of the quote currencies USDT,
// USDC, BTC, ETH, USD that ends it and leaves a non-empty base ("BTCUSDT" -> "BTC-USDT"); the
// pair itself when none does ("USDT" stays "USDT").
std::string to_okx_inst_id(std::string_view code);

// `code`, trimmed and upper-cased, ends with ".CRYPTO".
bool is_crypto_symbol(std::string_view code);

// The interval words of a candle timeframe: "1m", "5m", "15m", "30m" as they are, "60m" as
// "1h" / "1H"; every other text (other intraday ones included) as the day "1d" / "1D".
struct CryptoInterval {
  std::string_view binance;
  std::string_view okx;
};
CryptoInterval crypto_interval(std::string_view timeframe);

// Built-in pairs matching `query`, in list order: with Q the trimmed query upper-cased and C
// that without "/", "-" and blanks, a row matches when its pair contains C, its upper-cased name
// contains Q, or an alias contains Q or is contained in Q. When C is a plausible pair not listed
// (over 4 ASCII letters and digits, ending in USDT, USDC or BTC), one entry for it follows the
// rows. Entries: exchange "BINANCE", asset type "crypto", currency "BTC" for pairs ending in BTC,
// else "USDT". A blank query gives nothing.
std::vector<models::TickerInfo> search_crypto_tickers(std::string_view query);

}  // namespace providers::crypto

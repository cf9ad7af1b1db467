/*
 * Translates pair codes and timeframes into each exchange's words and searches a fixed coin table.
 * Codes are first brought to the compact Binance form, and the OKX id is derived from that, so
 * both exchanges see the same pair. The search works on two forms of the query, one with
 * separators and one without, and can add an entry for a pair outside the table.
 */
#include "providers/crypto/listings.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace providers::crypto {
namespace {

using Alias = std::string_view;

// These arrays need static storage because the table rows hold only spans over them. ASCII case
// does not matter here, since matching upper-cases each alias.
constexpr Alias kBtc[] = {"BTC", "BITCOIN", "比特币", "大饼"};
constexpr Alias kEth[] = {"ETH", "ETHEREUM", "以太坊", "二饼"};
constexpr Alias kSol[] = {"SOL", "SOLANA"};
constexpr Alias kBnb[] = {"BNB", "BINANCE", "币安"};
constexpr Alias kXrp[] = {"XRP", "RIPPLE", "瑞波"};
constexpr Alias kDoge[] = {"DOGE", "DOGECOIN", "狗狗币"};
constexpr Alias kAda[] = {"ADA", "CARDANO"};
constexpr Alias kAvax[] = {"AVAX", "AVALANCHE"};
constexpr Alias kLink[] = {"LINK", "CHAINLINK"};
constexpr Alias kSui[] = {"SUI"};
constexpr Alias kTrx[] = {"TRX", "TRON", "波场"};
constexpr Alias kLtc[] = {"LTC", "LITECOIN", "莱特币"};
constexpr Alias kDot[] = {"DOT", "POLKADOT", "波卡"};
constexpr Alias kUni[] = {"UNI", "UNISWAP"};
constexpr Alias kAave[] = {"AAVE"};
constexpr Alias kPepe[] = {"PEPE"};
constexpr Alias kEthBtc[] = {"ETH/BTC", "ETHBTC"};

// Upper-case, because it is compared with codes that have already been upper-cased.
constexpr std::string_view kSuffix = ".CRYPTO";

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The currency and the thscode are both taken from `pair` before it is moved into the entry.
models::TickerInfo pair_entry(std::string pair, std::string name) {
  std::string currency = util::ends_with(pair, "BTC") ? "BTC" : "USDT";
  std::string thscode = pair + std::string(kSuffix);
  return models::TickerInfo{std::move(thscode), std::move(pair), std::move(name), "BINANCE", "crypto",
                            std::move(currency)};
}

// Pairs hold no separators, so they are compared with `compact`: "btc/usdt" finds BTCUSDT. Names
// do contain " / ", so they are compared with `upper`. An empty `compact`, from a query such as
// "/", is found in every pair.
bool row_matches(const CryptoListing& row, std::string_view upper, std::string_view compact) {
  if (contains(row.pair, compact)) return true;
  // Names and aliases hold ASCII and caseless Chinese only: ASCII upper-casing is their full one.
  if (contains(util::ascii_upper(row.name), upper)) return true;
  return std::any_of(row.aliases.begin(), row.aliases.end(), [&](std::string_view alias) {
    std::string alias_upper = util::ascii_upper(alias);
    // The second test lets a longer query hit a short alias: "ETHBTC" contains both "ETH" and
    // "BTC", so it brings up those two USDT rows besides its own.
    return contains(alias_upper, upper) || contains(upper, alias_upper);
  });
}

}  // namespace

// The count is part of the type and must agree with the declaration in the header. A table with
// too few rows would still compile and end in empty entries.
const std::array<CryptoListing, 17> CRYPTO_LISTINGS = {{
    {"BTCUSDT", "比特币 / USDT", kBtc},
    {"ETHUSDT", "以太坊 / USDT", kEth},
    {"SOLUSDT", "Solana / USDT", kSol},
    {"BNBUSDT", "币安币 / USDT", kBnb},
    {"XRPUSDT", "瑞波币 / USDT", kXrp},
    {"DOGEUSDT", "狗狗币 / USDT", kDoge},
    {"ADAUSDT", "艾达币 / USDT", kAda},
    {"AVAXUSDT", "雪崩 / USDT", kAvax},
    {"LINKUSDT", "Chainlink / USDT", kLink},
    {"SUIUSDT", "Sui / USDT", kSui},
    {"TRXUSDT", "波场 / USDT", kTrx},
    {"LTCUSDT", "莱特币 / USDT", kLtc},
    {"DOTUSDT", "波卡 / USDT", kDot},
    {"UNIUSDT", "Uniswap / USDT", kUni},
    {"AAVEUSDT", "Aave / USDT", kAave},
    {"PEPEUSDT", "Pepe / USDT", kPepe},
    {"ETHBTC", "以太坊 / 比特币", kEthBtc},
}};

std::string to_binance_pair(std::string_view code) {
  std::string upper = util::ascii_upper(util::trim(code));
  // A view into `upper`, which must outlive it. The suffix goes first and the separators after: "
  // btc-usdt.crypto " becomes "BTC-USDT" and then "BTCUSDT".
  std::string_view pair = upper;
  while (pair.ends_with(kSuffix)) pair.remove_suffix(kSuffix.size());
  std::string result;
  result.reserve(pair.size());
  for (char c : pair) {
    if (c != '-' && c != '/') result.push_back(c);
  }
  return result;
}

std::string to_okx_inst_id(std::string_view code) {
  std::string pair = to_binance_pair(code);
  // None of these five is an ending of another, so at most one can match and their order has no
  // effect. Adding a quote that breaks this would make the order count. "ETHBTC" gives "ETH-BTC".
  for (std::string_view quote : {"USDT", "USDC", "BTC", "ETH", "USD"}) {
    if (pair.size() > quote.size() && util::ends_with(pair, quote)) {
      return pair.substr(0, pair.size() - quote.size()) + "-" + std::string(quote);
    }
  }
  return pair;
}

bool is_crypto_symbol(std::string_view code) {
  return util::ends_with(util::ascii_upper(util::trim(code)), kSuffix);
}

CryptoInterval crypto_interval(std::string_view timeframe) {
  if (timeframe == "1m") return {"1m", "1m"};
  if (timeframe == "5m") return {"5m", "5m"};
  if (timeframe == "15m") return {"15m", "15m"};
  if (timeframe == "30m") return {"30m", "30m"};
  // The OKX words are case-sensitive: hours and days are upper-case, while a lower-case "m" means
  // minutes. The timeframe is matched exactly too, so "1h" falls through to the day.
  if (timeframe == "60m") return {"1h", "1H"};
  return {"1d", "1D"};
}

std::vector<models::TickerInfo> search_crypto_tickers(std::string_view query) {
  std::string_view trimmed = util::trim(query);
  if (trimmed.empty()) return {};
  // The query may hold any script, so it gets full Unicode upper-casing, unlike the table texts.
  std::string upper = util::unicode_upper(trimmed);
  std::string compact;
  for (char c : upper) {
    if (c != '/' && c != '-' && !is_blank_byte(c)) compact.push_back(c);
  }
  std::vector<models::TickerInfo> result;
  for (const CryptoListing& row : CRYPTO_LISTINGS) {
    if (row_matches(row, upper, compact)) result.push_back(pair_entry(std::string(row.pair), std::string(row.name)));
  }
  // More than four characters guarantees a base in front of the quote, and the ASCII test keeps
  // out Chinese text that happens to end in "USDT".
  const bool plausible_pair = compact.size() > 4 &&
                              (util::ends_with(compact, "USDT") || util::ends_with(compact, "USDC") ||
                               util::ends_with(compact, "BTC")) &&
                              std::all_of(compact.begin(), compact.end(), is_ascii_alnum);
  // Looking through the results is enough: a listed pair equal to `compact` has already matched by
  // its pair.
  const bool listed = std::any_of(result.begin(), result.end(),
                                  [&](const models::TickerInfo& entry) { return entry.ticker == compact; });
  // "shibusdt" matches no row and yields this single entry, SHIBUSDT.CRYPTO. No exchange is asked
  // whether the pair exists.
  if (plausible_pair && !listed) result.push_back(pair_entry(compact, compact + " (加密货币)"));
  return result;
}

}  // namespace providers::crypto

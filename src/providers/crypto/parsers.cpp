/*
 * Decodes the JSON replies of both exchanges into candles and snapshots. Numeric fields pass
 * through one lenient reader that turns anything unusable into 0, and each parser then drops or
 * rejects rows whose close or last price is not positive. A reply of the wrong overall shape is an
 * error. Candle lists leave through a shared sort, while quotes keep the order of the reply.
 */
#include "providers/crypto/parsers.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "net/json_body.hpp"
#include "providers/bar_text.hpp"
#include "util/text.hpp"

namespace providers::crypto {
namespace {

using nlohmann::json;

constexpr std::string_view kSuffix = ".CRYPTO";

// A JSON number, or a text holding a decimal number (blanks around it ignored); anything else,
// an unreadable text and a non-finite value read 0.
double number_or_text(const json& value) {
  // Zero doubles as "missing", so callers test prices with > 0 rather than looking for an error.
  double number = 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    // The trim is needed because parse_decimal does not skip blanks.
    number = bar_text::parse_decimal(util::trim(value.get_ref<const std::string&>())).value_or(0);
  }
  // parse_decimal lets "inf" and "nan" through; they are stopped here so that no later comparison
  // or ratio meets them.
  return std::isfinite(number) ? number : 0;
}

double field(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? 0 : number_or_text(*it);
}

// A JSON text of decimal digits with an optional leading sign, as a signed 64-bit value, or none
// (numbers, other characters and overflow included).
std::optional<std::int64_t> digit_text_int64(const json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A lone sign leaves an empty text, which needs its own test because all_of is true for an empty
  // range.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t result = 0;
  for (char c : text) {
    int digit = c - '0';
    // Negative values are built downwards, since the minimum has no positive counterpart. The
    // limit is tested before multiplying, as signed overflow is undefined. With 922337203685477580
    // read so far, a next digit of 7 gives exactly the maximum, while 8 exceeds the bound
    // 922337203685477579 and gives none.
    if (negative) {
      if (result < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
      result = result * 10 - digit;
    } else {
      if (result > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
      result = result * 10 + digit;
    }
  }
  return result;
}

// `row` must be an array of at least six elements, because indexing a const JSON array is
// unchecked; both callers test the size first. Only the turnover column may be absent, and it then
// reads 0.
std::optional<models::Candle> candle_from_row(const json& row, std::int64_t start_ms, std::size_t turnover_index) {
  models::Candle bar;
  bar.close = number_or_text(row[4]);
  // Callers pass 0 for an unreadable stamp, so such a row is dropped here together with those
  // lacking a positive close.
  if (start_ms <= 0 || !(bar.close > 0)) return std::nullopt;
  // `time` is in whole seconds and date_ms keeps the milliseconds: 1700000000123 gives 1700000000.
  bar.time = start_ms / 1000;
  bar.date_ms = start_ms;
  bar.open = number_or_text(row[1]);
  bar.high = number_or_text(row[2]);
  bar.low = number_or_text(row[3]);
  bar.volume = number_or_text(row[5]);
  bar.turnover = turnover_index < row.size() ? number_or_text(row[turnover_index]) : 0;
  return bar;
}

util::Error failure(const char* what, std::string_view cause) {
  return util::make_error(std::string(what) + ": " + std::string(cause));
}

}  // namespace

util::Result<std::vector<models::Candle>> parse_binance_klines(std::string_view body) {
  constexpr const char* kWhat = "解析 Binance K 线失败";
  auto parsed = net::parse_json_body(body);
  if (!parsed.ok()) return failure(kWhat, parsed.error());
  const json& rows = *parsed;
  if (!rows.is_array()) return failure(kWhat, "expected a JSON array of K-line rows");
  std::vector<models::Candle> bars;
  for (const json& row : rows) {
    // A row that is not an array means the reply has another format, so the whole parse fails; a
    // merely short row is skipped.
    if (!row.is_array()) return failure(kWhat, "expected every K-line row to be an array");
    if (row.size() < 8) continue;
    // Binance sends the start as a JSON number. A stamp written as text reads as 0 and loses its
    // row.
    auto bar = candle_from_row(row, bar_text::json_int64(row[0]).value_or(0), 7);
    if (bar) bars.push_back(*bar);
  }
  bar_text::sort_unique_by_date(bars);
  return bars;
}

util::Result<std::vector<models::Candle>> parse_okx_klines(std::string_view body) {
  auto parsed = net::parse_json_body(body);
  if (!parsed.ok()) return failure("解析 OKX K 线失败", parsed.error());
  const json& root = *parsed;
  // The order matters: operator[] on a const object requires the key to exist, so contains must
  // run first. An empty "data" array passes and yields an empty list, not an error.
  if (!root.is_object() || !root.contains("data") || !root["data"].is_array()) {
    return util::make_error("OKX 返回空数据");
  }
  std::vector<models::Candle> bars;
  for (const json& row : root["data"]) {
    // Seven columns suffice here although the turnover is the eighth; a seven-column row gets
    // turnover 0.
    if (!row.is_array() || row.size() < 7) continue;
    // OKX writes the stamp as text, so the digit reader is used, and a JSON number would not be
    // accepted.
    auto bar = candle_from_row(row, digit_text_int64(row[0]).value_or(0), 7);
    if (bar) bars.push_back(*bar);
  }
  // OKX lists the newest bar first; callers expect ascending order.
  bar_text::sort_unique_by_date(bars);
  return bars;
}

util::Result<std::vector<models::Snapshot>> parse_binance_tickers(std::string_view body) {
  constexpr const char* kWhat = "解析 Binance 快照失败";
  auto parsed = net::parse_json_body(body);
  if (!parsed.ok()) return failure(kWhat, parsed.error());
  if (!parsed->is_array()) return failure(kWhat, "expected a JSON array of 24-hour tickers");
  std::vector<models::Snapshot> snapshots;
  for (const json& entry : *parsed) {
    if (!entry.is_object()) continue;
    auto symbol = entry.find("symbol");
    // An unusable entry is skipped on its own, so the other quotes of the batch survive.
    if (symbol == entry.end() || !symbol->is_string() || symbol->get_ref<const std::string&>().empty()) continue;
    const double last = field(entry, "lastPrice");
    if (!(last > 0)) continue;
    const double open = field(entry, "openPrice");
    const double high = field(entry, "highPrice");
    const double low = field(entry, "lowPrice");
    const double prev_close = field(entry, "prevClosePrice");

    models::Snapshot snapshot;
    snapshot.ticker = symbol->get<std::string>();
    snapshot.thscode = snapshot.ticker + std::string(kSuffix);
    snapshot.last_price = last;
    snapshot.price_change = field(entry, "priceChange");
    snapshot.price_change_ratio_pct = field(entry, "priceChangePercent");
    // Missing open, high and low take the last price, so they never read 0. The previous price
    // falls back to the reported open instead, and stays 0 when that is missing too.
    snapshot.open_price = open > 0 ? open : last;
    snapshot.high_price = high > 0 ? high : last;
    snapshot.low_price = low > 0 ? low : last;
    snapshot.prev_price = prev_close > 0 ? prev_close : open;
    snapshot.volume = field(entry, "volume");
    snapshot.turnover = field(entry, "quoteVolume");
    if (auto close_time = entry.find("closeTime"); close_time != entry.end()) snapshot.timestamp = bar_text::json_int64(*close_time);
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

util::Result<models::Snapshot> parse_okx_ticker(std::string_view body, std::string_view binance_pair) {
  auto parsed = net::parse_json_body(body);
  if (!parsed.ok()) return failure("解析 OKX 快照失败", parsed.error());
  const json& root = *parsed;
  // The emptiness test guards the [0] access below. Unlike the candle parser, no data counts as an
  // error here, since a single quote was asked for.
  if (!root.is_object() || !root.contains("data") || !root["data"].is_array() || root["data"].empty()) {
    return util::make_error("OKX 返回空快照");
  }
  static const json kNoFields = json::object();
  const json& first = root["data"][0];
  // An element that is not an object is read as an object without fields: its last price becomes 0
  // and the error below follows. Both branches are const lvalues, so nothing is copied.
  const json& entry = first.is_object() ? first : kNoFields;
  const double last = field(entry, "last");
  if (!(last > 0)) return util::make_error("OKX 返回空快照");
  const double open = field(entry, "open24h");

  models::Snapshot snapshot;
  snapshot.ticker = std::string(binance_pair);
  snapshot.thscode = snapshot.ticker + std::string(kSuffix);
  snapshot.last_price = last;
  snapshot.price_change = last - open;
  // The change is computed from the 24-hour open: open 100 and last 103 give 3 and 3 percent. A
  // missing open reads 0, and the test avoids dividing by it.
  snapshot.price_change_ratio_pct = open > 0 ? (last - open) / open * 100 : 0;
  snapshot.open_price = open;
  snapshot.high_price = field(entry, "high24h");
  snapshot.low_price = field(entry, "low24h");
  snapshot.prev_price = open;
  snapshot.volume = field(entry, "vol24h");
  snapshot.turnover = field(entry, "volCcy24h");
  if (auto ts = entry.find("ts"); ts != entry.end()) snapshot.timestamp = digit_text_int64(*ts);
  return snapshot;
}

}  // namespace providers::crypto

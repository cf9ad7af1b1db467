/*
 * Decodes a reply in two stages: parse_envelope checks the outer object and hands on its `data`
 * unexamined, then the row readers turn single rows into structs. Envelope members are checked
 * here directly, while rows go through a RowReader, whose finish returns either the filled struct
 * or the first fault. The value of `code` is not judged: any 32-bit number gives a successful
 * result.
 */
#include "providers/fuyao/wire.hpp"

#include <limits>

#include "net/json_body.hpp"
#include "providers/bar_text.hpp"
#include "providers/fuyao/row_reader.hpp"

namespace providers::fuyao {
namespace {

using nlohmann::json;

const json* present(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Leaves `out` unchanged when the value does not read as a 64-bit integer.
bool read_i64(const json& value, std::int64_t& out) {
  const std::optional<std::int64_t> read = bar_text::json_int64(value);
  if (read) out = *read;
  return read.has_value();
}

}  // namespace

util::Result<ApiEnvelope> parse_envelope(std::string_view body) {
  auto value = net::parse_json_body(body, net::DuplicateKeys::kReject);
  if (!value) return util::make_error(value.error());
  if (!value->is_object()) return util::make_error("expected an object for the reply");
  ApiEnvelope envelope;
  const json* code = present(*value, "code");
  std::int64_t code_value = 0;
  if (code == nullptr) return util::make_error("missing field `code`");
  // Read as 64 bits first, so 3000000000 is refused against the limit 2147483647 instead of being
  // altered by the cast below.
  if (!read_i64(*code, code_value) || code_value < std::numeric_limits<std::int32_t>::min() ||
      code_value > std::numeric_limits<std::int32_t>::max()) {
    return util::make_error("expected a 32-bit integer for `code`");
  }
  envelope.code = static_cast<std::int32_t>(code_value);
  if (const json* message = present(*value, "message")) {
    if (!message->is_string()) return util::make_error("expected a string for `message`");
    envelope.message = message->get<std::string>();
  }
  // The subtree is moved out of the local document, which saves a deep copy; otherwise `data`
  // keeps its default null.
  if (present(*value, "data")) envelope.data = std::move(value->at("data"));
  return envelope;
}

namespace detail {
// Two layers of result: an error means an unreadable stamp, while a success holding no value means
// it was absent or null.
util::Result<std::optional<std::int64_t>> read_container_stamp(const json& data) {
  const json* stamp = present(data, "timestamp");
  if (stamp == nullptr) return std::optional<std::int64_t>();
  std::int64_t value = 0;
  if (!read_i64(*stamp, value)) return util::make_error("expected a 64-bit integer for `timestamp`");
  return std::optional<std::int64_t>(value);
}
}  // namespace detail

// An empty object is a valid row here and leaves every field unset.
util::Result<RawTicker> read_raw_ticker(const json& row) {
  RowReader reader(row);
  RawTicker ticker;
  reader.text("thscode", ticker.thscode);
  reader.text("ticker", ticker.ticker);
  reader.text("name", ticker.name);
  reader.text("exchange", ticker.exchange);
  reader.text("asset_type", ticker.asset_type);
  reader.text("currency", ticker.currency);
  return reader.finish(std::move(ticker));
}

util::Result<RawSnapshot> read_raw_snapshot(const json& row) {
  RowReader reader(row);
  RawSnapshot snapshot;
  reader.text("thscode", snapshot.thscode);
  reader.text("ticker", snapshot.ticker);
  reader.number("last_price", snapshot.last_price);
  reader.number("price_change", snapshot.price_change);
  reader.number("price_change_ratio_pct", snapshot.price_change_ratio_pct);
  reader.number("open_price", snapshot.open_price);
  reader.number("high_price", snapshot.high_price);
  reader.number("low_price", snapshot.low_price);
  reader.number("prev_price", snapshot.prev_price);
  reader.number("volume", snapshot.volume);
  reader.number("turnover", snapshot.turnover);
  return reader.finish(std::move(snapshot));
}

util::Result<RawCandle> read_raw_candle(const json& row) {
  RowReader reader(row);
  RawCandle candle;
  // Zero is also the struct's default, so only a required read tells a real stamp from a missing
  // one. Being first, its fault wins over that of a bad price.
  reader.required_i64("date_ms", candle.date_ms);
  reader.number("open_price", candle.open_price);
  reader.number("high_price", candle.high_price);
  reader.number("low_price", candle.low_price);
  reader.number("close_price", candle.close_price);
  reader.number("volume", candle.volume);
  reader.number("turnover", candle.turnover);
  return reader.finish(std::move(candle));
}

}  // namespace providers::fuyao

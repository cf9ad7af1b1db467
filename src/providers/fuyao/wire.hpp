#pragma once
// The reply format of the Fuyao data service and its typed rows, with strict readers: a member of
// the wrong JSON type, a missing required member or a key named twice makes the reply unreadable.
// Absent and null members mean the same. Pure and thread-safe; error texts are causes (English).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace providers::fuyao {

// The envelope of every reply. `data` is null when absent or null.
struct ApiEnvelope {
  std::int32_t code = 0;
  std::optional<std::string> message;
  nlohmann::json data;
};

// The `data` of most endpoints: an optional stamp and the rows.
template <typename Row>
struct ItemsContainer {
  std::optional<std::int64_t> timestamp;  // epoch milliseconds
  std::vector<Row> item;
};

struct RawTicker {
  std::optional<std::string> thscode, ticker, name, exchange, asset_type, currency;
};

struct RawSnapshot {
  std::optional<std::string> thscode, ticker;
  std::optional<double> last_price, price_change, price_change_ratio_pct, open_price, high_price,
      low_price, prev_price, volume, turnover;
};

struct RawCandle {
  std::int64_t date_ms = 0;  // required
  std::optional<double> open_price, high_price, low_price, close_price, volume, turnover;
};

// Decodes a whole reply body into its envelope (rejecting duplicate keys anywhere).
util::Result<ApiEnvelope> parse_envelope(std::string_view body);

// Row readers (the row must be an object).
util::Result<RawTicker> read_raw_ticker(const nlohmann::json& row);
util::Result<RawSnapshot> read_raw_snapshot(const nlohmann::json& row);
util::Result<RawCandle> read_raw_candle(const nlohmann::json& row);

// Reads an ItemsContainer: an object whose `timestamp` is an integer or null and whose `item`
// is an array of rows (absent: no rows; null: unreadable).
template <typename Row>
util::Result<ItemsContainer<Row>> read_items(
    const nlohmann::json& data, const std::function<util::Result<Row>(const nlohmann::json&)>& read_row);

}  // namespace providers::fuyao

#include "providers/fuyao/wire_items.inl"

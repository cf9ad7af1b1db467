#pragma once
// Reading records and command arguments from JSON. A reader takes a JSON object; keys may come in
// any order; unknown keys are ignored; every field is required unless read as optional (absent or
// null then reads as none). Types must match: strings for texts, booleans for flags, integers
// (never fractional, within range) for integer fields, any number for doubles; a JSON value field
// takes anything, null included. Failures are texts in the JSON reader's wording:
//   "missing field `key`", "duplicate field `key`",
//   "invalid type: <found>, expected <what>" (e.g. "invalid type: null, expected f64").
// Pure, any thread.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/candle.hpp"
#include "models/records.hpp"
#include "models/ticker_info.hpp"
#include "util/result.hpp"

namespace models {

// Parses a JSON argument text. A key that occurs twice in one object fails with
// "duplicate field `key`"; malformed JSON (invalid UTF-8 included) fails with the parser's text.
util::Result<nlohmann::json> parse_arguments(std::string_view text);

// The field types a reader converts: texts, signed and unsigned integers, doubles, flags.
template <typename T>
concept ScalarField = std::same_as<T, std::string> || std::same_as<T, std::int64_t> ||
                      std::same_as<T, std::uint64_t> || std::same_as<T, double> ||
                      std::same_as<T, bool>;

// Reads the fields of one JSON object, keeping the first failure. Usage:
//   ObjectReader r(value, "struct Candle");
//   r.required("time", candle.time); ...
//   if (!r.ok()) return util::make_error(r.error());
// The referenced JSON value must outlive the reader.
class ObjectReader {
 public:
  // `expecting` names the record ("struct Candle"); when `value` is not an object the reader
  // starts failed with "invalid type: <found>, expected <expecting>".
  ObjectReader(const nlohmann::json& value, std::string_view expecting);

  template <ScalarField T>
  void required(std::string_view key, T& out);
  void required(std::string_view key, nlohmann::json& out);  // any value, null included

  template <ScalarField T>
  void optional(std::string_view key, std::optional<T>& out);

  // The member `key`, or null when absent (or when the reader already failed). For nested
  // records read with their own reader.
  const nlohmann::json* find(std::string_view key) const;
  // Records a failure (the first one is kept).
  void fail(std::string message);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const nlohmann::json* member(std::string_view key, bool required);

  const nlohmann::json& value_;
  std::string error_;
};

// "invalid type: <what `value` is>, expected <expecting>".
std::string invalid_type_message(const nlohmann::json& value, std::string_view expecting);

util::Result<Candle> read_candle(const nlohmann::json& value);
util::Result<WatchlistItem> read_watchlist_item(const nlohmann::json& value);
util::Result<DrawingRecord> read_drawing(const nlohmann::json& value);
util::Result<PineScriptRecord> read_pine_script(const nlohmann::json& value);
util::Result<AlertRecord> read_alert(const nlohmann::json& value);
util::Result<SymbolNoteRecord> read_symbol_note(const nlohmann::json& value);
util::Result<LayoutRecord> read_layout(const nlohmann::json& value);
util::Result<PositionRecord> read_position(const nlohmann::json& value);

// Reads a JSON array with `read_one` per element; a non-array fails with
// "invalid type: <found>, expected a sequence"; the first failing element fails the whole list.
template <typename T>
util::Result<std::vector<T>> read_list(const nlohmann::json& value,
                                       util::Result<T> (*read_one)(const nlohmann::json&)) {
  if (!value.is_array()) return util::make_error(invalid_type_message(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto item = read_one(element);
    if (!item.ok()) return util::make_error(item.error());
    out.push_back(std::move(item).value());
  }
  return out;
}

}  // namespace models

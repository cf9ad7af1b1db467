/*
 * Turns JSON text and parsed JSON values into typed records, with failures reported as text.
 * parse_arguments handles the raw text, and the read_* functions then each wrap one value in an
 * ObjectReader and pull out its fields by key. The reader holds the first failure in error_; once
 * that is set, later reads find nothing and record nothing, so the record functions run straight
 * through without checking between fields. finish comes last and hands back either the stored
 * error or the filled record.
 */
#include "models/arg_reader.hpp"

#include <limits>
#include <set>

#include "models/json_writer.hpp"

namespace models {
namespace {

// The key goes in unescaped, exactly as it appeared.
std::string backticked(std::string_view key) {
  std::string out = "`";
  out.append(key);
  out.push_back('`');
  return out;
}

}  // namespace

// Builds both halves from the stored JSON kind, so 1.5 read for an integer gives "invalid type:
// floating point `1.5`, expected i64". Arrays and objects are named by kind only, which keeps
// large contents out of the message.
std::string invalid_type_message(const nlohmann::json& value, std::string_view expecting) {
  std::string found;
  switch (value.type()) {
    case nlohmann::json::value_t::null: found = "null"; break;
    case nlohmann::json::value_t::boolean: found = value.get<bool>() ? "boolean `true`" : "boolean `false`"; break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: found = "integer " + backticked(dump_json_value(value)); break;
    case nlohmann::json::value_t::number_float: found = "floating point " + backticked(dump_json_value(value)); break;
    // No backticks here, unlike the numbers: the dumped text stands as it is.
    case nlohmann::json::value_t::string: found = "string " + dump_json_value(value); break;
    case nlohmann::json::value_t::array: found = "sequence"; break;
    case nlohmann::json::value_t::object: found = "map"; break;
    // Reached by the library's remaining kinds, binary and discarded.
    default: found = "value"; break;
  }
  std::string out = "invalid type: ";
  out += found;
  out += ", expected ";
  out.append(expecting);
  return out;
}

// Duplicates have to be caught during parsing, because the finished object holds one value per key
// and no longer shows that another was there.
util::Result<nlohmann::json> parse_arguments(std::string_view text) {
  // One key set per object still open, innermost last. {"a":{"a":1}} passes because the two keys
  // land in different sets, while {"a":1,"a":2} fails with "duplicate field `a`".
  std::vector<std::set<std::string>> seen_keys;
  std::string duplicate;
  auto callback = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) {
      seen_keys.emplace_back();
    } else if (event == E::object_end) {
      // Dropping the set on close gives sibling objects in an array a fresh start, so they may
      // share keys.
      if (!seen_keys.empty()) seen_keys.pop_back();
    } else if (event == E::key && !seen_keys.empty() && duplicate.empty()) {
      // On a key event the parser passes the key itself as a string value.
      const auto& key = parsed.get_ref<const std::string&>();
      if (!seen_keys.back().insert(key).second) duplicate = key;
    }
    // Returning false would make the parser discard the element, so duplicates are noted and
    // parsing goes on.
    return true;
  };
  try {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), callback);
    // Looked at only after a complete parse: text that is both malformed and has a duplicate
    // reports the parser's error, since the throw skips this line.
    if (!duplicate.empty()) return util::make_error("duplicate field " + backticked(duplicate));
    return value;
  } catch (const nlohmann::json::exception& e) {
    return util::make_error(e.what());
  }
}

// Keeps a reference, not a copy. A value that is not an object sets error_ at once, which turns
// every following read into a no-op.
ObjectReader::ObjectReader(const nlohmann::json& value, std::string_view expecting) : value_(value) {
  if (!value.is_object()) error_ = invalid_type_message(value, expecting);
}

// An empty error_ is what ok() takes as success, so a message must not be empty to count as a
// failure.
void ObjectReader::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

// Returns a pointer into the caller's JSON, valid only as long as that value is. Absence is not
// recorded as a failure here; member does that for required keys.
const nlohmann::json* ObjectReader::find(std::string_view key) const {
  if (!ok()) return nullptr;
  auto it = value_.find(key);
  return it == value_.end() ? nullptr : &*it;
}

// Null means absent or already failed, and callers treat both alike. A key present with JSON null
// gives a non-null pointer, leaving the caller to decide about it.
const nlohmann::json* ObjectReader::member(std::string_view key, bool required) {
  if (!ok()) return nullptr;
  const nlohmann::json* found = find(key);
  if (found == nullptr && required) fail("missing field " + backticked(key));
  return found;
}

namespace {

// Each reader converts a present, non-null value, or refuses it.
bool read_scalar(const nlohmann::json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

// Integers only: a fractional or out-of-range number is refused.
bool read_scalar(const nlohmann::json& v, std::int64_t& out) {
  // is_number_integer is true for unsigned storage too, so the second test leaves this branch only
  // the signed values.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return true;
  }
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 9223372036854775807 passes and 9223372036854775808 is refused; without the check the cast
    // would turn it negative.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  return false;
}

bool read_scalar(const nlohmann::json& v, std::uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return true;
  }
  // The parser stores non-negative integers as unsigned, but a value built in code may be signed.
  // Negatives are refused because -1 would otherwise wrap to 18446744073709551615.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v.get<std::int64_t>());
    return true;
  }
  return false;
}

// Takes integers as well, so 10 reads as 10.0; integers beyond 2^53 may be rounded.
bool read_scalar(const nlohmann::json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

// Only true and false pass; 0, 1 and "true" are refused.
bool read_scalar(const nlohmann::json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// What a refusal says the field expected.
template <typename T> constexpr std::string_view kTypeName = {};
template <> constexpr std::string_view kTypeName<std::string> = "a string";
// type_failure compares against the texts "i64" and "u64", so a change here must be made there
// too.
template <> constexpr std::string_view kTypeName<std::int64_t> = "i64";
template <> constexpr std::string_view kTypeName<std::uint64_t> = "u64";
template <> constexpr std::string_view kTypeName<double> = "f64";
template <> constexpr std::string_view kTypeName<bool> = "a boolean";

// The expectation text of a field type; integers out of range get serde's "invalid value" form.
std::string type_failure(const nlohmann::json& v, std::string_view type_name) {
  // Called only after read_scalar refused, so an integer meeting an integer type must be out of
  // range: -1 for u64 gives "invalid value: integer `-1`, expected u64". Integers too large for 64
  // bits are parsed as floating point and get the "invalid type" form instead.
  bool integral = v.is_number_integer();
  if (integral && (type_name == "i64" || type_name == "u64")) {
    return "invalid value: integer " + backticked(dump_json_value(v)) + ", expected " + std::string(type_name);
  }
  return invalid_type_message(v, type_name);
}

}  // namespace

// JSON null counts as present and is then refused by read_scalar, so it reports a type failure,
// not a missing field.
template <ScalarField T>
void ObjectReader::required(std::string_view key, T& out) {
  const nlohmann::json* v = member(key, true);
  if (v != nullptr && !read_scalar(*v, out)) fail(type_failure(*v, kTypeName<T>));
}

template <ScalarField T>
void ObjectReader::optional(std::string_view key, std::optional<T>& out) {
  const nlohmann::json* v = member(key, false);
  // Also taken once the reader has failed, so `out` is cleared then as well.
  if (v == nullptr || v->is_null()) {
    out.reset();
    return;
  }
  // Converted into a temporary, so a refused value leaves `out` as it was.
  T read{};
  if (read_scalar(*v, read)) out = std::move(read); else fail(type_failure(*v, kTypeName<T>));
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here. A new ScalarField type needs a read_scalar overload, a kTypeName text and
// both instantiations.
template void ObjectReader::required(std::string_view, std::string&);
template void ObjectReader::required(std::string_view, std::int64_t&);
template void ObjectReader::required(std::string_view, std::uint64_t&);
template void ObjectReader::required(std::string_view, double&);
template void ObjectReader::required(std::string_view, bool&);
template void ObjectReader::optional(std::string_view, std::optional<std::string>&);
template void ObjectReader::optional(std::string_view, std::optional<std::int64_t>&);
template void ObjectReader::optional(std::string_view, std::optional<std::uint64_t>&);
template void ObjectReader::optional(std::string_view, std::optional<double>&);
template void ObjectReader::optional(std::string_view, std::optional<bool>&);

// Copies the value whole, with no type check, so the field outlives the source JSON.
void ObjectReader::required(std::string_view key, nlohmann::json& out) {
  const nlohmann::json* v = member(key, true);
  if (v != nullptr) out = *v;
}

namespace {

// Must follow the last read, since it looks at the error once; on failure the partly filled record
// is dropped.
template <typename T>
util::Result<T> finish(const ObjectReader& reader, T record) {
  if (!reader.ok()) return util::make_error(reader.error());
  return record;
}

}  // namespace

// The order of the reads decides which failure is reported: with "time" and "volume" both missing,
// the message names `time`. Nothing relates the fields to each other, such as high to low.
util::Result<Candle> read_candle(const nlohmann::json& value) {
  ObjectReader r(value, "struct Candle");
  Candle c;
  r.required("time", c.time);
  r.required("date_ms", c.date_ms);
  r.required("open", c.open);
  r.required("high", c.high);
  r.required("low", c.low);
  r.required("close", c.close);
  r.required("volume", c.volume);
  r.required("turnover", c.turnover);
  return finish(r, c);
}

util::Result<WatchlistItem> read_watchlist_item(const nlohmann::json& value) {
  ObjectReader r(value, "struct WatchlistItem");
  WatchlistItem w;
  r.required("thscode", w.thscode);
  r.required("ticker", w.ticker);
  r.required("name", w.name);
  r.required("exchange", w.exchange);
  r.required("asset_type", w.asset_type);
  return finish(r, std::move(w));
}

util::Result<DrawingRecord> read_drawing(const nlohmann::json& value) {
  ObjectReader r(value, "struct DrawingRecord");
  DrawingRecord d;
  r.required("id", d.id);
  r.required("symbol", d.symbol);
  r.required("layout_id", d.layout_id);
  r.required("tool_type", d.tool_type);
  r.required("points", d.points);
  r.required("style", d.style);
  r.required("locked", d.locked);
  r.required("visible", d.visible);
  r.required("created_at", d.created_at);
  r.required("updated_at", d.updated_at);
  return finish(r, std::move(d));
}

util::Result<PineScriptRecord> read_pine_script(const nlohmann::json& value) {
  ObjectReader r(value, "struct PineScriptRecord");
  PineScriptRecord p;
  r.required("id", p.id);
  r.required("name", p.name);
  r.required("source", p.source);
  r.required("enabled", p.enabled);
  r.required("params", p.params);
  r.required("updated_at", p.updated_at);
  return finish(r, std::move(p));
}

util::Result<AlertRecord> read_alert(const nlohmann::json& value) {
  ObjectReader r(value, "struct AlertRecord");
  AlertRecord a;
  r.required("id", a.id);
  r.required("symbol", a.symbol);
  r.required("name", a.name);
  r.required("condition", a.condition);
  r.required("threshold", a.threshold);
  r.required("note", a.note);
  r.required("enabled", a.enabled);
  // The one field here that may be missing or null; both leave it without a value.
  r.optional("triggered_at", a.triggered_at);
  r.required("created_at", a.created_at);
  return finish(r, std::move(a));
}

util::Result<SymbolNoteRecord> read_symbol_note(const nlohmann::json& value) {
  ObjectReader r(value, "struct SymbolNoteRecord");
  SymbolNoteRecord n;
  r.required("symbol", n.symbol);
  r.required("content", n.content);
  r.required("updated_at", n.updated_at);
  return finish(r, std::move(n));
}

util::Result<LayoutRecord> read_layout(const nlohmann::json& value) {
  ObjectReader r(value, "struct LayoutRecord");
  LayoutRecord l;
  r.required("id", l.id);
  r.required("name", l.name);
  r.required("config", l.config);
  r.required("updated_at", l.updated_at);
  return finish(r, std::move(l));
}

util::Result<PositionRecord> read_position(const nlohmann::json& value) {
  ObjectReader r(value, "struct PositionRecord");
  PositionRecord p;
  r.required("symbol", p.symbol);
  r.required("cost_price", p.cost_price);
  r.required("quantity", p.quantity);
  r.required("note", p.note);
  r.required("updated_at", p.updated_at);
  return finish(r, std::move(p));
}

}  // namespace models

/*
 * Turns members of one JSON row into typed optionals. Each read goes through find, which returns
 * nothing once a fault is set, so callers list their reads unchecked and ask finish once at the
 * end.
 */
#include "providers/fuyao/row_reader.hpp"

namespace providers::fuyao {

RowReader::RowReader(const nlohmann::json& row) : row_(row) {
  if (!row.is_object()) fault_ = "expected an object for a row";
}

void RowReader::text(const char* key, std::optional<std::string>& out) {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return;
  if (!value->is_string()) return fail(key, "a string");
  out = value->get<std::string>();
}

void RowReader::number(const char* key, std::optional<double>& out) {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return;
  if (!value->is_number()) return fail(key, "a number");
  out = value->get<double>();
}

void RowReader::required_i64(const char* key, std::int64_t& out) {
  if (!fault_.empty()) return;
  std::optional<std::int64_t> read;
  integer(key, read);
  // An unset `read` can mean absent or of the wrong type; this check keeps a type fault from being
  // overwritten by the missing-field text.
  if (!fault_.empty()) return;
  if (!read) {
    fault_ = std::string("missing field `") + key + "`";
    return;
  }
  out = *read;
}

const nlohmann::json* RowReader::find(const char* key) const {
  if (!fault_.empty()) return nullptr;
  const auto it = row_.find(key);
  return it == row_.end() || it->is_null() ? nullptr : &*it;
}

// Runs only after find returned a member, so fault_ is still empty here.
void RowReader::fail(const char* key, const char* expected) {
  fault_ = std::string("expected ") + expected + " for `" + key + "`";
}

}  // namespace providers::fuyao

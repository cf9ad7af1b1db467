#pragma once
// Typed optional members of one Fuyao reply row, read strictly: absent and null members are left
// unset, a member of another JSON type is the row's fault, and the first fault is kept (later reads
// do nothing). Pure; one reader per row, on one thread. Fault texts are causes (English).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "providers/bar_text.hpp"
#include "util/result.hpp"

namespace providers::fuyao {

class RowReader {
 public:
  // `row` must outlive the reader; a row that is no object is a fault at once.
  explicit RowReader(const nlohmann::json& row);

  void text(const char* key, std::optional<std::string>& out);
  void number(const char* key, std::optional<double>& out);
  // A JSON integer within the range of `Int` (32 or 64 bits).
  template <typename Int>
  void integer(const char* key, std::optional<Int>& out) {
    const nlohmann::json* value = find(key);
    if (value == nullptr) return;
    const std::optional<std::int64_t> read = bar_text::json_int64(*value);
    if (!read || *read < std::numeric_limits<Int>::min() || *read > std::numeric_limits<Int>::max()) {
      return fail(key, sizeof(Int) == 4 ? "a 32-bit integer" : "a 64-bit integer");
    }
    out = static_cast<Int>(*read);
  }
  // A member that must be present (and not null) and be a 64-bit integer.
  void required_i64(const char* key, std::int64_t& out);

  // `value` when no read failed, else the first fault.
  template <typename T>
  util::Result<T> finish(T value) const {
    if (!fault_.empty()) return util::make_error(fault_);
    return value;
  }

 private:
  // The member, or null when absent, null or after a fault.
  const nlohmann::json* find(const char* key) const;
  void fail(const char* key, const char* expected);

  const nlohmann::json& row_;
  std::string fault_;
};

}  // namespace providers::fuyao

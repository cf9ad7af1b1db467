#pragma once
// A compact JSON text writer that keeps keys in the order they are written, as the records'
// JSON forms require. Numbers: integers as JSON integers, doubles in the shortest form that reads
// back to the same value, non-finite doubles as null. Strings: escaped; invalid UTF-8 bytes become
// U+FFFD, so writing never fails. Carried JSON values are written with the members of each object
// in ascending byte order of their keys. Not thread-safe; one writer per text.
//
// The text grows in a buffer written through a raw cursor: numbers go straight into it, and keys
// and texts that need no escaping are copied whole. Reading the text trims that buffer, so even
// text() must not race with another use of the same writer.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "models/json_number.hpp"

#include <nlohmann/json_fwd.hpp>

namespace models {

class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::size_t reserve) { out_.reserve(reserve); }

  // Makes room for `more` bytes past the text written so far (a size estimate; never required).
  void reserve(std::size_t more);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Writes `"name":`; the next value call writes the member's value.
  void key(std::string_view name) {
    if (!plain(name)) return escaped_key(name);
    char* p = room(name.size() + 4);
    if (need_comma_) *p++ = ',';
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    used_ = static_cast<std::size_t>(p - out_.data());
    need_comma_ = false;
  }

  void string(std::string_view text);
  void int64(std::int64_t value);
  void uint64(std::uint64_t value);
  void number(double value) {
    char* p = room(kJsonNumberMaxLength + 1);
    if (need_comma_) *p++ = ',';
    need_comma_ = true;
    used_ = static_cast<std::size_t>(write_json_number(p, value) - out_.data());
  }
  void boolean(bool value);
  void null();
  void json(const nlohmann::json& value);

  void optional_string(const std::optional<std::string>& text);
  void optional_int64(const std::optional<std::int64_t>& value);
  void optional_number(const std::optional<double>& value);

  // Members: key followed by the value.
  void member(std::string_view name, std::string_view text) { key(name); string(text); }
  void member(std::string_view name, const char* text) { key(name); string(text); }
  void member(std::string_view name, const std::string& text) { key(name); string(text); }
  void member(std::string_view name, std::int64_t value) { key(name); int64(value); }
  void member(std::string_view name, double value) { key(name); number(value); }
  void member(std::string_view name, bool value) { key(name); boolean(value); }
  void member(std::string_view name, const nlohmann::json& value) { key(name); json(value); }
  void member(std::string_view name, const std::optional<std::string>& v) { key(name); optional_string(v); }
  void member(std::string_view name, const std::optional<std::int64_t>& v) { key(name); optional_int64(v); }
  void member(std::string_view name, const std::optional<double>& v) { key(name); optional_number(v); }

  // Appends `json_text`, which must already be a complete JSON value.
  void raw(std::string_view json_text);

  const std::string& text() const& {
    out_.resize(used_);
    return out_;
  }
  std::string take() && {
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  // True when `text` is ASCII with nothing to escape, so it is written as it stands.
  static bool plain(std::string_view text) {
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
  }

  // Room for `more` bytes at the cursor; returns the cursor.
  char* room(std::size_t more) {
    if (out_.size() - used_ < more) grow(more);
    return out_.data() + used_;
  }
  void grow(std::size_t more);
  void separate();
  void escaped_key(std::string_view name);
  // Appends `bytes` at the cursor.
  void put(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Bytes [0, used_) are the text; the rest is room, trimmed away when the text is read.
  mutable std::string out_;
  std::size_t used_ = 0;
  bool need_comma_ = false;
};

// Appends `text` to `out` as a JSON string literal (quotes included); invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Appends the shortest text of `value` that reads back to the same double; non-finite gives "null".
void append_json_number(std::string& out, double value);

// Compact JSON text of `value`, object members in ascending byte order, invalid UTF-8 replaced.
std::string dump_json_value(const nlohmann::json& value);

}  // namespace models

/*
 * Builds compact JSON text by copying bytes to a cursor, `used_`, inside a string kept longer than
 * the text so far. Value calls first settle the comma owed from the value before and then leave
 * one owed; opening a container or writing a key clears it. Callers must therefore pair begins
 * with ends and follow each key with one value, since nesting is not tracked. The free functions
 * below append to an ordinary string instead, and the writer falls back on them for text that
 * needs escaping.
 */
#include "models/json_writer.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace models {

namespace {

// Room is zero-filled in steps of this size, so the fill stays just ahead of the writing.
constexpr std::size_t kFillStep = 16 * 1024;

}  // namespace

void JsonWriter::reserve(std::size_t more) {
  if (out_.capacity() < used_ + more) out_.reserve(used_ + more);
}

// Called by room() when fewer than `more` bytes lie past the cursor. Capacity at least doubles
// when it is too small, so repeated appends stay cheap. The resize is capped at capacity, which by
// then covers `need`, so it never reallocates. With 100 bytes used, capacity 200 and `more` 150,
// `need` is 250 and at least 400 bytes are reserved.
void JsonWriter::grow(std::size_t more) {
  const std::size_t need = used_ + more;
  if (need > out_.capacity()) out_.reserve(std::max(need, 2 * out_.capacity()));
  out_.resize(std::min(out_.capacity(), std::max(need, out_.size() + kFillStep)));
}

void JsonWriter::separate() {
  if (need_comma_) put(",");
  need_comma_ = true;
}

void JsonWriter::begin_object() {
  separate();
  put("{");
  need_comma_ = false;
}

void JsonWriter::end_object() {
  put("}");
  need_comma_ = true;
}

void JsonWriter::begin_array() {
  separate();
  put("[");
  need_comma_ = false;
}

void JsonWriter::end_array() {
  put("]");
  need_comma_ = true;
}

void JsonWriter::escaped_key(std::string_view name) {
  string(name);
  put(":");
  // string() has just left a comma owed; clearing it lets the member's value follow the colon
  // directly.
  need_comma_ = false;
}

void JsonWriter::string(std::string_view text) {
  if (plain(text)) {
    // Three extra bytes cover a possible comma and the two quotes. All the room is taken at once
    // because a later grow() could move the buffer and leave `p` dangling.
    char* p = room(text.size() + 3);
    if (need_comma_) *p++ = ',';
    *p++ = '"';
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '"';
    used_ = static_cast<std::size_t>(p - out_.data());
    need_comma_ = true;
    return;
  }
  separate();
  // The spare room must go before appending, or the literal would land after the zero fill instead
  // of after the text. separate() has to run earlier, since its put() may extend the buffer again.
  out_.resize(used_);
  append_json_string(out_, text);
  used_ = out_.size();
}

void JsonWriter::int64(std::int64_t value) {
  char* p = room(kJsonIntegerMaxLength + 1);
  if (need_comma_) *p++ = ',';
  need_comma_ = true;
  used_ = static_cast<std::size_t>(write_json_integer(p, value) - out_.data());
}

void JsonWriter::uint64(std::uint64_t value) {
  char* p = room(kJsonIntegerMaxLength + 1);
  if (need_comma_) *p++ = ',';
  need_comma_ = true;
  used_ = static_cast<std::size_t>(write_json_integer(p, value) - out_.data());
}

void JsonWriter::boolean(bool value) {
  separate();
  put(value ? "true" : "false");
}

void JsonWriter::null() {
  separate();
  put("null");
}

void JsonWriter::json(const nlohmann::json& value) {
  separate();
  put(dump_json_value(value));
}

void JsonWriter::optional_string(const std::optional<std::string>& text) {
  if (text) string(*text); else null();
}

void JsonWriter::optional_int64(const std::optional<std::int64_t>& value) {
  if (value) int64(*value); else null();
}

void JsonWriter::optional_number(const std::optional<double>& value) {
  if (value) number(*value); else null();
}

void JsonWriter::raw(std::string_view json_text) {
  separate();
  put(json_text);
}

void append_json_number(std::string& out, double value) {
  char buf[kJsonNumberMaxLength];
  out.append(buf, write_json_number(buf, value));
}

namespace {

// Returns the length of the well-formed sequence at `pos`, or 0 if there is none. E2 82 AC gives
// 0x2, then 0x82, then 0x20AC, so 3.
std::size_t valid_utf8_length(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t len;
  char32_t cp;
  if (lead < 0xC2) return 0;  // continuation byte, overlong lead, or ASCII (handled by caller)
  if (lead < 0xE0) { len = 2; cp = lead & 0x1F; }
  else if (lead < 0xF0) { len = 3; cp = lead & 0x0F; }
  else if (lead < 0xF5) { len = 4; cp = lead & 0x07; }
  else return 0;
  if (pos + len > text.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects code points written in more bytes than they need, surrogates, and values past
  // U+10FFFF: ED A0 80 decodes to 0xD800 and gives 0.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
          if (c < 0x20) {
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    std::size_t len = valid_utf8_length(text, i);
    // Only one byte is skipped, so decoding resumes at the very next one: E2 82 41 becomes two
    // U+FFFD and then "A".
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out.push_back('"');
}

std::string dump_json_value(const nlohmann::json& value) {
  // Indent -1 puts everything on one line, `false` leaves non-ASCII characters unescaped, and
  // `replace` avoids the exception dump() otherwise throws on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace models

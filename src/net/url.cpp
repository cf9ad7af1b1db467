/*
 * Turns outside text into URL parts by escaping byte by byte, so a multi-byte UTF-8 character
 * becomes several escapes. Form encoding serves the query and path encoding serves single
 * segments; the two differ only in the treatment of space, "*" and "~".
 */
#include "net/url.hpp"

namespace net {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// High nibble first: a comma is 0x2C and gives "%2C". The unsigned parameter keeps both indexes
// within 0..15 for bytes from 0x80 up.
void append_escaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

void append_form_encoded(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_escaped(out, c);
    }
  }
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  append_form_encoded(out, text);
  return out;
}

std::string encode_path_segment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string build_query(const QueryPairs& query) {
  std::string out;
  for (const auto& [key, value] : query) {
    // An empty `out` means the first pair, since even an empty key and value leave "=" behind.
    if (!out.empty()) out.push_back('&');
    append_form_encoded(out, key);
    out.push_back('=');
    append_form_encoded(out, value);
  }
  return out;
}

std::string with_query(std::string_view url, const QueryPairs& query) {
  std::string out(url);
  if (!query.empty()) {
    out.push_back('?');
    out += build_query(query);
  }
  return out;
}

}  // namespace net

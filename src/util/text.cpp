/*
 * Trims white space and changes letter case in UTF-8 text. Trimming decodes one code point at a
 * time from each end and stops at the first that is not white space or does not decode, so
 * malformed bytes stay; the copying trim and the blank test build on it. Full Unicode upper-casing
 * goes through UTF-16 with ICU and falls back to the ASCII mapping when a conversion fails.
 */
#include "util/text.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace util {
namespace {

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0 when the bytes there
// are not a valid sequence.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  std::size_t len = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + len > text.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point allowed for each length, indexed by `len`. It rejects overlong forms: C0
  // A0 decodes to 0x20 with length 2, below 0x80, so it is not taken for a space.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

// Start of the UTF-8 sequence that ends right before `end` (at most 4 bytes back).
std::size_t last_sequence_start(std::string_view text, std::size_t end) {
  // `end` must be above 0, or the subtraction wraps; trim() calls this only while `end > begin`.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    std::size_t len = decode_utf8(text, begin, cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = last_sequence_start(text, end);
    // Stray continuation bytes can lead the walk back into the part already trimmed: in E3 80 80
    // 80 the front loop sets `begin` to 3, yet the walk from 4 reaches 0. The last byte is then
    // kept.
    if (start < begin) break;
    char32_t cp = 0;
    std::size_t len = decode_utf8(text, start, cp);
    // The sequence must fill the whole gap up to `end`: in 41 20 80 the space decodes with length
    // 1 but the gap is 2, so nothing is cut.
    if (len != end - start || !is_unicode_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string trimmed(std::string_view text) { return std::string(trim(text)); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_upper(std::string_view text) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_len = 0;
  // One UTF-8 byte yields at most one UTF-16 unit, replacements included; the extra unit leaves
  // room for a terminator.
  std::vector<UChar> utf16(text.size() + 1);
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_len, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return ascii_upper(text);
  // Upper-casing may lengthen the text (up to three code units per unit).
  std::vector<UChar> upper(static_cast<std::size_t>(utf16_len) * 3 + 1);
  status = U_ZERO_ERROR;
  int32_t upper_len = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), utf16.data(), utf16_len,
                                   "", &status);
  if (U_FAILURE(status)) return ascii_upper(text);
  // A UTF-16 unit needs at most three UTF-8 bytes; the resize below cuts off the surplus.
  std::string out(static_cast<std::size_t>(upper_len) * 3 + 1, '\0');
  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, upper.data(), upper_len, &status);
  if (U_FAILURE(status)) return ascii_upper(text);
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace util

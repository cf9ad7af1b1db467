#pragma once
// Text helpers shared by every module that reads texts from the page or from quote services.
// All functions are pure and may be called from any thread.

#include <string>
#include <string_view>

namespace util {

// True for a code point with the Unicode White_Space property (ASCII blanks, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_space(char32_t code_point);

// `text` without leading and trailing Unicode white space. Invalid UTF-8 bytes are not white space
// and are kept. The view points into `text`.
std::string_view trim(std::string_view text);

// A copy of trim(text).
std::string trimmed(std::string_view text);

// True when `text` is empty or holds only Unicode white space.
bool is_blank(std::string_view text);

// ASCII letters upper-cased, every other byte unchanged.
std::string ascii_upper(std::string_view text);

// ASCII letters lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view text);

// Full Unicode upper-case mapping (locale-independent; one character may become several, as
// "ß" becomes "SS"). Invalid UTF-8 sequences become U+FFFD.
std::string unicode_upper(std::string_view text);

// True when `text` ends with `suffix` (byte comparison).
inline bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace util

#pragma once
// Exchange labels of search and catalogue entries. Pure, any thread.

#include <optional>
#include <string>
#include <string_view>

namespace providers {

// Normalises an exchange label: the given text, or without one the thscode's suffix as written
// (".SH", ".SZ", ".BJ"; anything else gives ""), upper-cased; then "SH"/"SSE" give "SSE",
// "SZ"/"SZSE" give "SZSE", "BJ"/"BSE" give "BSE", and any other text stays (upper-cased).
std::string format_exchange(std::optional<std::string_view> exchange, std::string_view thscode);

}  // namespace providers

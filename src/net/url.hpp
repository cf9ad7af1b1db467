#pragma once
// URL building. Every value that comes from outside the program (codes, queries, keys, numbers
// formed from input) enters a URL only through these helpers, so it can never change the URL's
// structure. All functions are pure and thread-safe.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Ordered query pairs; the order is the order on the wire.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded serialisation of one key or value: ASCII letters, digits and
// `*`, `-`, `.`, `_` stay; a space becomes `+`; every other byte becomes `%XX` (upper-case hex).
// A comma becomes "%2C".
std::string form_encode(std::string_view text);

// Percent-encoding of one path segment: ASCII letters, digits and `-`, `.`, `_`, `~` stay; every
// other byte (including `/`, `?`, `#`, `%` and space) becomes `%XX`.
std::string encode_path_segment(std::string_view text);

// "k1=v1&k2=v2" with every key and value form-encoded; empty for no pairs.
std::string build_query(const QueryPairs& query);

// `url` followed by "?" and the built query, or `url` unchanged for no pairs.
std::string with_query(std::string_view url, const QueryPairs& query);

}  // namespace net

#pragma once
// Ranking of catalogue entries against a search text, and the featured instruments shown for an
// empty search. Pure functions over models::TickerInfo; safe from any thread; they never fail.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "models/ticker_info.hpp"

namespace providers::tickflow {

// The candidates that match `query`, best match first, at most `limit` of them (copies; the
// candidates are only read). A candidate gets the first class that holds, 0 being the best:
//   0  the upper-cased thscode or ticker equals the query
//   1  an all-digit query and the ticker agree once leading zeros are dropped ("700" ~ "00700")
//   2  the ticker or thscode starts with the query
//   3  the lower-cased name equals the query          4  the name starts with the query
//   5  the ticker or thscode contains the query        6  the name contains the query
// Codes are compared with ASCII letters upper-cased, names with full Unicode lower-casing, after
// trimming the query of Unicode white space. Candidates matching none are left out. Order: class,
// then byte length of the ticker, then the stored thscode byte by byte; full ties keep input
// order. An empty query puts every candidate in class 2 (0 when its thscode or ticker is empty).
// A limit of 0 gives an empty list.
std::vector<models::TickerInfo> filter_and_rank_tickers(std::span<const models::TickerInfo> candidates,
                                                        std::string_view query, std::size_t limit);

// The class (0 to 6) that `candidate` gets for `query` under the rules above, or none when it
// does not match.
std::optional<int> ticker_match_class(std::string_view query, const models::TickerInfo& candidate);

// The ten well-known instruments, in their fixed order (300750.SZ first, TSLA.US last); a new
// list on every call.
std::vector<models::TickerInfo> featured_default_tickers();

}  // namespace providers::tickflow

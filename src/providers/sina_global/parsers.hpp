#pragma once
// Readers of the Sina global answers: the real-time quote list, forex minute lines, forex daily
// lines and global-futures daily lines. Pure functions over the response text; safe from any
// thread. Failures are the Chinese error texts of the client; any remote excerpt inside them
// (a JSON reader's message) is cleaned of control characters and cut to about 200 characters.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "util/result.hpp"

namespace providers::sina_global {

// Hq symbol of the real-time list -> catalogue row.
using HqSymbolMap = std::map<std::string, const GlobalInstrument*, std::less<>>;

// The snapshots of a real-time list answer, in the order of its lines. Only lines
// `var hq_str_<symbol>="v0,v1,...";` whose symbol is in `rows` count; a row's hq symbol starting
// with "hf_" selects the futures layout (last 0, high 4, low 5, prev 7, open 8), any other the
// forex layout (last 1 or else 8, prev 3, open 5, high 6, low 7). A missing or non-positive price
// falls back in the order last, prev (last), open (prev), high (max of last and open), low (min
// of last and open). Lines without a positive last price are skipped. Every snapshot is stamped
// `now_ms`; volume and turnover are 0. Never fails: unreadable lines are skipped.
std::vector<models::Snapshot> parse_sina_hq_response(std::string_view text, const HqSymbolMap& rows,
                                                     std::int64_t now_ms);

// Bars of a forex minute-line answer: the JSON array between the first "[" and the last "]",
// elements {"d": "YYYY-MM-DD HH:MM:SS" (UTC+8), "o", "h", "l", "c"}. Elements without a readable
// time or a positive close are skipped; the result is ascending with one bar per instant (the
// first). An empty list is a success here; the client turns it into its empty-data text.
util::Result<std::vector<models::Candle>> parse_sina_minute_lines(std::string_view body);

// Bars of a forex daily answer: `var("date,open,ext,ext,close,|...")`. Pieces with fewer than 5
// fields, an unreadable date or a close that is not a positive finite number are skipped. High and
// low are the largest and smallest of the readable positive price fields (the close is one), so a
// blank field never becomes a false low of 0. Ascending, one bar per date.
util::Result<std::vector<models::Candle>> parse_sina_forex_daily(std::string_view body);

// Bars of a global-futures daily answer: the JSON array between the first "[" and the last "]",
// elements {"date": "YYYY-MM-DD", "open", "high", "low", "close", "volume"}. Elements without a
// readable date or a positive close are skipped. Ascending, one bar per date.
util::Result<std::vector<models::Candle>> parse_sina_futures_daily(std::string_view body);

// Epoch milliseconds of 00:00 UTC+8 of the calendar date `text` ("%Y-%m-%d", trimmed, nothing
// after the day), or none.
std::optional<std::int64_t> parse_sina_date_ms(std::string_view text);

}  // namespace providers::sina_global

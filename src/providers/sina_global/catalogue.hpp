#pragma once
// The built-in catalogue of forex pairs, the dollar index, metals, oil, gas and copper served by
// the Sina global quote service, with the predicates that recognise their codes and the catalogue
// search. Everything here is immutable and static: safe from any thread, nothing fails.

#include <span>
#include <string_view>
#include <vector>

#include "models/ticker_info.hpp"

namespace providers::sina_global {

// One catalogue row. Texts point at static storage and live as long as the process.
struct GlobalInstrument {
  std::string_view thscode;       // upper-case, suffix ".FX" or ".METAL"
  std::string_view code;          // shown as the ticker
  std::string_view name;          // Chinese display name
  std::string_view exchange;      // "SPOT", "COMEX", "NYMEX", "ICE" or "FX"
  std::string_view kind;          // "metal", "commodity" or "forex" (the asset type)
  std::string_view currency;      // quote currency
  std::string_view hq_symbol;     // symbol of the real-time list request
  std::string_view daily_symbol;  // symbol of the minute-line and daily-line requests
  std::span<const std::string_view> aliases;  // search words
  // True on the forex rows: minute lines exist, and daily lines come from the forex daily
  // endpoint instead of the global-futures one.
  bool has_minute_lines;
};

// The 18 rows in catalogue order (also the order of search results).
std::span<const GlobalInstrument> global_instruments();

// The row whose thscode equals `code` trimmed of white space and upper-cased, or nullptr.
const GlobalInstrument* find_instrument(std::string_view code);

// `code`, trimmed and upper-cased, ends in ".FX". Catalogue membership plays no role.
bool is_forex_symbol(std::string_view code);

// `code`, trimmed and upper-cased, ends in ".FX" or ".METAL". Catalogue membership plays no role.
bool is_sina_global_symbol(std::string_view code);

// Catalogue rows matching `query`, in catalogue order, as search entries. With U the trimmed
// query upper-cased and C that without "/", "-" and spaces, a row matches when its code contains
// C, its upper-cased name contains U, or one of its aliases contains U or is contained in U. A
// blank query gives nothing; one of only "/", "-" and spaces gives every row.
std::vector<models::TickerInfo> search_sina_global_tickers(std::string_view query);

}  // namespace providers::sina_global

#pragma once
// Deterministic demo data for when every quote service fails: daily candles whose prices depend
// only on the code and whose dates depend only on the current China date, quotes that agree with
// them, and a small built-in ticker list. Pure apart from reading the clock; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "models/ticker_info.hpp"

namespace providers {

inline constexpr std::size_t kDemoBarCount = 520;

// 520 weekday bars (no holiday calendar) ending on the China date of `now_ms` or the weekday
// before, stamped at 00:00 UTC+8. The code is hashed exactly as given.
std::vector<models::Candle> generate_demo_candles(std::string_view code, std::int64_t now_ms);
std::vector<models::Candle> generate_demo_candles(std::string_view code);  // system clock

// One quote per code, in order, taken from the last two demo bars of that code.
std::vector<models::Snapshot> generate_demo_snapshots(std::span<const std::string> codes, std::int64_t now_ms);
std::vector<models::Snapshot> generate_demo_snapshots(std::span<const std::string> codes);  // system clock

// Rows of the built-in list whose lower-cased thscode, ticker or name contains the trimmed,
// lower-cased query; a blank query gives all 15 rows, in list order.
std::vector<models::TickerInfo> search_demo_tickers(std::string_view query);

}  // namespace providers

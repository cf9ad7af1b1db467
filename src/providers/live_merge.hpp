#pragma once
// Merging a live quote into the last bar of a candle series. Pure, any thread; the input list is
// never changed (series in the memory cache are shared), every change is made on a copy.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"

namespace providers {

struct LiveMerge {
  std::vector<models::Candle> candles;  // the merged copy of the whole series
  models::Candle bar;                   // the updated or appended bar (a copy of the last one)
  bool is_new_bar = false;              // true when a bar was appended
};

// Epoch milliseconds a quote refers to: its `timestamp` when above 1,000,000,000,000, else `now_ms`.
std::int64_t snapshot_reference_ms(const models::Snapshot& snapshot, std::int64_t now_ms);

// Brings `snapshot` into `candles` (ascending) at `timeframe`. Intraday timeframes update the bar
// of the quote's bucket or append a flat bar; daily and longer ones update the bar of the same
// day/week/month/quarter/half/year (dates at the market's fixed offset) or append a bar stamped on
// the quote's own date. Returns none when nothing changed, the list is empty, the price is not a
// positive finite number, or the quote is older than the last bar. `now_ms` dates quotes without a
// usable timestamp.
std::optional<LiveMerge> merge_snapshot_into_candles(std::span<const models::Candle> candles,
                                                     const models::Snapshot& snapshot, std::string_view timeframe,
                                                     std::int64_t now_ms);

// What a merge would do, without copying the series: the new last bar, and whether it is appended
// (else it replaces the last bar). None exactly when merge_snapshot_into_candles gives none.
struct LivePlan {
  models::Candle bar;
  bool is_new_bar = false;
};
std::optional<LivePlan> plan_live_merge(std::span<const models::Candle> candles, const models::Snapshot& snapshot,
                                        std::string_view timeframe, std::int64_t now_ms);

// Carries out a plan on a series the caller owns.
void apply_live_plan(std::vector<models::Candle>& candles, const LivePlan& plan);

// The same, dating undated quotes with the system clock.
std::optional<LiveMerge> merge_snapshot_into_candles(std::span<const models::Candle> candles,
                                                     const models::Snapshot& snapshot, std::string_view timeframe);

}  // namespace providers

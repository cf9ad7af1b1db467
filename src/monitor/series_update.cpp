/*
 * Computes new bars inside the callback of update_cached_candles, so the merge works on the series
 * held at that moment and not on an earlier copy. merge_quote_into_cached folds in one quote and
 * reports the changed bar; overlay_cached_bars lays re-read bars over the held ones through
 * overlay_bars_by_time. A callback that has nothing to change returns nullopt.
 */
#include "monitor/series_update.hpp"

#include <algorithm>
#include <map>

#include "providers/live_merge.hpp"

namespace monitor {

std::optional<LiveBarUpdate> merge_quote_into_cached(app::AppState& state, const app::CandleKey& key,
                                                     const models::CandleSeries& fallback,
                                                     const models::Snapshot& snapshot, std::int64_t now_ms) {
  // Filled from inside the callback and handed out by reference; it stays empty when the callback
  // returns early.
  std::optional<LiveBarUpdate> update;
  state.update_cached_candles(
      key.thscode, key.timeframe, key.adjust,
      [&](const models::CandleSeries& held) -> std::optional<std::vector<models::Candle>> {
        // The held series wins over the caller's copy, which may lack bars stored since it was
        // taken.
        const models::CandleSeries& base = held ? held : fallback;
        if (!base) return std::nullopt;
        auto merged = providers::merge_snapshot_into_candles(*base, snapshot, key.timeframe, now_ms);
        if (!merged) return std::nullopt;
        update = LiveBarUpdate{key.thscode, key.timeframe, key.adjust, merged->bar, merged->is_new_bar};
        return std::move(merged->candles);
      });
  return update;
}

std::vector<models::Candle> overlay_bars_by_time(std::span<const models::Candle> held,
                                                 std::span<const models::Candle> fresh, std::size_t max_fresh) {
  std::map<std::int64_t, models::Candle> by_time;
  // Going through a map sorts the bars and leaves one per time, even if the held series had
  // repeats or was out of order.
  for (const models::Candle& bar : held) by_time.insert_or_assign(bar.time, bar);
  const std::size_t take = std::min(max_fresh, fresh.size());
  // Newest first, as the re-read lays them in.
  for (std::size_t i = 0; i < take; ++i) {
    // Counts back from the end: with fresh times 10, 20, 30 and max_fresh 2, bar 30 is laid in
    // first, then 20, and 10 is left out. If two of the taken bars share a time, the one earlier
    // in `fresh` is written last and stays.
    const models::Candle& bar = fresh[fresh.size() - 1 - i];
    by_time.insert_or_assign(bar.time, bar);
  }
  std::vector<models::Candle> out;
  out.reserve(by_time.size());
  for (auto& [time, bar] : by_time) out.push_back(bar);
  return out;
}

models::CandleSeries overlay_cached_bars(app::AppState& state, const app::CandleKey& key,
                                         std::span<const models::Candle> fresh, std::size_t max_fresh) {
  return state.update_cached_candles(
      key.thscode, key.timeframe, key.adjust,
      [&](const models::CandleSeries& held) -> std::optional<std::vector<models::Candle>> {
        // A few recent bars must not become a whole series on their own, so a missing or empty one
        // is left alone.
        if (!held || held->empty()) return std::nullopt;
        return overlay_bars_by_time(*held, fresh, max_fresh);
      });
}

}  // namespace monitor

#pragma once
// Changes to a series of the memory candle cache made by the monitor poll and the tail
// reconciler. Each change reads, merges and stores the held series under one cache write lock
// (AppState::update_cached_candles), so a poll and a pass working on the same key at once never
// drop each other's bars. Any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/app_state.hpp"
#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "monitor/events.hpp"

namespace monitor {

// Folds `snapshot` into the series held under `key` at the key's timeframe. When the key is no
// longer held, `fallback` (the series the caller copied earlier; may be null) stands in, so a
// series dropped by an earlier store of the same poll is stored again. Returns the live-bar
// update, or none when the merge changed nothing or there was no series.
std::optional<LiveBarUpdate> merge_quote_into_cached(app::AppState& state, const app::CandleKey& key,
                                                     const models::CandleSeries& fallback,
                                                     const models::Snapshot& snapshot, std::int64_t now_ms);

// The held bars with `fresh` bars laid over them by bar time: a fresh bar replaces the held bar
// of its time, a new time is added; the result ascends by time. Only the last `max_fresh` fresh
// bars take part (all when there are fewer).
std::vector<models::Candle> overlay_bars_by_time(std::span<const models::Candle> held,
                                                 std::span<const models::Candle> fresh, std::size_t max_fresh);

// Lays `fresh` over the series held under `key` and stores the result; none (and no store) when
// the key is not held or its series is empty. Returns the stored bars.
models::CandleSeries overlay_cached_bars(app::AppState& state, const app::CandleKey& key,
                                         std::span<const models::Candle> fresh, std::size_t max_fresh);

}  // namespace monitor

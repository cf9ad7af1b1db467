/*
 * Keeps candle series and live quotes in memory, each map behind its own guard. A series is held
 * as a shared pointer to a const list, and an update swaps in a new list instead of changing the
 * old one, so a reader may go on using its series after the guard is released. Quotes are copied
 * in and out, and their age is judged on the monotonic clock when they are read.
 */
#include "app/app_state.hpp"

namespace app {

AppState::AppState(std::shared_ptr<storage::Storage> storage_in, std::string default_symbol,
                   std::shared_ptr<runtime::Clock> clock_in)
    : storage(std::move(storage_in)),
      clock(clock_in ? std::move(clock_in) : runtime::system_clock()),
      active_symbol(std::move(default_symbol)) {}

models::CandleSeries AppState::cache_candles(const std::string& thscode, const std::string& timeframe,
                                             const std::string& adjust, std::vector<models::Candle> candles) {
  auto series = std::make_shared<const std::vector<models::Candle>>(std::move(candles));
  candle_cache.write([&](CandleCacheMap& map) {
    // The check counts keys before the insert: with 64 held, storing a 65th leaves only the new
    // one. Series already handed out survive through their own pointers.
    if (map.size() >= kCandleCacheCapacity) map.clear();
    map.insert_or_assign(CandleKey{thscode, timeframe, adjust}, series);
  });
  return series;
}

models::CandleSeries AppState::get_cached_candles_mem(const std::string& thscode, const std::string& timeframe,
                                                      const std::string& adjust) const {
  auto found = candle_cache.read([&](const CandleCacheMap& map) -> models::CandleSeries {
    auto it = map.find(CandleKey{thscode, timeframe, adjust});
    return it == map.end() ? nullptr : it->second;
  });
  // The outer optional is empty when the guard could not be used, the inner pointer is null on a
  // miss; callers get null for both.
  return found ? *found : nullptr;
}

models::CandleSeries AppState::update_cached_candles(
    const std::string& thscode, const std::string& timeframe, const std::string& adjust,
    const std::function<std::optional<std::vector<models::Candle>>(const models::CandleSeries&)>& update) {
  models::CandleSeries stored;
  candle_cache.write([&](CandleCacheMap& map) {
    CandleKey key{thscode, timeframe, adjust};
    auto it = map.find(key);
    std::optional<std::vector<models::Candle>> next = update(it == map.end() ? nullptr : it->second);
    if (!next) return;
    stored = std::make_shared<const std::vector<models::Candle>>(std::move(*next));
    // Clearing comes after `update` has run and accepted, so a declined update loses nothing. It
    // invalidates `it`, which is why the store goes by key.
    if (map.size() >= kCandleCacheCapacity) map.clear();
    map.insert_or_assign(std::move(key), stored);
  });
  return stored;
}

void AppState::clear_candle_cache() {
  candle_cache.write([](CandleCacheMap& map) { map.clear(); });
}

void AppState::cache_live_snapshots(const std::vector<models::Snapshot>& snapshots,
                                    const std::unordered_set<std::string>& codes) {
  if (codes.empty()) return;
  const auto now = clock->now_mono();
  live_snapshots.write([&](LiveSnapshotMap& map) {
    for (const auto& snapshot : snapshots) {
      if (codes.count(snapshot.thscode) == 0) continue;
      map.insert_or_assign(snapshot.thscode, StampedSnapshot{snapshot, now});
    }
  });
}

std::optional<models::Snapshot> AppState::get_fresh_live_snapshot(const std::string& thscode,
                                                                  std::chrono::milliseconds max_age) const {
  const auto now = clock->now_mono();
  auto found = live_snapshots.read([&](const LiveSnapshotMap& map) -> std::optional<models::Snapshot> {
    auto it = map.find(thscode);
    if (it == map.end()) return std::nullopt;
    // `now` is read before the guard is taken, so another thread may store a later stamp
    // meanwhile: read at 1000 ms and stored at 1002 ms gives age 0, not -2.
    auto age = now > it->second.stored_at ? now - it->second.stored_at : std::chrono::steady_clock::duration::zero();
    if (age > max_age) return std::nullopt;
    return it->second.snapshot;
  });
  return found ? *found : std::nullopt;
}

}  // namespace app

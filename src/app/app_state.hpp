#pragma once
// AppState: the one object shared by the whole native core. setup_app builds it and hands it to
// the shell; every command and background task reaches it through the shell. Fields are public by
// design (the commands, router and monitor read them by name); each has its own guard and every
// guard is held for one map operation only, never across a wait or a network call, and never
// two at once. A cache guard whose holder failed makes the cache operations skip silently.
// All methods may be called from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/candle_key.hpp"
#include "app/inflight.hpp"
#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "runtime/clock.hpp"
#include "runtime/wake_signal.hpp"
#include "storage/storage.hpp"
#include "util/guarded.hpp"
#include "util/result.hpp"

namespace providers::fuyao {
class FuyaoClient;
}
namespace providers::tickflow {
class TickFlowClient;
}
namespace providers::tencent {
class TencentQuoteClient;
}
namespace providers::yahoo {
class YahooFinanceClient;
}
namespace providers::crypto {
class CryptoClient;
}
namespace providers::sina_global {
class SinaGlobalClient;
}
namespace providers::health {
class ProviderHealth;
}

namespace app {

// The memory candle cache holds at most this many series; storing one more empties it whole.
inline constexpr std::size_t kCandleCacheCapacity = 64;

inline constexpr const char* kDefaultSymbol = "300750.SZ";

using CandleCacheMap = std::unordered_map<CandleKey, models::CandleSeries, CandleKeyHash>;

// A live quote with the monotonic instant at which it was stored.
struct StampedSnapshot {
  models::Snapshot snapshot;
  std::chrono::steady_clock::time_point stored_at;
};
using LiveSnapshotMap = std::unordered_map<std::string, StampedSnapshot>;

struct AppState {
  // `storage` must not be null; `clock` defaults to the system clock.
  AppState(std::shared_ptr<storage::Storage> storage, std::string default_symbol,
           std::shared_ptr<runtime::Clock> clock = nullptr);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // --- service clients: fixed after setup, used concurrently (their own locks inside) ------
  std::shared_ptr<providers::fuyao::FuyaoClient> fuyao;
  std::shared_ptr<providers::tickflow::TickFlowClient> tickflow;
  std::shared_ptr<providers::tencent::TencentQuoteClient> tencent;
  std::shared_ptr<providers::yahoo::YahooFinanceClient> yahoo;
  std::shared_ptr<providers::crypto::CryptoClient> crypto;
  std::shared_ptr<providers::sina_global::SinaGlobalClient> sina_global;

  std::shared_ptr<storage::Storage> storage;
  std::shared_ptr<providers::health::ProviderHealth> health;
  // Wall and monotonic time of every time-dependent path that reaches the state.
  std::shared_ptr<runtime::Clock> clock;

  // --- memory caches -------------------------------------------------------------------------
  util::Guarded<CandleCacheMap> candle_cache;
  util::Guarded<LiveSnapshotMap> live_snapshots;
  InflightTable inflight;

  // --- focused chart context: each text under its own lock -----------------------------------
  util::Guarded<std::string> active_symbol;
  util::Guarded<std::string> active_timeframe{std::string("1d")};
  util::Guarded<std::string> active_adjust{std::string("forward")};

  // Raised when an enabled alert is saved or the data key or policy changes; waited on by the
  // market monitor.
  runtime::WakeSignal monitor_wake;
  // Raised by set_chart_context and set_active_symbol; waited on by the tail reconciler.
  runtime::WakeSignal chart_context_changed;

  // Stores `candles` as the shared series of the key and returns that shared list (also when it
  // was not stored because the cache lock is unusable). With 64 or more keys held the whole cache
  // is emptied first, also when the key is one of them.
  models::CandleSeries cache_candles(const std::string& thscode, const std::string& timeframe,
                                     const std::string& adjust, std::vector<models::Candle> candles);
  // The shared series held for the key, or null. Never copies the bars.
  models::CandleSeries get_cached_candles_mem(const std::string& thscode, const std::string& timeframe,
                                              const std::string& adjust) const;
  // Read, change and store one series under one write lock, so that two updaters of the same key
  // (the monitor poll and the tail reconciler) never drop each other's bars. `update` receives the
  // held series (null when none) and answers the new list, or none to leave the cache as it is;
  // it runs under the cache lock, so it must only compute (no waits, no other lock, no cache
  // access). A store follows the capacity rule of cache_candles. Returns the stored series, or
  // null when nothing was stored (also when the lock is unusable).
  models::CandleSeries update_cached_candles(
      const std::string& thscode, const std::string& timeframe, const std::string& adjust,
      const std::function<std::optional<std::vector<models::Candle>>(const models::CandleSeries&)>& update);
  // Drops every held series (skipped when the lock is unusable).
  void clear_candle_cache();

  // Stores each snapshot whose thscode is in `codes`, stamped with one monotonic reading,
  // replacing an older entry. An empty `codes` stores nothing.
  void cache_live_snapshots(const std::vector<models::Snapshot>& snapshots,
                            const std::unordered_set<std::string>& codes);
  // A copy of the quote stored for `thscode` when its age is at most `max_age`, else none.
  std::optional<models::Snapshot> get_fresh_live_snapshot(const std::string& thscode,
                                                          std::chrono::milliseconds max_age) const;

  // The bars the compute commands work on, without any network access: the series held in
  // memory for the key; else the stored daily series ("crypto" for .CRYPTO codes, "sina_global"
  // for forex and metal codes, the unified series otherwise) folded to the timeframe; else, when no
  // data-service key is saved, demo bars folded to the timeframe (with a key: an empty list).
  // What was read or built is cached under the key, except under an intraday timeframe, where
  // daily bars would stand in for intraday ones. Fails only with a storage error text.
  util::Result<models::CandleSeries> resolve_candles_for_compute(const std::string& thscode,
                                                                 const std::string& timeframe,
                                                                 const std::string& adjust);
};

}  // namespace app

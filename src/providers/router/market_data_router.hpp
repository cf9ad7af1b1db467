#pragma once
// providers::router::MarketDataRouter: chooses the quote services of a request by market and
// policy, with failover, health cool-downs, stored series, resampling, live overlays and demo
// fallbacks, for candles, snapshots and ticker searches.
//
// Threads: every operation blocks on network requests and belongs on a pool thread (the async
// pool), never on the main thread. Operations share nothing but `AppState`, whose storage, health
// and memory caches lock only for their own single operation; no lock is held across a request.
// Identical candle requests are de-duplicated by the caller (the candle command), not here.
//
// Failures: service failures never surface; they move a request on to the next source and end in
// stored or demo data. The only error results are the local store's texts named per operation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "models/ticker_info.hpp"
#include "providers/provider.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace providers::router {

// A chart request, its texts used exactly as received (not trimmed or re-cased).
struct CandleRequest {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
  bool force_refresh = false;
  // True when the timeframe has an intraday bar length (timeframe_to_seconds).
  bool intraday = false;
  // The caller's note, carried only by answers of the daily path.
  std::optional<std::string> note;
};

// Quotes with the codes a real-time service answered. End-of-day and demo quotes are in
// `snapshots` but never in `live_codes`.
struct SnapshotBatch {
  std::vector<models::Snapshot> snapshots;
  std::unordered_set<std::string> live_codes;
};

// What a revalidation compares its rebuilt series with: the bar count and the last bar's
// date_ms, close, high, low and volume of the answer already sent.
struct SeriesFingerprint {
  std::size_t count = 0;
  std::optional<models::Candle> last;

  static SeriesFingerprint of(const std::vector<models::Candle>& candles);
  // True when `candles` differs in count or in the compared fields of its last bar (a NaN on
  // either side counts as a difference).
  bool differs_from(const std::vector<models::Candle>& candles) const;
};

struct RevalidationRequest {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
  std::optional<std::string> note;
  SeriesFingerprint shown;
};

// Answer texts of the router.
inline constexpr std::string_view kCacheFallbackNote = "拉取最新行情失败，已回退本地缓存";
inline constexpr std::string_view kDemoNote = "所有行情数据源均不可用，已临时展示演示数据";
inline constexpr std::string_view kCryptoCacheNote = "拉取加密最新行情失败，已回退本地缓存";
inline constexpr std::string_view kSinaCacheNote = "拉取外汇/贵金属最新行情失败，已回退本地缓存";
inline constexpr std::string_view kForexDailyOnlyNote = "外汇免费接口支持 5m 及以上分钟周期，1m–3m 已自动展示日线数据。";
inline constexpr std::string_view kMetalDailyOnlyNote =
    "当前贵金属/国际期货免费接口仅提供日线及以上周期，已自动展示日线数据。";

class MarketDataRouter {
 public:
  // The bars of one instrument at one timeframe and adjustment: the crypto, forex/metal, A-share
  // minute and Yahoo intraday branches first, then the daily path (fresh stored series; stale
  // stored series answered at once and revalidated in the background when `app` is given; the
  // market's chain in policy order; stored or demo bars). Every answer is also put in the memory
  // candle cache. Errors: only the store's text when reading "fuyao_api_key",
  // "data_source_policy" or the stored unified series fails.
  static util::Result<models::CandleResponse> get_candles(app::AppState& state, const shell::AppHandlePtr& app,
                                                          const CandleRequest& request);

  // The latest quotes of `thscodes` (any markets, used unchanged, duplicates kept), block by block:
  // crypto, Sina global, Fuyao, Tencent A-share, TickFlow A-share, demo A-share, Tencent Hong Kong,
  // Yahoo US, Yahoo Hong Kong, TickFlow leftovers, demo leftovers. A-share codes always get a
  // quote; overseas codes without a real-time answer get an end-of-day or demo quote only with
  // `allow_fallback`; crypto and forex/metal codes never do. Real-time quotes are stored in the
  // live-snapshot cache. Error: only a failed read of "fuyao_api_key".
  static util::Result<SnapshotBatch> get_snapshots(app::AppState& state, const std::vector<std::string>& thscodes,
                                                   bool allow_fallback);

  // A real-time quote of `thscode` for the live last bar: a cached one at most 30 s old, else one
  // fetched without fallbacks (which also refreshes the cache). None when nothing qualifies;
  // never fails.
  static std::optional<models::Snapshot> overlay_live_snapshot(app::AppState& state, const std::string& thscode);

  // Symbol search over the built-in lists, the local and TickFlow catalogues and the online
  // searches, each source asked at most once, de-duplicated by thscode (the first source wins).
  // Error: only a failed read of "fuyao_api_key" when nothing was found before the Fuyao step.
  static util::Result<std::vector<models::TickerInfo>> search_tickers(app::AppState& state, std::string_view query);

  // Daily bars of one named service ("tickflow", "tencent", "yahoo", "fuyao"), as the client
  // produced them, with client failures classified. `fuyao_key` is the trimmed key (empty when
  // none); `end_ms` bounds paging back in history. Changes no state; records nothing.
  static provider::ProviderResult<std::vector<models::Candle>> fetch_daily_from_provider(
      app::AppState& state, std::string_view provider, const std::string& thscode, const std::string& adjust,
      const std::string& fuyao_key, std::optional<std::int64_t> end_ms);
};

// Background refresh of a stale daily answer: walks the daily chain (never forced), stores what
// the first service answers under its own provider key (replacing the held series of that key
// when the two disagree, so no answer mixes two adjustment bases), rebuilds the answer, caches it
// in memory and emits "candles-updated" only when it differs from `request.shown`. Ends quietly
// on every failure. Runs on the calling thread; get_candles starts it on the async pool.
void revalidate_daily_candles(const shell::AppHandlePtr& app, const RevalidationRequest& request);

// Appends each entry of `items` whose thscode (byte for byte) is not yet in `into`.
void push_unique_tickers(std::vector<models::TickerInfo>& into, std::vector<models::TickerInfo> items);

}  // namespace providers::router

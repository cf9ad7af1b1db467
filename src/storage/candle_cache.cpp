// The candle cache table: per-provider series and the unified daily series.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "storage/query.hpp"
#include "storage/storage.hpp"

namespace storage {
namespace {

// The conflict target is the (thscode, adjust, date_ms) triple, so it needs a unique index on
// exactly those columns; without one SQLite refuses to compile the statement. A bar for a date
// already present overwrites it in place, and of two bars with the same date in one batch the
// later one stays. The adjust column receives the combined key from series_key, not the bare
// adjust value.
constexpr const char* kInsertCandle =
    "INSERT INTO candles_cache (thscode, adjust, date_ms, time_sec, open, high, low, close, volume, turnover) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
    "ON CONFLICT(thscode, adjust, date_ms) DO UPDATE SET time_sec = excluded.time_sec, open = excluded.open, "
    "high = excluded.high, low = excluded.low, close = excluded.close, volume = excluded.volume, "
    "turnover = excluded.turnover";

// The reader in get_cached_candles picks columns by position, so a change of order here must be
// made there too.
constexpr const char* kSelectSeries =
    "SELECT time_sec, date_ms, open, high, low, close, volume, turnover FROM candles_cache "
    "WHERE thscode = ?1 AND adjust = ?2 ORDER BY date_ms ASC";

// Largest relative difference from the stored close that still counts as agreement. With a stored
// close of 10.00, a fresh 10.04 gives 0.004 and agrees, while 10.06 gives 0.006 and conflicts.
constexpr double kConflictRatio = 0.005;
constexpr int kAgreeingBarsNeeded = 5;

bool is_finite_bar(const models::Candle& c) {
  return std::isfinite(c.open) && std::isfinite(c.high) && std::isfinite(c.low) && std::isfinite(c.close) &&
         std::isfinite(c.volume) && std::isfinite(c.turnover);
}

// The stored close is a divisor in closes_conflict, so zero must be ruled out along with NaN and
// infinity.
bool usable_close(double close) { return std::isfinite(close) && close > 0; }

// The bars that can be stored. SQLite would store NaN as NULL, which the NOT NULL columns refuse
// and which would fail the whole batch, so such bars are dropped and reported on one line.
std::vector<models::Candle> storable_bars(const std::vector<models::Candle>& candles, const std::string& thscode,
                                          const std::string& key) {
  std::vector<models::Candle> out;
  out.reserve(candles.size());
  std::size_t dropped = 0;
  std::int64_t first_dropped = 0;
  for (const auto& c : candles) {
    if (is_finite_bar(c)) {
      out.push_back(c);
    } else if (dropped++ == 0) {
      // The post-increment lets only the first dropped bar in input order reach this line, which
      // need not be the one with the earliest date.
      first_dropped = c.date_ms;
    }
  }
  if (dropped > 0) {
    std::fprintf(stderr, "storage: dropped %zu bar(s) with non-finite values for %s %s (first date_ms %lld)\n",
                 dropped, thscode.c_str(), key.c_str(), static_cast<long long>(first_dropped));
  }
  return out;
}

// Writes `bars` with the insert-or-update statement inside an open transaction.
util::Status insert_bars(sqlite::Connection& db, const std::string& thscode, const std::string& key,
                         const std::vector<models::Candle>& bars) {
  // The caller must already have a transaction open: this function neither begins nor commits one,
  // and a failure part way leaves the earlier bars for the caller's rollback to undo.
  auto stmt = db.prepare_cached(kInsertCandle);
  if (!stmt.ok()) return util::make_error(stmt.error());
  for (const auto& c : bars) {
    auto done = query::rerun(*stmt, [&](sqlite::Statement& s) {
      s.bind(1, thscode).bind(2, key).bind(3, c.date_ms).bind(4, c.time);
      s.bind(5, c.open).bind(6, c.high).bind(7, c.low).bind(8, c.close).bind(9, c.volume).bind(10, c.turnover);
    });
    if (!done.ok()) return done;
  }
  return util::ok_status();
}

// True when the newest shared bars of `fresh` disagree with the stored closes.
bool closes_conflict(const std::vector<models::Candle>& stored, const std::vector<models::Candle>& fresh) {
  // Keyed by date so that fresh bars can be matched whatever gaps either series has. Stored bars
  // without a usable close are left out and so can't cause or prevent a conflict.
  std::unordered_map<std::int64_t, double> stored_close;
  stored_close.reserve(stored.size());
  for (const auto& c : stored) {
    if (usable_close(c.close)) stored_close[c.date_ms] = c.close;
  }
  if (stored_close.empty()) return false;
  int agreeing = 0;
  // Walks from the back, which means newest first only when the caller passes bars in ascending
  // date order; nothing here sorts them.
  for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
    auto found = stored_close.find(it->date_ms);
    // Dates found on one side only, or with an unusable close, count neither as agreement nor as
    // conflict.
    if (found == stored_close.end() || !usable_close(it->close)) continue;
    // A single disagreeing bar is enough, provided it is met before the agreeing count is full.
    if (std::fabs(it->close - found->second) / found->second > kConflictRatio) return true;
    // Five matches end the search, so a sixth shared bar that is 2% off goes unnoticed and the
    // series is merged.
    if (++agreeing >= kAgreeingBarsNeeded) return false;
  }
  // Fewer than five shared bars with no disagreement, or none shared at all, also means no
  // conflict.
  return false;
}

// Sorted by date_ms with one bar per date_ms, the last given winning: exactly what the
// insert-or-update statement leaves in the table.
std::vector<models::Candle> last_per_date(std::vector<models::Candle> bars) {
  // Stability matters: bars with equal dates keep their input order, so the last given is also the
  // last met below. With std::sort the winner would be arbitrary.
  std::stable_sort(bars.begin(), bars.end(),
                   [](const models::Candle& a, const models::Candle& b) { return a.date_ms < b.date_ms; });
  std::vector<models::Candle> out;
  out.reserve(bars.size());
  for (auto& bar : bars) {
    if (!out.empty() && out.back().date_ms == bar.date_ms) {
      // For dates 1, 2, 2 the second bar of date 2 replaces the first, leaving two bars.
      out.back() = bar;
    } else {
      out.push_back(bar);
    }
  }
  return out;
}

}  // namespace

// Builds the value stored in the adjust column, for example "yahoo" and "x" give "yahoo:x". This
// keeps the series of several providers apart in one table; a changed format would no longer find
// rows already written.
std::string Storage::series_key(std::string_view provider, std::string_view adjust) {
  std::string key;
  key.reserve(provider.size() + 1 + adjust.size());
  key.append(provider).append(":").append(adjust);
  return key;
}

util::Status Storage::upsert_candles(const std::string& thscode, const std::string& adjust,
                                     const std::string& provider, const std::vector<models::Candle>& candles) {
  if (candles.empty()) return util::ok_status();
  const std::string key = series_key(provider, adjust);
  std::vector<models::Candle> bars = storable_bars(candles, thscode, key);
  // Reached when every bar was non-finite: the call still succeeds, and stderr holds the only
  // trace of the loss.
  if (bars.empty()) return util::ok_status();
  return connection_.with([&](sqlite::Connection& db) -> util::Status {
    auto tx = sqlite::Transaction::begin(db);
    if (!tx.ok()) return util::make_error(tx.error());
    // Returning early destroys tx uncommitted, which rolls back the bars written so far, so a
    // batch is stored whole or not at all.
    if (auto done = insert_bars(db, thscode, key, bars); !done.ok()) return done;
    return tx->commit();
  });
}

// A series with no rows is a success with an empty vector, which get_unified_candles relies on to
// move to the next provider.
util::Result<std::vector<models::Candle>> Storage::get_cached_candles(const std::string& thscode,
                                                                      const std::string& adjust,
                                                                      const std::string& provider) {
  const std::string key = series_key(provider, adjust);
  return connection_.with([&](sqlite::Connection& db) -> util::Result<std::vector<models::Candle>> {
    auto stmt = db.prepare_cached(kSelectSeries);
    if (!stmt.ok()) return util::make_error(stmt.error());
    return query::all<models::Candle>(
        *stmt, [&](sqlite::Statement& s) { s.bind(1, thscode).bind(2, key); },
        [](sqlite::Statement& s) {
          models::Candle c;
          c.time = s.column_int64(0);
          c.date_ms = s.column_int64(1);
          c.open = s.column_double(2);
          c.high = s.column_double(3);
          c.low = s.column_double(4);
          c.close = s.column_double(5);
          c.volume = s.column_double(6);
          c.turnover = s.column_double(7);
          return c;
        });
  });
}

util::Result<std::vector<models::Candle>> Storage::get_unified_candles(const std::string& thscode,
                                                                       const std::string& adjust) {
  // Order is priority: the first provider with any bars supplies the whole series, and bars of
  // different providers are never mixed.
  static const char* const kProviders[] = {"unified", "tickflow", "tencent", "yahoo", "fuyao"};
  for (const char* provider : kProviders) {
    auto series = get_cached_candles(thscode, adjust, provider);
    // An error also ends the search, so a failed read isn't taken for an empty series and hidden
    // by a lower provider.
    if (!series.ok() || !series->empty()) return series;
  }
  return std::vector<models::Candle>();
}

util::Result<std::vector<models::Candle>> Storage::merge_or_replace_unified_candles(
    const std::string& thscode, const std::string& adjust, const std::vector<models::Candle>& candles,
    bool replace_on_conflict) {
  // With no new bars the answer may come from a fallback provider, whereas the path below reads
  // and writes the "unified" series only.
  if (candles.empty()) return get_unified_candles(thscode, adjust);
  return merge_or_replace_candles(thscode, adjust, "unified", candles, replace_on_conflict);
}

// The read, the write and the final read each take the connection mutex separately. That mutex
// isn't recursive, so calling get_cached_candles or upsert_candles from inside a with() operation
// would deadlock.
util::Result<std::vector<models::Candle>> Storage::merge_or_replace_candles(
    const std::string& thscode, const std::string& adjust, const std::string& provider,
    const std::vector<models::Candle>& candles, bool replace_on_conflict) {
  if (candles.empty()) return get_cached_candles(thscode, adjust, provider);
  auto stored = get_cached_candles(thscode, adjust, provider);
  // Without the stored series a conflict can't be judged, so a failed read stops here before
  // anything is written.
  if (!stored.ok()) return stored;

  const std::string key = series_key(provider, adjust);
  std::vector<models::Candle> bars;
  if (replace_on_conflict && !stored->empty() && closes_conflict(*stored, candles)) {
    // Non-finite bars go first, then duplicates. In the other order a NaN bar could displace a
    // good bar of the same date and then be dropped itself, losing the date.
    bars = last_per_date(storable_bars(candles, thscode, key));
  }
  // A replacement with nothing storable would only delete history; it merges (a no-op) instead.
  if (!bars.empty()) {
    // Delete and insert share one transaction, so a failed insert brings the old series back
    // instead of leaving it empty.
    auto replaced = connection_.with([&](sqlite::Connection& db) -> util::Status {
      auto tx = sqlite::Transaction::begin(db);
      if (!tx.ok()) return util::make_error(tx.error());
      auto cleared = query::execute(db, "DELETE FROM candles_cache WHERE thscode = ?1 AND adjust = ?2",
                                    [&](sqlite::Statement& s) { s.bind(1, thscode).bind(2, key); });
      if (!cleared.ok()) return cleared;
      if (auto done = insert_bars(db, thscode, key, bars); !done.ok()) return done;
      return tx->commit();
    });
    if (!replaced.ok()) return util::make_error(replaced.error());
    // The table now holds exactly these bars in this order, so no second read is needed.
    return bars;
  }

  if (auto merged = upsert_candles(thscode, adjust, provider, candles); !merged.ok()) {
    return util::make_error(merged.error());
  }
  // Reads back because the merged series also contains stored bars whose dates weren't in the
  // batch.
  return get_cached_candles(thscode, adjust, provider);
}

}  // namespace storage

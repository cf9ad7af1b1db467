#pragma once
// storage::Storage: the program's only persistent store, one SQLite file ("tivoro.sqlite3" in the
// application data directory). One connection behind one mutex; every method locks it for its one
// statement, query or transaction and releases it before returning, so every method may be called
// from any thread. Failures are texts: SQLite's own message unchanged, or kPoisonedText once an
// operation failed while holding the mutex. Methods never log setting values.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/records.hpp"
#include "models/ticker_info.hpp"
#include "runtime/clock.hpp"
#include "storage/guarded_connection.hpp"
#include "util/result.hpp"

namespace storage {

// The eight watchlist rows seeded into an empty watchlist at every opening.
const std::vector<models::WatchlistItem>& default_watchlist();

class Storage {
 public:
  // Opens the database at `path`: creates missing parent directories (user-only, 0700), opens or
  // creates the file (0600), sets WAL journal and normal sync, creates the schema and indexes,
  // purges legacy candle rows whose key has no provider part, and seeds the default watchlist when
  // the watchlist is empty. Failures: "无法创建数据目录: <cause>", "无法打开 SQLite 数据库: <cause>",
  // "初始化数据库表失败: <cause>", or the plain text of a failed count or seed insert.
  // `clock` stamps catalogue rows (system clock when null).
  static util::Result<std::unique_ptr<Storage>> open(const std::filesystem::path& path,
                                                     std::shared_ptr<runtime::Clock> clock = nullptr);

  // --- settings (app_kv) -------------------------------------------------------------------
  // The stored value, or none when the key has no row.
  util::Result<std::optional<std::string>> get_kv(const std::string& key);
  // Inserts or replaces the value.
  util::Status set_kv(const std::string& key, const std::string& value);

  // --- candle cache table ------------------------------------------------------------------
  // Series key of the table: provider, ":" and the adjustment ("unified:forward").
  static std::string series_key(std::string_view provider, std::string_view adjust);

  // Stores the bars under (thscode, provider:adjust) in one transaction; a bar with a date_ms
  // already stored replaces it (a later bar of the batch wins). Bars with a non-finite price or
  // quantity are dropped with one standard-error line; the rest are stored. An empty list does
  // not touch the database.
  util::Status upsert_candles(const std::string& thscode, const std::string& adjust, const std::string& provider,
                              const std::vector<models::Candle>& candles);
  // The stored series, oldest first (possibly empty).
  util::Result<std::vector<models::Candle>> get_cached_candles(const std::string& thscode, const std::string& adjust,
                                                               const std::string& provider);
  // The first non-empty series among "unified", "tickflow", "tencent", "yahoo", "fuyao"; empty when
  // all are; an error at any step is returned at once.
  util::Result<std::vector<models::Candle>> get_unified_candles(const std::string& thscode, const std::string& adjust);
  // Folds a freshly fetched daily series into the unified series and returns the result, oldest
  // first. The newest shared bars are compared (at most 5 agreeing ones, relative close difference
  // above 0.005 is a conflict). On a conflict with `replace_on_conflict` the unified series
  // becomes exactly the new bars (de-duplicated by date_ms, the last wins; non-finite bars
  // dropped); otherwise the new bars are merged and the merged series read back. An empty list
  // returns get_unified_candles.
  util::Result<std::vector<models::Candle>> merge_or_replace_unified_candles(const std::string& thscode,
                                                                             const std::string& adjust,
                                                                             const std::vector<models::Candle>& candles,
                                                                             bool replace_on_conflict);
  // The same fold for the series of any provider key: with `replace_on_conflict`, bars that
  // disagree with the held series replace it instead of mixing two adjustment bases. An empty list
  // returns the held series of that key.
  util::Result<std::vector<models::Candle>> merge_or_replace_candles(const std::string& thscode,
                                                                     const std::string& adjust,
                                                                     const std::string& provider,
                                                                     const std::vector<models::Candle>& candles,
                                                                     bool replace_on_conflict);

  // --- user records ------------------------------------------------------------------------
  // Readers return every matching row: watchlist by position; alerts newest created_at first;
  // drawings of one symbol oldest created_at first; layouts, positions, scripts newest updated_at
  // first. Stored JSON text that does not parse reads as [] (points) or {} (style, config,
  // params). Upserts keep the stored created_at; deletes of absent rows succeed. Replacements run
  // in one transaction and roll back whole on any failure (a repeated key fails with SQLite's
  // uniqueness error).
  util::Result<std::vector<models::WatchlistItem>> get_watchlist();
  util::Status replace_watchlist(const std::vector<models::WatchlistItem>& items);

  util::Result<std::vector<models::AlertRecord>> get_alerts();
  util::Status upsert_alert(const models::AlertRecord& alert);
  util::Status delete_alert(const std::string& id);
  // The write of a fired one-shot alert, as one conditional update: enabled = 0 and triggered_at
  // = `triggered_at` only while the stored alert is still enabled; no other column changes. True
  // when it changed the row (the caller's trigger stands), false when the alert is gone or was
  // already disabled (another poll fired it, or the user turned it off).
  util::Result<bool> mark_alert_triggered(const std::string& id, std::int64_t triggered_at);

  util::Result<std::vector<models::DrawingRecord>> get_drawings(const std::string& symbol);
  util::Status upsert_drawing(const models::DrawingRecord& drawing);
  util::Status delete_drawing(const std::string& id);
  util::Status clear_drawings(const std::string& symbol);
  util::Status replace_drawings(const std::string& symbol, const std::vector<models::DrawingRecord>& drawings);

  util::Result<std::vector<models::LayoutRecord>> get_layouts();
  util::Status upsert_layout(const models::LayoutRecord& layout);
  util::Status delete_layout(const std::string& id);

  util::Result<std::vector<models::PositionRecord>> get_positions();
  util::Status upsert_position(const models::PositionRecord& position);
  util::Status delete_position(const std::string& symbol);

  util::Result<std::vector<models::PineScriptRecord>> get_pine_scripts();
  util::Status upsert_pine_script(const models::PineScriptRecord& script);
  util::Status delete_pine_script(const std::string& id);

  // The note of `symbol`, or none.
  util::Result<std::optional<models::SymbolNoteRecord>> get_symbol_note(const std::string& symbol);
  util::Status save_symbol_note(const models::SymbolNoteRecord& note);

  // --- instrument catalogue ----------------------------------------------------------------
  util::Result<std::int64_t> count_instruments();
  // Ranked search: exact code match, then code prefix, then name prefix, then contains; shorter
  // tickers first, then thscode. The query is trimmed (empty: [] without touching the database);
  // % and _ in it match literally. `limit` is clamped to 1..100.
  util::Result<std::vector<models::TickerInfo>> search_instruments(std::string_view query, std::uint64_t limit);
  // Stores the items under `market_group`, all stamped with one clock reading, in one
  // transaction; returns the number of items given (0 for an empty list, without locking).
  util::Result<std::uint64_t> upsert_instruments(const std::string& market_group,
                                                 const std::vector<models::TickerInfo>& items);
  // The newest updated_at of the group's rows, or none when it has no row.
  util::Result<std::optional<std::int64_t>> get_catalog_group_updated_at(const std::string& market_group);

  // The guarded connection, for tests and tools that need to inspect the schema.
  GuardedConnection& connection() { return connection_; }

 private:
  Storage(std::unique_ptr<sqlite::Connection> connection, std::shared_ptr<runtime::Clock> clock)
      : connection_(std::move(connection)), clock_(std::move(clock)) {}
  util::Status seed_watchlist();

  GuardedConnection connection_;
  std::shared_ptr<runtime::Clock> clock_;
};

}  // namespace storage

/*
 * Brings the SQLite store into being and serves its key/value settings. Storage::open prepares the
 * directory and file, connects, runs the schema text and seeds the watchlist, in that order
 * because each step builds on the one before; a failed directory, connection, schema or seed step
 * ends it with an error text. Once the Storage object exists, statements run in callbacks given to
 * connection_.with, which lends them the one shared connection, and errors travel back as return
 * values.
 */
#include "storage/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace storage {
namespace {

// Runs whole at every opening, so each statement must bear repeating. IF NOT EXISTS leaves a
// present table as it is: a column added to this text does not reach a database that already has
// the table. The synchronous setting belongs to the connection and has to be set each time, while
// WAL mode stays with the file. The DELETE must follow the creation of candles_cache; it drops a
// row with adjust "forward" and keeps one with "unified:forward".
constexpr const char* kSchema = R"SQL(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS app_kv (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS candles_cache (
  thscode TEXT NOT NULL,
  adjust TEXT NOT NULL,
  date_ms INTEGER NOT NULL,
  time_sec INTEGER NOT NULL,
  open REAL NOT NULL,
  high REAL NOT NULL,
  low REAL NOT NULL,
  close REAL NOT NULL,
  volume REAL NOT NULL,
  turnover REAL NOT NULL,
  PRIMARY KEY (thscode, adjust, date_ms)
);
CREATE INDEX IF NOT EXISTS idx_candles_lookup ON candles_cache (thscode, adjust, date_ms);
DELETE FROM candles_cache WHERE adjust NOT LIKE '%:%';
CREATE TABLE IF NOT EXISTS watchlist (
  position INTEGER NOT NULL,
  thscode TEXT PRIMARY KEY,
  ticker TEXT NOT NULL,
  name TEXT NOT NULL,
  exchange TEXT NOT NULL,
  asset_type TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pine_scripts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  source TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  params_json TEXT NOT NULL DEFAULT '{}',
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS drawings (
  id TEXT PRIMARY KEY,
  symbol TEXT NOT NULL,
  layout_id TEXT NOT NULL DEFAULT 'default',
  tool_type TEXT NOT NULL,
  points_json TEXT NOT NULL,
  style_json TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  visible INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_drawings_symbol ON drawings (symbol, created_at);
CREATE TABLE IF NOT EXISTS alerts (
  id TEXT PRIMARY KEY,
  symbol TEXT NOT NULL,
  name TEXT NOT NULL,
  condition TEXT NOT NULL,
  threshold REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  triggered_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS symbol_notes (
  symbol TEXT PRIMARY KEY,
  content TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS layouts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  config_json TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS positions (
  symbol TEXT PRIMARY KEY,
  cost_price REAL NOT NULL,
  quantity REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS instruments_catalog (
  thscode TEXT PRIMARY KEY,
  ticker TEXT NOT NULL,
  name TEXT NOT NULL,
  exchange TEXT NOT NULL,
  asset_type TEXT NOT NULL,
  currency TEXT NOT NULL,
  market_group TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_instruments_ticker ON instruments_catalog (ticker);
CREATE INDEX IF NOT EXISTS idx_instruments_name ON instruments_catalog (name);
CREATE INDEX IF NOT EXISTS idx_instruments_group ON instruments_catalog (market_group, updated_at);
)SQL";

// Creates every missing directory of `dir`, each user-only; existing directories are left as
// they are.
std::error_code create_private_directories(const std::filesystem::path& dir) {
  std::error_code ec;
  // The empty path ends the recursion for relative paths: "a/b" asks for "a", which asks for "",
  // which counts as present.
  if (dir.empty() || std::filesystem::is_directory(dir, ec)) return {};
  // Parents come first because mkdir makes one level only. The root directory is its own parent,
  // so the comparison stops endless recursion there.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto parent_ec = create_private_directories(dir.parent_path())) return parent_ec;
  }
  // EEXIST is no failure yet, since another process may have made the directory after the check
  // above. If a plain file holds the name, the next check turns that into not_a_directory.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  if (!std::filesystem::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

// Creates the database file user-only before SQLite opens it, and narrows an existing one, so
// the settings (the data-service key among them) are never readable by other users. SQLite
// gives its log and shared-memory files the mode of the database file.
void make_private_file(const std::filesystem::path& path) {
  // The mode given to open applies only when the file is created, so fchmod is what narrows an
  // existing one. A failure is not reported from here; Storage::open goes on to the SQLite open
  // and checks that result.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

}  // namespace

const std::vector<models::WatchlistItem>& default_watchlist() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. The order matters: seed_watchlist stores the index as the row's position.
  static const std::vector<models::WatchlistItem> items = {
      {"300750.SZ", "300750", "宁德时代", "SZSE", "a-share"}, {"600519.SH", "600519", "贵州茅台", "SSE", "a-share"},
      {"002594.SZ", "002594", "比亚迪", "SZSE", "a-share"},   {"601318.SH", "601318", "中国平安", "SSE", "a-share"},
      {"000001.SZ", "000001", "平安银行", "SZSE", "a-share"}, {"600036.SH", "600036", "招商银行", "SSE", "a-share"},
      {"300059.SZ", "300059", "东方财富", "SZSE", "a-share"}, {"688981.SH", "688981", "中芯国际", "SSE", "a-share"},
  };
  return items;
}

util::Result<std::unique_ptr<Storage>> Storage::open(const std::filesystem::path& path,
                                                     std::shared_ptr<runtime::Clock> clock) {
  if (path.has_parent_path()) {
    if (auto ec = create_private_directories(path.parent_path())) {
      return util::make_error("无法创建数据目录: " + ec.message());
    }
  }
  make_private_file(path);
  auto connection = sqlite::Connection::open(path.string());
  if (!connection.ok()) return util::make_error("无法打开 SQLite 数据库: " + connection.error());
  auto schema = (*connection)->exec(kSchema);
  if (!schema.ok()) return util::make_error("初始化数据库表失败: " + schema.error());

  // Plain new, because the constructor is private and out of reach of std::make_unique.
  std::unique_ptr<Storage> store(
      new Storage(std::move(connection).value(), clock ? std::move(clock) : runtime::system_clock()));
  // If seeding fails, the early return destroys the store and with it the connection.
  auto seeded = store->seed_watchlist();
  if (!seeded.ok()) return util::make_error(seeded.error());
  return store;
}

// Seeds by row count, not by a first-run mark, so a watchlist the user has emptied is filled again
// at the next opening. One row is enough to leave the table alone.
util::Status Storage::seed_watchlist() {
  return connection_.with([](sqlite::Connection& db) -> util::Status {
    auto count = db.prepare("SELECT COUNT(*) FROM watchlist");
    if (!count.ok()) return util::make_error(count.error());
    auto row = count->step();
    if (!row.ok()) return util::make_error(row.error());
    // A column of the wrong type reads as 0 here, which would look like an empty table; the ok()
    // check below must therefore come before the count is used.
    std::int64_t rows = *row ? count->column_int64(0) : 0;
    if (!count->ok()) return util::make_error(count->error());
    if (rows != 0) return util::ok_status();
    const auto& items = default_watchlist();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      auto insert = db.prepare(
          "INSERT OR IGNORE INTO watchlist (position, thscode, ticker, name, exchange, asset_type) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      if (!insert.ok()) return util::make_error(insert.error());
      // Positions start at 0: 300750.SZ gets 0 and 688981.SH, the last of the eight, gets 7.
      insert->bind(1, static_cast<std::int64_t>(i)).bind(2, item.thscode).bind(3, item.ticker).bind(4, item.name);
      insert->bind(5, item.exchange).bind(6, item.asset_type);
      if (auto done = insert->run(); !done.ok()) return done;
    }
    return util::ok_status();
  });
}

// None means that the key has no row; a stored empty value still comes back as a value.
util::Result<std::optional<std::string>> Storage::get_kv(const std::string& key) {
  return connection_.with([&](sqlite::Connection& db) -> util::Result<std::optional<std::string>> {
    auto stmt = db.prepare("SELECT value FROM app_kv WHERE key = ?1");
    if (!stmt.ok()) return util::make_error(stmt.error());
    stmt->bind(1, key);
    auto row = stmt->step();
    if (!row.ok()) return util::make_error(row.error());
    if (!*row) return std::optional<std::string>();
    std::string value = stmt->column_text(0);
    // column_text only records a type error, and no further step() follows to report it, so it is
    // asked for here.
    if (!stmt->ok()) return util::make_error(stmt->error());
    return std::optional<std::string>(std::move(value));
  });
}

// Insert and overwrite are one statement, so no separate lookup is needed to choose between them.
// Bind errors need no check because run() reports them.
util::Status Storage::set_kv(const std::string& key, const std::string& value) {
  return connection_.with([&](sqlite::Connection& db) -> util::Status {
    auto stmt = db.prepare(
        "INSERT INTO app_kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!stmt.ok()) return util::make_error(stmt.error());
    stmt->bind(1, key).bind(2, value);
    return stmt->run();
  });
}

}  // namespace storage

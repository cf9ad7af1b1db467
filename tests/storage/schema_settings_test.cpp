/*
 * Checks what opening a store guarantees: the exact schema, private file modes, the seeded
 * watchlist, the removal of old candle rows and the wording of open errors. Most tests start from
 * the fixture's fresh database, read SQLite's own catalog or plant rows with raw SQL, and call
 * reopen() to run the opening steps again on the same file. The settings test covers plain key and
 * value storage. The last test uses a guarded connection directly and shows that an exception
 * inside it blocks later use.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "storage/guarded_connection.hpp"
#include "temp_store.hpp"

using storage_test::StoreTest;

TEST_F(StoreTest, FreshSchemaHasAllTablesAndIndexes) {
  const char* tables[] = {"app_kv", "candles_cache", "watchlist", "pine_scripts", "drawings",
                          "alerts", "symbol_notes", "layouts", "positions", "instruments_catalog"};
  for (const char* table : tables) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='") + table + "'"), 1)
        << table;
  }
  // The loop above proves that the ten names exist; this total proves there is no eleventh table.
  // An AUTOINCREMENT column would break it too, because SQLite then adds its own sqlite_sequence
  // table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 10);
  const char* indexes[] = {"idx_candles_lookup", "idx_drawings_symbol", "idx_instruments_ticker",
                           "idx_instruments_name", "idx_instruments_group"};
  for (const char* index : indexes) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='") + index + "'"), 1)
        << index;
  }
  // Opening an existing file must not fail on tables that are already there, nor seed the
  // watchlist a second time. The 15 is ten tables plus five indexes; the filter leaves out the
  // indexes SQLite creates itself for primary keys.
  reopen();
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%'"),
            15);
  EXPECT_EQ(count("SELECT COUNT(*) FROM watchlist"), 8);
}

// Every column with its type, key position, NOT NULL and default; every index with its columns.
TEST_F(StoreTest, FreshSchemaColumnsKeysDefaultsAndIndexColumns) {
  // Returns the first column of the query's first row as text. When the statement can't be
  // prepared, the failure is recorded and the empty string then fails the caller's comparison as
  // well.
  auto text = [&](const std::string& sql) {
    auto read = store_->connection().with([&](storage::sqlite::Connection& db) -> util::Result<std::string> {
      auto stmt = db.prepare(sql);
      if (!stmt.ok()) return util::make_error(stmt.error());
      (void)stmt->step();
      return stmt->column_text(0);
    });
    EXPECT_TRUE(read.ok()) << sql;
    return read.ok() ? *read : std::string();
  };
  // Folds a table into one line, one entry per column: name, type, then "pk" with the position in
  // the key or "nn" for NOT NULL, then "=" and the default. For example, "enabled INTEGER nn =1".
  // The key test comes first, so a key column never shows "nn". The inner ORDER BY gives
  // group_concat the declared column order, and "notnull" is quoted because SQLite also reads it
  // as an operator.
  auto columns = [&](const std::string& table) {
    return text("SELECT group_concat(name || ' ' || type || CASE WHEN pk > 0 THEN ' pk' || pk WHEN \"notnull\" "
                "THEN ' nn' ELSE '' END || CASE WHEN dflt_value IS NULL THEN '' ELSE ' =' || dflt_value END, ', ') "
                "FROM (SELECT * FROM pragma_table_info('" + table + "') ORDER BY cid)");
  };
  // These texts must match to the character, so a new, renamed or reordered column needs its entry
  // changed here. A column with neither mark, such as triggered_at in alerts, may hold NULL.
  const std::pair<const char*, const char*> tables[] = {
      {"app_kv", "key TEXT pk1, value TEXT nn"},
      {"candles_cache",
       "thscode TEXT pk1, adjust TEXT pk2, date_ms INTEGER pk3, time_sec INTEGER nn, open REAL nn, high REAL nn, "
       "low REAL nn, close REAL nn, volume REAL nn, turnover REAL nn"},
      {"watchlist", "position INTEGER nn, thscode TEXT pk1, ticker TEXT nn, name TEXT nn, exchange TEXT nn, "
                    "asset_type TEXT nn"},
      {"pine_scripts", "id TEXT pk1, name TEXT nn, source TEXT nn, enabled INTEGER nn =1, params_json TEXT nn ='{}', "
                       "updated_at INTEGER nn"},
      {"drawings", "id TEXT pk1, symbol TEXT nn, layout_id TEXT nn ='default', tool_type TEXT nn, points_json TEXT nn, "
                   "style_json TEXT nn, locked INTEGER nn =0, visible INTEGER nn =1, created_at INTEGER nn, "
                   "updated_at INTEGER nn"},
      {"alerts", "id TEXT pk1, symbol TEXT nn, name TEXT nn, condition TEXT nn, threshold REAL nn, note TEXT nn ='', "
                 "enabled INTEGER nn =1, triggered_at INTEGER, created_at INTEGER nn"},
      {"symbol_notes", "symbol TEXT pk1, content TEXT nn, updated_at INTEGER nn"},
      {"layouts", "id TEXT pk1, name TEXT nn, config_json TEXT nn, updated_at INTEGER nn"},
      {"positions", "symbol TEXT pk1, cost_price REAL nn, quantity REAL nn, note TEXT nn ='', updated_at INTEGER nn"},
      {"instruments_catalog", "thscode TEXT pk1, ticker TEXT nn, name TEXT nn, exchange TEXT nn, asset_type TEXT nn, "
                              "currency TEXT nn, market_group TEXT nn, updated_at INTEGER nn"},
  };
  for (const auto& [table, expected] : tables) EXPECT_EQ(columns(table), expected) << table;

  const std::pair<const char*, const char*> indexes[] = {
      {"idx_candles_lookup", "candles_cache: thscode, adjust, date_ms"},
      {"idx_drawings_symbol", "drawings: symbol, created_at"},
      {"idx_instruments_ticker", "instruments_catalog: ticker"},
      {"idx_instruments_name", "instruments_catalog: name"},
      {"idx_instruments_group", "instruments_catalog: market_group, updated_at"},
  };
  // Builds "table: columns" for each index. Sorting by seqno matters because the order of columns
  // decides which lookups an index can serve.
  for (const auto& [index, expected] : indexes) {
    const std::string table = text(std::string("SELECT tbl_name FROM sqlite_master WHERE name = '") + index + "'");
    const std::string cols = text(std::string("SELECT group_concat(name, ', ') FROM (SELECT name FROM pragma_index_info('") +
                                  index + "') ORDER BY seqno)");
    EXPECT_EQ(table + ": " + cols, expected);
  }
}

TEST_F(StoreTest, DataDirectoryAndFileAreUserOnly) {
  struct stat dir_stat {}, file_stat {};
  // The parent is the "data" directory, which the store creates itself on opening.
  ASSERT_EQ(::stat(db_path().parent_path().c_str(), &dir_stat), 0);
  ASSERT_EQ(::stat(db_path().c_str(), &file_stat), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: owner only, with
  // nothing for group or others.
  EXPECT_EQ(dir_stat.st_mode & 0777, 0700u);
  EXPECT_EQ(file_stat.st_mode & 0777, 0600u);
  auto mode = store_->connection().with([](storage::sqlite::Connection& db) -> util::Result<std::string> {
    auto stmt = db.prepare("PRAGMA journal_mode");
    if (!stmt.ok()) return util::make_error(stmt.error());
    (void)stmt->step();
    return stmt->column_text(0);
  });
  ASSERT_TRUE(mode.ok());
  EXPECT_EQ(*mode, "wal");
}

TEST_F(StoreTest, SeedsEightRowsOnceAndAgainWhenEmptied) {
  auto list = store_->get_watchlist();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 8u);
  EXPECT_EQ((*list)[0].thscode, "300750.SZ");
  EXPECT_EQ((*list)[0].name, "宁德时代");
  EXPECT_EQ((*list)[7].thscode, "688981.SH");

  // A single row of the user's own is enough to stop the seeding at the next opening.
  ASSERT_TRUE(store_->replace_watchlist({{"AAPL.US", "AAPL", "Apple", "NASDAQ", "us-stock"}}).ok());
  reopen();
  list = store_->get_watchlist();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].thscode, "AAPL.US");

  // An empty list is accepted and stored, but the next opening treats it like a new database and
  // seeds the eight rows again.
  ASSERT_TRUE(store_->replace_watchlist({}).ok());
  reopen();
  list = store_->get_watchlist();
  ASSERT_EQ(list->size(), 8u);
  // Positions start at 0, so eight rows end at 7.
  EXPECT_EQ(count("SELECT MAX(position) FROM watchlist"), 7);
}

TEST_F(StoreTest, PurgesLegacyCandleRowsAtOpening) {
  // The first row has a bare "forward" as its key and belongs to the old form; the second names a
  // provider before the colon. Only the first may disappear on reopening.
  exec("INSERT INTO candles_cache VALUES ('X.SZ','forward',1,1,1,1,1,1,1,1),"
       "('X.SZ','tickflow:forward',1,1,1,1,1,1,1,1)");
  reopen();
  EXPECT_EQ(count("SELECT COUNT(*) FROM candles_cache"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM candles_cache WHERE adjust='tickflow:forward'"), 1);
}

TEST_F(StoreTest, SettingsStoreTextsUnchanged) {
  auto missing = store_->get_kv("theme");
  ASSERT_TRUE(missing.ok());
  // A missing key is a success without a value, not an error, which keeps it apart from the stored
  // empty text checked next.
  EXPECT_FALSE(missing->has_value());
  ASSERT_TRUE(store_->set_kv("theme", "").ok());
  EXPECT_EQ(store_->get_kv("theme").value(), std::optional<std::string>(""));
  ASSERT_TRUE(store_->set_kv("theme", "dark").ok());
  ASSERT_TRUE(store_->set_kv("theme", "  light ").ok());
  // Leading and trailing spaces come back untouched, and repeated writes share one row.
  EXPECT_EQ(store_->get_kv("theme").value(), std::optional<std::string>("  light "));
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_kv WHERE key='theme'"), 1);
}

TEST(StorageOpen, FailuresCarryTheirPrefix) {
  auto dir = storage_test::make_temp_dir();
  {
    // A regular file stands where a parent directory is needed, so creating the directories fails.
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // store looks at it.
    std::ofstream(dir / "blocker") << "x";
    auto r = storage::Storage::open(dir / "blocker" / "sub" / "tivoro.sqlite3");
    ASSERT_FALSE(r.ok());
    // rfind with start 0 equal to 0 means the text begins with this prefix; what follows it is
    // left open.
    EXPECT_EQ(r.error().rfind("无法创建数据目录: ", 0), 0u) << r.error();
  }
  {
    // SQLite does not read the file's header until the first real access, so opening succeeds and
    // the error appears only when the tables are created.
    std::ofstream(dir / "not-sqlite.db") << std::string(4096, 'z');
    auto r = storage::Storage::open(dir / "not-sqlite.db");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("初始化数据库表失败: ", 0), 0u) << r.error();
  }
  {
    // A directory can't be opened as a database file, so this fails one step earlier than the case
    // above.
    std::filesystem::create_directory(dir / "a-directory");
    auto r = storage::Storage::open(dir / "a-directory");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("无法打开 SQLite 数据库: ", 0), 0u) << r.error();
  }
  std::filesystem::remove_all(dir);
}

TEST(GuardedConnection, AFailureInsideLeavesItPoisoned) {
  auto conn = storage::sqlite::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  storage::GuardedConnection guarded(std::move(conn).value());
  auto ok = guarded.with([](storage::sqlite::Connection& db) { return db.exec("CREATE TABLE t (x)"); });
  EXPECT_TRUE(ok.ok());
  // The exception must not escape from with(); it is turned into an error result, and the
  // connection is marked as poisoned.
  auto failed = guarded.with([](storage::sqlite::Connection&) -> util::Status { throw std::runtime_error("boom"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), storage::kPoisonedText);
  // A harmless statement is refused as well, because the mark stays after the failing call has
  // ended. Comparing with the literal text pins the wording of kPoisonedText.
  auto later = guarded.with([](storage::sqlite::Connection& db) { return db.exec("SELECT 1"); });
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(guarded.poisoned());
}

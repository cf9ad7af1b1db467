/*
 * Gives each storage test its own temporary directory, a fake clock and a store opened on a
 * database file inside it. SetUp creates them in that order, because opening needs both the path
 * and the clock. Tests may close and reopen the store on the same file, or go past its operations
 * with raw SQL.
 */
#pragma once
// A temporary data directory with a freshly opened store, removed after the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/testing/fake_clock.hpp"
#include "storage/storage.hpp"

namespace storage_test {

inline std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-storage-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so pattern holds the real path afterwards.
  char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return std::filesystem::path(pattern);
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    clock_ = std::make_shared<runtime::testing::FakeClock>();
    reopen();
  }
  void TearDown() override {
    // The store has to close its database before the files are removed.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  void reopen() {
    // Closes the old connection first, so that opening really starts from the file.
    store_.reset();
    auto opened = storage::Storage::open(db_path(), clock_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store_ = std::move(opened).value();
  }
  std::filesystem::path db_path() const { return dir_ / "data" / "tivoro.sqlite3"; }
  // Runs raw SQL on the store's connection (for planting rows the operations never write).
  void exec(const char* sql) {
    auto done = store_->connection().with([&](storage::sqlite::Connection& db) { return db.exec(sql); });
    ASSERT_TRUE(done.ok()) << done.error();
  }
  std::int64_t count(const std::string& sql) {
    auto n = store_->connection().with([&](storage::sqlite::Connection& db) -> util::Result<std::int64_t> {
      auto stmt = db.prepare(sql);
      if (!stmt.ok()) return util::make_error(stmt.error());
      auto row = stmt->step();
      if (!row.ok()) return util::make_error(row.error());
      return stmt->column_int64(0);
    });
    EXPECT_TRUE(n.ok()) << n.error();
    // No row count can equal -1, so a failed query can't pass.
    return n.ok() ? *n : -1;
  }

  std::filesystem::path dir_;
  std::shared_ptr<runtime::testing::FakeClock> clock_;
  std::unique_ptr<storage::Storage> store_;
};

}  // namespace storage_test

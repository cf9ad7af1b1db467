#pragma once
// A small RAII layer over the SQLite C API: one connection, prepared statements with bound values
// only, and transactions that roll back unless committed. Errors are SQLite's own texts. Not
// thread-safe: `storage::GuardedConnection` serialises every use of a connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace storage::sqlite {

class Connection;

// A compiled statement. Bind and column errors are kept (the first one) and reported by the next
// step() or by error(), so binding and reading need no checks of their own. A statement from
// Connection::prepare is finalised on destruction; one from prepare_cached is reset for reuse.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::optional<std::int64_t>& value);
  Statement& bind_null(int index);

  // Steps once: true when a row is ready, false when the statement is done.
  util::Result<bool> step();
  // Steps until done (for statements without rows).
  util::Status run();
  // Clears bindings and rewinds, for running the same statement again with new values.
  void reset();

  // Columns are numbered from 0. A value of the wrong storage class records an error
  // ("Invalid column type Text at index: 0, name: value") and yields a zero value; integers read
  // as doubles unchanged.
  std::int64_t column_int64(int column);
  double column_double(int column);
  std::string column_text(int column);
  std::optional<std::int64_t> column_opt_int64(int column);

  // The first bind or column failure, if any.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  friend class Connection;
  Statement(Connection* connection, sqlite3_stmt* stmt, bool cached);
  void record(std::string message);
  void check_bind(int rc);
  bool check_type(int column, int expected_type, bool allow_integer);

  Connection* connection_;
  sqlite3_stmt* stmt_;
  bool cached_;
  std::string error_;
};

class Connection {
 public:
  // Opens (creating if needed) the database file read-write. Fails with SQLite's text.
  static util::Result<std::unique_ptr<Connection>> open(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements without parameters.
  util::Status exec(const char* sql);
  // Compiles `sql` anew.
  util::Result<Statement> prepare(std::string_view sql);
  // Compiles `sql` once and keeps it for the life of the connection; the returned handle resets
  // it when dropped. At most one handle per statement text may be alive at a time.
  util::Result<Statement> prepare_cached(const std::string& sql);

  std::string last_error() const;
  std::int64_t changes() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  friend class Statement;
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// A deferred transaction; rolled back when destroyed uncommitted.
class Transaction {
 public:
  static util::Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  util::Status commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_;
};

}  // namespace storage::sqlite

#pragma once
// Statement helpers shared by the storage operations: compile, bind, run and read rows, turning
// every failure into SQLite's text. Called with the storage mutex already held.

#include <optional>
#include <string_view>
#include <vector>

#include "storage/sqlite.hpp"
#include "util/result.hpp"

namespace storage::query {

inline void bind_nothing(sqlite::Statement&) {}

// Runs one statement that yields no rows; `bind(stmt)` binds its values.
template <typename Bind>
util::Status execute(sqlite::Connection& db, std::string_view sql, Bind&& bind) {
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return util::make_error(stmt.error());
  bind(*stmt);
  return stmt->run();
}

// Runs `stmt` again for one more row set: reset, bind, run.
template <typename Bind>
util::Status rerun(sqlite::Statement& stmt, Bind&& bind) {
  stmt.reset();
  bind(stmt);
  return stmt.run();
}

// Reads every row with `read(stmt)`; the first unreadable row fails the whole read.
template <typename T, typename Bind, typename Read>
util::Result<std::vector<T>> all(sqlite::Statement& stmt, Bind&& bind, Read&& read) {
  bind(stmt);
  std::vector<T> rows;
  while (true) {
    auto more = stmt.step();
    if (!more.ok()) return util::make_error(more.error());
    if (!*more) return rows;
    T row = read(stmt);
    if (!stmt.ok()) return util::make_error(stmt.error());
    rows.push_back(std::move(row));
  }
}

template <typename T, typename Bind, typename Read>
util::Result<std::vector<T>> all(sqlite::Connection& db, std::string_view sql, Bind&& bind, Read&& read) {
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return util::make_error(stmt.error());
  return all<T>(*stmt, bind, read);
}

// The first row read with `read(stmt)`, or none when there is no row.
template <typename T, typename Bind, typename Read>
util::Result<std::optional<T>> first(sqlite::Connection& db, std::string_view sql, Bind&& bind, Read&& read) {
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return util::make_error(stmt.error());
  bind(*stmt);
  auto more = stmt->step();
  if (!more.ok()) return util::make_error(more.error());
  if (!*more) return std::optional<T>();
  T row = read(*stmt);
  if (!stmt->ok()) return util::make_error(stmt->error());
  return std::optional<T>(std::move(row));
}

}  // namespace storage::query

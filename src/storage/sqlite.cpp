/*
 * Wraps the SQLite C API so that failures come back as result values and handles are released by
 * destructors. A connection hands out one-off statements or ones lent from its own cache; the
 * caller binds values, steps, and reads columns of the current row. Bind and column type errors
 * don't return at once but stay in the statement, where the next step or an ok() check finds them.
 * A transaction rolls back on destruction unless its commit succeeded. Statements and transactions
 * keep a plain pointer to their connection, so they must not outlive it.
 */
#include "storage/sqlite.hpp"

#include <sqlite3.h>

namespace storage::sqlite {
namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

Statement::Statement(Connection* connection, sqlite3_stmt* stmt, bool cached)
    : connection_(connection), stmt_(stmt), cached_(cached) {}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_), cached_(other.cached_), error_(std::move(other.error_)) {
  // Leaves the moved-from object with nothing to release; otherwise both destructors would act on
  // the same handle.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (cached_) {
    // The cache owns this handle, so it is only made ready for its next user; finalizing it would
    // leave a dangling pointer in the cache.
    reset();
  } else {
    sqlite3_finalize(stmt_);
  }
}

void Statement::record(std::string message) {
  // Keeps the first error only, since later ones are often its consequences.
  if (error_.empty()) error_ = std::move(message);
}

void Statement::check_bind(int rc) {
  // The text is fetched at once because the next SQLite call on the connection may replace it.
  if (rc != SQLITE_OK) record(connection_->last_error());
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check_bind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after the call. The
  // explicit length means no terminator is needed; a view with a null data pointer binds NULL, not
  // an empty text.
  check_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  check_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

util::Result<bool> Statement::step() {
  // Chained binds report nothing themselves, so this is where a failed one stops the statement
  // from running with a value missing.
  if (!ok()) return util::make_error(error_);
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return util::make_error(connection_->last_error());
}

util::Status Statement::run() {
  // Steps until done, discarding any rows, because a statement has finished its work only at
  // SQLITE_DONE.
  while (true) {
    auto more = step();
    if (!more.ok()) return util::make_error(more.error());
    if (!*more) return util::ok_status();
  }
}

void Statement::reset() {
  // The return code is ignored because it only repeats the failure of the last step, which step()
  // has already reported.
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps bound values, so without this a parameter left unbound next time would
  // reuse the old one.
  sqlite3_clear_bindings(stmt_);
  error_.clear();
}

// Looks at the type before any value is read, since SQLite would otherwise convert silently, for
// instance text "abc" to 0. A mismatch is recorded, and the readers below return a placeholder
// that callers must discard after checking ok().
bool Statement::check_type(int column, int expected, bool allow_integer) {
  int type = sqlite3_column_type(stmt_, column);
  if (type == expected || (allow_integer && type == SQLITE_INTEGER)) return true;
  const char* name = sqlite3_column_name(stmt_, column);
  record(std::string("Invalid column type ") + type_name(type) + " at index: " + std::to_string(column) +
         ", name: " + (name ? name : ""));
  return false;
}

std::int64_t Statement::column_int64(int column) {
  return check_type(column, SQLITE_INTEGER, false) ? sqlite3_column_int64(stmt_, column) : 0;
}

double Statement::column_double(int column) {
  // Integers are accepted too, so a stored 12 reads as 12.0; NULL and text are still errors.
  return check_type(column, SQLITE_FLOAT, true) ? sqlite3_column_double(stmt_, column) : 0.0;
}

std::string Statement::column_text(int column) {
  if (!check_type(column, SQLITE_TEXT, false)) return {};
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked after sqlite3_column_text, which may convert the value, so the size fits the text
  // returned. Using it keeps embedded zero bytes.
  int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::int64_t> Statement::column_opt_int64(int column) {
  // NULL must be caught first, or column_int64 would record it as a type error.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return column_int64(column);
}

util::Result<std::unique_ptr<Connection>> Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so callers must never
  // use it from two threads at once; GuardedConnection provides that.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. It holds the message, which is
    // copied before the handle is closed.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return util::make_error(std::move(message));
  }
  sqlite3_extended_result_codes(db, 0);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() {
  // Cached statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

util::Status Connection::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return util::ok_status();
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return util::make_error(std::move(text));
}

util::Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Compiles only the first statement in the text; anything after it is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return util::make_error(last_error());
  return Statement(this, stmt, false);
}

util::Result<Statement> Connection::prepare_cached(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                nullptr);
    if (rc != SQLITE_OK) return util::make_error(last_error());
    // Only a successful compile is cached, so a failed text is compiled again on the next call.
    it = cache_.emplace(sql, stmt).first;
  }
  // Each call with the same text lends the same handle, so the previous Statement for it must be
  // gone before another is used.
  return Statement(this, it->second, true);
}

std::string Connection::last_error() const { return sqlite3_errmsg(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

util::Result<Transaction> Transaction::begin(Connection& connection) {
  // A plain BEGIN takes no database lock until the first read or write, and it fails if a
  // transaction is already open.
  auto status = connection.exec("BEGIN");
  if (!status.ok()) return util::make_error(status.error());
  return Transaction(&connection);
}

Transaction::~Transaction() {
  // A destructor can't report failure, and SQLite may already have rolled back by itself after
  // some errors.
  if (connection_ != nullptr) (void)connection_->exec("ROLLBACK");
}

// Must not be called again after it succeeded, since the connection pointer is then null.
util::Status Transaction::commit() {
  Connection* connection = connection_;
  auto status = connection->exec("COMMIT");
  if (status.ok()) connection_ = nullptr;  // otherwise the destructor rolls back
  return status;
}

}  // namespace storage::sqlite

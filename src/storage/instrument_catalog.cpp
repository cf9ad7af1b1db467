// The local instrument catalogue: count, ranked search, batch upsert and group age.
#include <algorithm>

#include "storage/query.hpp"
#include "storage/storage.hpp"
#include "util/text.hpp"

namespace storage {
namespace {

// Upper bound on the rows of one search, whatever limit the caller asks for.
constexpr std::uint64_t kMaxSearchLimit = 100;

// Rank 0 is an exact code, 1 a code prefix, 2 a name prefix and 3 a match elsewhere; shorter
// tickers come first within a rank. Searching "AA" puts ticker AA before AAPL, then a name
// starting with AA, then ticker BAA. ?5 is compared with =, so it takes the unescaped text, while
// ?1 to ?4 are escaped patterns.
constexpr const char* kSearch =
    "SELECT thscode, ticker, name, exchange, asset_type, currency FROM instruments_catalog "
    "WHERE UPPER(thscode) LIKE ?1 ESCAPE '\\' OR UPPER(ticker) LIKE ?1 ESCAPE '\\' OR name LIKE ?2 ESCAPE '\\' "
    "ORDER BY CASE WHEN UPPER(ticker) = ?5 OR UPPER(thscode) = ?5 THEN 0 "
    "WHEN UPPER(ticker) LIKE ?3 ESCAPE '\\' OR UPPER(thscode) LIKE ?3 ESCAPE '\\' THEN 1 "
    "WHEN name LIKE ?4 ESCAPE '\\' THEN 2 ELSE 3 END, LENGTH(ticker) ASC, thscode ASC LIMIT ?6";

// thscode alone identifies an instrument, so one that arrives again under another market_group
// moves to that group rather than being stored twice.
constexpr const char* kUpsertInstrument =
    "INSERT INTO instruments_catalog (thscode, ticker, name, exchange, asset_type, currency, market_group, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(thscode) DO UPDATE SET "
    "ticker = excluded.ticker, name = excluded.name, exchange = excluded.exchange, "
    "asset_type = excluded.asset_type, currency = excluded.currency, market_group = excluded.market_group, "
    "updated_at = excluded.updated_at";

// The user's text as a LIKE literal: the wildcards % and _ (and the escape character itself)
// match only themselves.
std::string like_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    // Turns 50%_A into 50\%\_A, matching the ESCAPE clauses in kSearch. Going byte by byte is fine
    // for UTF-8, where these ASCII values never occur inside a longer character.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

util::Result<std::int64_t> Storage::count_instruments() {
  return connection_.with([](sqlite::Connection& db) -> util::Result<std::int64_t> {
    auto count = query::first<std::int64_t>(db, "SELECT COUNT(*) FROM instruments_catalog", query::bind_nothing,
                                            [](sqlite::Statement& s) { return s.column_int64(0); });
    if (!count.ok()) return util::make_error(count.error());
    // COUNT(*) yields one row even for an empty table, so the fallback is only a formality.
    return count->value_or(0);
  });
}

util::Result<std::vector<models::TickerInfo>> Storage::search_instruments(std::string_view query,
                                                                          std::uint64_t limit) {
  const std::string trimmed = util::trimmed(query);
  // An empty text would become the pattern "%%" and match the whole catalogue.
  if (trimmed.empty()) return std::vector<models::TickerInfo>();
  const std::string upper = util::unicode_upper(trimmed);
  const std::string upper_literal = like_literal(upper);
  const std::string name_literal = like_literal(trimmed);
  // The outer wildcards are added after escaping, so they stay active while those typed by the
  // user don't. Input "aapl" gives %AAPL% for codes and %aapl% for names.
  const std::string code_contains = "%" + upper_literal + "%";
  const std::string name_contains = "%" + name_literal + "%";
  const std::string code_prefix = upper_literal + "%";
  const std::string name_prefix = name_literal + "%";
  // A limit of 0 becomes 1 and 500 becomes 100. Clamping before the cast also keeps a huge value
  // from turning negative, which SQLite would read as no limit.
  const auto clamped = static_cast<std::int64_t>(std::clamp<std::uint64_t>(limit, 1, kMaxSearchLimit));

  return connection_.with([&](sqlite::Connection& db) {
    return query::all<models::TickerInfo>(
        db, kSearch,
        [&](sqlite::Statement& s) {
          s.bind(1, code_contains).bind(2, name_contains).bind(3, code_prefix).bind(4, name_prefix);
          s.bind(5, upper).bind(6, clamped);
        },
        [](sqlite::Statement& s) {
          // Fields are filled by position, so the column order in kSearch and the member order of
          // TickerInfo must stay in step.
          return models::TickerInfo{s.column_text(0), s.column_text(1), s.column_text(2),
                                    s.column_text(3), s.column_text(4), s.column_text(5)};
        });
  });
}

util::Result<std::uint64_t> Storage::upsert_instruments(const std::string& market_group,
                                                        const std::vector<models::TickerInfo>& items) {
  if (items.empty()) return std::uint64_t{0};
  // One timestamp serves the whole batch, so its rows all report the same age.
  const std::int64_t now_ms = clock_->now_ms();
  return connection_.with([&](sqlite::Connection& db) -> util::Result<std::uint64_t> {
    auto tx = sqlite::Transaction::begin(db);
    if (!tx.ok()) return util::make_error(tx.error());
    // Declared after tx, so on an early return the statement is reset before the rollback runs.
    auto stmt = db.prepare_cached(kUpsertInstrument);
    if (!stmt.ok()) return util::make_error(stmt.error());
    for (const auto& item : items) {
      auto done = query::rerun(*stmt, [&](sqlite::Statement& s) {
        s.bind(1, item.thscode).bind(2, item.ticker).bind(3, item.name).bind(4, item.exchange);
        s.bind(5, item.asset_type).bind(6, item.currency).bind(7, market_group).bind(8, now_ms);
      });
      if (!done.ok()) return util::make_error(done.error());
    }
    if (auto committed = tx->commit(); !committed.ok()) return util::make_error(committed.error());
    // Counts the items given, including updates and repeats of one thscode, not the rows added.
    return static_cast<std::uint64_t>(items.size());
  });
}

util::Result<std::optional<std::int64_t>> Storage::get_catalog_group_updated_at(const std::string& market_group) {
  return connection_.with([&](sqlite::Connection& db) -> util::Result<std::optional<std::int64_t>> {
    // The row type is itself optional because MAX over no rows still returns one row, holding
    // NULL. An unknown group therefore arrives as a row containing none, not as a missing row.
    auto newest = query::first<std::optional<std::int64_t>>(
        db, "SELECT MAX(updated_at) FROM instruments_catalog WHERE market_group = ?1",
        [&](sqlite::Statement& s) { s.bind(1, market_group); },
        [](sqlite::Statement& s) { return s.column_opt_int64(0); });
    if (!newest.ok()) return util::make_error(newest.error());
    // Folds both kinds of absence, no row and a NULL value, into a single none.
    return newest->value_or(std::nullopt);
  });
}

}  // namespace storage

// The user's record tables: watchlist, alerts, drawings, layouts, positions, scripts and notes.
#include "models/json_writer.hpp"
#include "storage/query.hpp"
#include "storage/storage.hpp"

namespace storage {
namespace {

using query::bind_nothing;

// SQLite has no boolean type, so flags are stored as 1 or 0, while the readers take any non-zero
// number as true. The explicit int64 is needed: a bare bool would be ambiguous between the integer
// and double overloads of bind.
std::int64_t flag(bool value) { return value ? 1 : 0; }

// Stored JSON text; text that does not parse takes `fallback` (not an error).
nlohmann::json parse_stored_json(const std::string& text, nlohmann::json fallback) {
  // The false argument turns parse exceptions off, so bad text gives a discarded value instead.
  // Only syntax is checked: valid JSON of another kind, such as 5 where an array is expected, is
  // returned as it is.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  return value.is_discarded() ? fallback : value;
}

// Relies on three matching orders: the SELECT list in get_watchlist, the column numbers, and the
// fields of WatchlistItem. Braced initialisers are evaluated left to right. The position column is
// used for sorting only and is not handed to the caller.
models::WatchlistItem read_watchlist_row(sqlite::Statement& s) {
  return {s.column_text(0), s.column_text(1), s.column_text(2), s.column_text(3), s.column_text(4)};
}

// Column numbers follow the SELECT list of get_alerts; change both together. A wrong storage class
// does not stop the reading: the statement records the error and the field gets a zero value.
models::AlertRecord read_alert_row(sqlite::Statement& s) {
  models::AlertRecord a;
  a.id = s.column_text(0);
  a.symbol = s.column_text(1);
  a.name = s.column_text(2);
  a.condition = s.column_text(3);
  a.threshold = s.column_double(4);
  a.note = s.column_text(5);
  a.enabled = s.column_int64(6) != 0;
  // The one nullable column of the table: NULL reads as no value, which keeps an alert that never
  // fired apart from one with a time of 0.
  a.triggered_at = s.column_opt_int64(7);
  a.created_at = s.column_int64(8);
  return a;
}

// Column numbers follow kDrawingColumns, counted from 0.
models::DrawingRecord read_drawing_row(sqlite::Statement& s) {
  models::DrawingRecord d;
  d.id = s.column_text(0);
  d.symbol = s.column_text(1);
  d.layout_id = s.column_text(2);
  d.tool_type = s.column_text(3);
  // The fallbacks differ by column, an array for points and an object for style, so a damaged cell
  // costs its own content and not the whole listing.
  d.points = parse_stored_json(s.column_text(4), nlohmann::json::array());
  d.style = parse_stored_json(s.column_text(5), nlohmann::json::object());
  d.locked = s.column_int64(6) != 0;
  d.visible = s.column_int64(7) != 0;
  d.created_at = s.column_int64(8);
  d.updated_at = s.column_int64(9);
  return d;
}

// Binds in the order of kDrawingColumns, but parameters count from 1 where columns count from 0:
// points_json is column 4 in read_drawing_row and parameter 5 here. Shared by upsert_drawing and
// replace_drawings, so both write a record the same way.
void bind_drawing(sqlite::Statement& s, const models::DrawingRecord& d) {
  s.bind(1, d.id).bind(2, d.symbol).bind(3, d.layout_id).bind(4, d.tool_type);
  s.bind(5, models::dump_json_value(d.points)).bind(6, models::dump_json_value(d.style));
  s.bind(7, flag(d.locked)).bind(8, flag(d.visible)).bind(9, d.created_at).bind(10, d.updated_at);
}

// One list for the SELECT and both INSERT statements. A new or moved column also needs a change in
// read_drawing_row, bind_drawing, the ?1 to ?10 placeholders and the update list of
// upsert_drawing.
constexpr const char* kDrawingColumns =
    "id, symbol, layout_id, tool_type, points_json, style_json, locked, visible, created_at, updated_at";

}  // namespace

// --- watchlist ---------------------------------------------------------------------------------

util::Result<std::vector<models::WatchlistItem>> Storage::get_watchlist() {
  // The order comes from the position numbers written by replace_watchlist or by the seeding, so
  // the list reads back as it was saved.
  return connection_.with([](sqlite::Connection& db) {
    return query::all<models::WatchlistItem>(
        db, "SELECT thscode, ticker, name, exchange, asset_type FROM watchlist ORDER BY position ASC", bind_nothing,
        read_watchlist_row);
  });
}

// Rewrites the whole table instead of working out differences. Any return before the commit
// destroys the uncommitted transaction, which rolls back, so the caller keeps the old list after
// an error. An empty list leaves the table empty, and the next Storage::open then seeds the
// defaults.
util::Status Storage::replace_watchlist(const std::vector<models::WatchlistItem>& items) {
  return connection_.with([&](sqlite::Connection& db) -> util::Status {
    auto tx = sqlite::Transaction::begin(db);
    if (!tx.ok()) return util::make_error(tx.error());
    // The old rows must go first, because thscode is the primary key and an item kept from the old
    // list would collide with its own row.
    if (auto cleared = db.exec("DELETE FROM watchlist"); !cleared.ok()) return cleared;
    // Compiled once and used for every item. This is a plain INSERT, unlike the seeding: with
    // 600519.SH given twice, the second insert fails and the whole replacement is undone. Being
    // declared after the transaction, the statement is finalised before a rollback runs.
    auto insert = db.prepare(
        "INSERT INTO watchlist (position, thscode, ticker, name, exchange, asset_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert.ok()) return util::make_error(insert.error());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      auto done = query::rerun(*insert, [&](sqlite::Statement& s) {
        s.bind(1, static_cast<std::int64_t>(i)).bind(2, item.thscode).bind(3, item.ticker).bind(4, item.name);
        s.bind(5, item.exchange).bind(6, item.asset_type);
      });
      if (!done.ok()) return done;
    }
    // Nothing lasts until this succeeds; its result is the result of the method.
    return tx->commit();
  });
}

// --- alerts ------------------------------------------------------------------------------------

util::Result<std::vector<models::AlertRecord>> Storage::get_alerts() {
  // Rows with equal created_at have no defined order among themselves, as the query names no
  // second sort key.
  return connection_.with([](sqlite::Connection& db) {
    return query::all<models::AlertRecord>(
        db,
        "SELECT id, symbol, name, condition, threshold, note, enabled, triggered_at, created_at FROM alerts "
        "ORDER BY created_at DESC",
        bind_nothing, read_alert_row);
  });
}

// The update list leaves out created_at: an alert stored with 100 and saved again with 200 keeps
// 100, and so keeps its place in get_alerts. The fields enabled and triggered_at are overwritten,
// so saving an enabled alert without a trigger time arms a fired one again.
util::Status Storage::upsert_alert(const models::AlertRecord& a) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(
        db,
        "INSERT INTO alerts (id, symbol, name, condition, threshold, note, enabled, triggered_at, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(id) DO UPDATE SET symbol = excluded.symbol, "
        "name = excluded.name, condition = excluded.condition, threshold = excluded.threshold, "
        "note = excluded.note, enabled = excluded.enabled, triggered_at = excluded.triggered_at",
        [&](sqlite::Statement& s) {
          s.bind(1, a.id).bind(2, a.symbol).bind(3, a.name).bind(4, a.condition).bind(5, a.threshold);
          // An empty triggered_at picks the optional overload of bind and is stored as NULL.
          s.bind(6, a.note).bind(7, flag(a.enabled)).bind(8, a.triggered_at).bind(9, a.created_at);
        });
  });
}

// A DELETE that matches no row is still a success in SQLite, so the caller cannot tell from the
// status whether the alert existed.
util::Status Storage::delete_alert(const std::string& id) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(db, "DELETE FROM alerts WHERE id = ?1", [&](sqlite::Statement& s) { s.bind(1, id); });
  });
}

// The test for enabled sits in the WHERE clause, so check and write are one step. If two polls
// fire the same alert, the first changes one row and gets true; the second matches none, gets
// false and leaves the first triggered_at in place.
util::Result<bool> Storage::mark_alert_triggered(const std::string& id, std::int64_t triggered_at) {
  return connection_.with([&](sqlite::Connection& db) -> util::Result<bool> {
    auto updated = query::execute(db, "UPDATE alerts SET enabled = 0, triggered_at = ?2 WHERE id = ?1 AND enabled != 0",
                                  [&](sqlite::Statement& s) { s.bind(1, id).bind(2, triggered_at); });
    if (!updated.ok()) return util::make_error(updated.error());
    // Must be read inside the same callback, before another write on the shared connection
    // replaces the count. As id is the primary key, the count is 0 or 1.
    return db.changes() == 1;
  });
}

// --- drawings ----------------------------------------------------------------------------------

util::Result<std::vector<models::DrawingRecord>> Storage::get_drawings(const std::string& symbol) {
  // Only the constant column list is joined into the SQL text; the symbol is bound as a value.
  // Drawings of all layouts are returned, since layout_id is not part of the filter.
  return connection_.with([&](sqlite::Connection& db) {
    return query::all<models::DrawingRecord>(
        db, std::string("SELECT ") + kDrawingColumns + " FROM drawings WHERE symbol = ?1 ORDER BY created_at ASC",
        [&](sqlite::Statement& s) { s.bind(1, symbol); }, read_drawing_row);
  });
}

// A known id is overwritten except for created_at, so an edited drawing keeps its place in
// get_drawings. The symbol is part of the update, so saving a known id under another symbol moves
// the drawing there.
util::Status Storage::upsert_drawing(const models::DrawingRecord& d) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(
        db,
        std::string("INSERT INTO drawings (") + kDrawingColumns +
            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT(id) DO UPDATE SET "
            "symbol = excluded.symbol, layout_id = excluded.layout_id, tool_type = excluded.tool_type, "
            "points_json = excluded.points_json, style_json = excluded.style_json, locked = excluded.locked, "
            "visible = excluded.visible, updated_at = excluded.updated_at",
        [&](sqlite::Statement& s) { bind_drawing(s, d); });
  });
}

util::Status Storage::delete_drawing(const std::string& id) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(db, "DELETE FROM drawings WHERE id = ?1", [&](sqlite::Statement& s) { s.bind(1, id); });
  });
}

// Removes the symbol's drawings in every layout, because the condition does not look at layout_id.
util::Status Storage::clear_drawings(const std::string& symbol) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(db, "DELETE FROM drawings WHERE symbol = ?1",
                          [&](sqlite::Statement& s) { s.bind(1, symbol); });
  });
}

// The argument `symbol` selects the rows to delete, while each new row is stored under its own
// d.symbol. Since the old rows are gone, created_at comes from the records given, unlike in
// upsert_drawing. An empty list simply clears the symbol.
util::Status Storage::replace_drawings(const std::string& symbol, const std::vector<models::DrawingRecord>& drawings) {
  return connection_.with([&](sqlite::Connection& db) -> util::Status {
    auto tx = sqlite::Transaction::begin(db);
    if (!tx.ok()) return util::make_error(tx.error());
    auto cleared = query::execute(db, "DELETE FROM drawings WHERE symbol = ?1",
                                  [&](sqlite::Statement& s) { s.bind(1, symbol); });
    if (!cleared.ok()) return cleared;
    // Without a conflict clause, an id repeated in the list, or already used by a drawing of
    // another symbol, fails the insert. The return in the loop then rolls back the deletion as
    // well.
    auto insert = db.prepare(std::string("INSERT INTO drawings (") + kDrawingColumns +
                             ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!insert.ok()) return util::make_error(insert.error());
    for (const auto& d : drawings) {
      auto done = query::rerun(*insert, [&](sqlite::Statement& s) { bind_drawing(s, d); });
      if (!done.ok()) return done;
    }
    return tx->commit();
  });
}

// --- layouts -----------------------------------------------------------------------------------

util::Result<std::vector<models::LayoutRecord>> Storage::get_layouts() {
  // The reader below takes its columns by number, so the SELECT list and the numbers must change
  // together.
  return connection_.with([](sqlite::Connection& db) {
    return query::all<models::LayoutRecord>(
        db, "SELECT id, name, config_json, updated_at FROM layouts ORDER BY updated_at DESC", bind_nothing,
        [](sqlite::Statement& s) {
          models::LayoutRecord l;
          l.id = s.column_text(0);
          l.name = s.column_text(1);
          // A layout whose config does not parse is still listed, with its id and name, so it can
          // be overwritten or deleted.
          l.config = parse_stored_json(s.column_text(2), nlohmann::json::object());
          l.updated_at = s.column_int64(3);
          return l;
        });
  });
}

// The caller supplies updated_at, and an update overwrites it, so the sort order of get_layouts
// follows the caller's stamps and not the time of the write.
util::Status Storage::upsert_layout(const models::LayoutRecord& l) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(
        db,
        "INSERT INTO layouts (id, name, config_json, updated_at) VALUES (?1, ?2, ?3, ?4) ON CONFLICT(id) DO UPDATE "
        "SET name = excluded.name, config_json = excluded.config_json, updated_at = excluded.updated_at",
        [&](sqlite::Statement& s) {
          s.bind(1, l.id).bind(2, l.name).bind(3, models::dump_json_value(l.config)).bind(4, l.updated_at);
        });
  });
}

util::Status Storage::delete_layout(const std::string& id) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(db, "DELETE FROM layouts WHERE id = ?1", [&](sqlite::Statement& s) { s.bind(1, id); });
  });
}

// --- positions ---------------------------------------------------------------------------------

util::Result<std::vector<models::PositionRecord>> Storage::get_positions() {
  return connection_.with([](sqlite::Connection& db) {
    // The price and quantity columns are declared REAL, and column_double also accepts integers,
    // so whole numbers such as 100 read without a type error.
    return query::all<models::PositionRecord>(
        db, "SELECT symbol, cost_price, quantity, note, updated_at FROM positions ORDER BY updated_at DESC",
        bind_nothing, [](sqlite::Statement& s) {
          models::PositionRecord p;
          p.symbol = s.column_text(0);
          p.cost_price = s.column_double(1);
          p.quantity = s.column_double(2);
          p.note = s.column_text(3);
          p.updated_at = s.column_int64(4);
          return p;
        });
  });
}

// There is one row per symbol, and saving replaces its numbers without adding to them: a quantity
// of 100 saved again as 50 becomes 50. Averaging the cost over several purchases is up to the
// caller.
util::Status Storage::upsert_position(const models::PositionRecord& p) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(
        db,
        "INSERT INTO positions (symbol, cost_price, quantity, note, updated_at) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(symbol) DO UPDATE SET cost_price = excluded.cost_price, quantity = excluded.quantity, "
        "note = excluded.note, updated_at = excluded.updated_at",
        [&](sqlite::Statement& s) {
          s.bind(1, p.symbol).bind(2, p.cost_price).bind(3, p.quantity).bind(4, p.note).bind(5, p.updated_at);
        });
  });
}

util::Status Storage::delete_position(const std::string& symbol) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(db, "DELETE FROM positions WHERE symbol = ?1",
                          [&](sqlite::Statement& s) { s.bind(1, symbol); });
  });
}

// --- scripts -----------------------------------------------------------------------------------

util::Result<std::vector<models::PineScriptRecord>> Storage::get_pine_scripts() {
  return connection_.with([](sqlite::Connection& db) {
    // Returns disabled scripts as well; the flag is passed on for the caller to act on.
    return query::all<models::PineScriptRecord>(
        db, "SELECT id, name, source, enabled, params_json, updated_at FROM pine_scripts ORDER BY updated_at DESC",
        bind_nothing, [](sqlite::Statement& s) {
          models::PineScriptRecord p;
          p.id = s.column_text(0);
          p.name = s.column_text(1);
          p.source = s.column_text(2);
          p.enabled = s.column_int64(3) != 0;
          p.params = parse_stored_json(s.column_text(4), nlohmann::json::object());
          p.updated_at = s.column_int64(5);
          return p;
        });
  });
}

// Writes the full record, so a caller changing only `enabled` must pass the current name, source
// and params too, or they are overwritten.
util::Status Storage::upsert_pine_script(const models::PineScriptRecord& p) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(
        db,
        "INSERT INTO pine_scripts (id, name, source, enabled, params_json, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, source = excluded.source, enabled = excluded.enabled, "
        "params_json = excluded.params_json, updated_at = excluded.updated_at",
        [&](sqlite::Statement& s) {
          s.bind(1, p.id).bind(2, p.name).bind(3, p.source).bind(4, flag(p.enabled));
          s.bind(5, models::dump_json_value(p.params)).bind(6, p.updated_at);
        });
  });
}

// Removes the stored script by id and succeeds when there is none.
util::Status Storage::delete_pine_script(const std::string& id) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(db, "DELETE FROM pine_scripts WHERE id = ?1",
                          [&](sqlite::Statement& s) { s.bind(1, id); });
  });
}

// --- notes -------------------------------------------------------------------------------------

util::Result<std::optional<models::SymbolNoteRecord>> Storage::get_symbol_note(const std::string& symbol) {
  // The symbol is the primary key, so there is at most one row to read. No row gives none, which
  // is separate from a failed query.
  return connection_.with([&](sqlite::Connection& db) {
    return query::first<models::SymbolNoteRecord>(
        db, "SELECT symbol, content, updated_at FROM symbol_notes WHERE symbol = ?1",
        [&](sqlite::Statement& s) { s.bind(1, symbol); },
        [](sqlite::Statement& s) {
          models::SymbolNoteRecord n;
          n.symbol = s.column_text(0);
          n.content = s.column_text(1);
          n.updated_at = s.column_int64(2);
          return n;
        });
  });
}

// The new text replaces the old one whole, and updated_at is taken from the record, not from the
// store's clock.
util::Status Storage::save_symbol_note(const models::SymbolNoteRecord& n) {
  return connection_.with([&](sqlite::Connection& db) {
    return query::execute(
        db,
        "INSERT INTO symbol_notes (symbol, content, updated_at) VALUES (?1, ?2, ?3) ON CONFLICT(symbol) DO UPDATE "
        "SET content = excluded.content, updated_at = excluded.updated_at",
        [&](sqlite::Statement& s) { s.bind(1, n.symbol).bind(2, n.content).bind(3, n.updated_at); });
  });
}

}  // namespace storage

/*
 * Checks the user's own records: watchlist, alerts, drawings, layouts, positions, scripts and
 * notes. Each test writes through the store, often twice under the same id, and reads back to see
 * which fields the second write changes and in what order rows return. Raw SQL plants values that
 * the store would not write itself, to show which ones are tolerated on reading and which fail.
 * Replacing a whole list is expected to succeed completely or leave the earlier rows in place.
 */
#include <gtest/gtest.h>

#include "models/json_forms.hpp"
#include "temp_store.hpp"

using storage_test::StoreTest;

namespace {

// The one time argument fills both created_at and updated_at; tests that need them apart set
// updated_at afterwards.
models::DrawingRecord drawing(std::string id, std::string symbol, std::int64_t created) {
  return {std::move(id), std::move(symbol), "default", "trend_line", nlohmann::json::array({{{"time", 1}, {"price", 2}}}),
          nlohmann::json{{"width", 2}, {"color", "#f00"}}, false, true, created, created};
}

models::AlertRecord alert(std::string id, std::int64_t created) {
  return {std::move(id), "300750.SZ", "宁德时代", "price_above", 200, "", true, std::nullopt, created};
}

// Accepts a list of any record type that has an id, and keeps the order so that sorting can be
// checked.
std::vector<std::string> ids(const auto& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id);
  return out;
}

}  // namespace

TEST_F(StoreTest, WatchlistReplaceKeepsOrderAndRollsBackOnDuplicate) {
  std::vector<models::WatchlistItem> items = {{"C.SZ", "C", "c", "SZSE", "a-share"},
                                              {"A.SZ", "A", "a", "SZSE", "a-share"},
                                              {"B.SZ", "B", "b", "SZSE", "a-share"}};
  ASSERT_TRUE(store_->replace_watchlist(items).ok());
  auto list = store_->get_watchlist();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].thscode, "C.SZ");
  EXPECT_EQ((*list)[2].thscode, "B.SZ");
  // The stored position is the index in the list passed in, so the third item gets 2, whatever its
  // code.
  EXPECT_EQ(count("SELECT position FROM watchlist WHERE thscode='B.SZ'"), 2);

  auto duplicated = items;
  // Repeating the first code breaks the primary key on the last insert, when the old rows have
  // already been replaced within the operation.
  duplicated.push_back(items[0]);
  auto failed = store_->replace_watchlist(duplicated);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("UNIQUE"), std::string::npos) << failed.error();
  // Three rows show that the deletion and the earlier inserts were undone together.
  EXPECT_EQ(store_->get_watchlist()->size(), 3u);
}

TEST_F(StoreTest, AlertsUpsertKeepsCreatedAtAndClearsTrigger) {
  auto a = alert("a1", 100);
  a.triggered_at = 5;
  ASSERT_TRUE(store_->upsert_alert(a).ok());
  ASSERT_TRUE(store_->upsert_alert(alert("a2", 300)).ok());
  // Same id as the first alert, but with a later creation time and no trigger.
  auto changed = alert("a1", 999);
  changed.threshold = 250.5;
  changed.enabled = false;
  ASSERT_TRUE(store_->upsert_alert(changed).ok());
  auto alerts = store_->get_alerts();
  ASSERT_TRUE(alerts.ok());
  // Newest creation comes first: a2 has 300 and a1 keeps 100. Had the update stored 999, a1 would
  // lead.
  EXPECT_EQ(ids(*alerts), (std::vector<std::string>{"a2", "a1"}));
  const auto& stored = (*alerts)[1];
  EXPECT_EQ(stored.created_at, 100);
  EXPECT_EQ(stored.threshold, 250.5);
  EXPECT_FALSE(stored.enabled);
  // The trigger time 5 is gone because the update carried none, which arms the alert again.
  EXPECT_FALSE(stored.triggered_at.has_value());
  ASSERT_TRUE(store_->delete_alert("a1").ok());
  // Deleting an unknown id counts as success.
  ASSERT_TRUE(store_->delete_alert("absent").ok());
  EXPECT_EQ(ids(*store_->get_alerts()), (std::vector<std::string>{"a2"}));
  // Any value other than 0 has to read as true, not just 1.
  exec("UPDATE alerts SET enabled = 2");
  EXPECT_TRUE((*store_->get_alerts())[0].enabled);
}

TEST_F(StoreTest, DrawingsOrderJsonAndReplacement) {
  ASSERT_TRUE(store_->upsert_drawing(drawing("d2", "X", 20)).ok());
  ASSERT_TRUE(store_->upsert_drawing(drawing("d1", "X", 10)).ok());
  ASSERT_TRUE(store_->upsert_drawing(drawing("o1", "Y", 5)).ok());
  // The 99 must be ignored on update, so d1 keeps creation time 10 and stays ahead of d2 with 20.
  // Drawings are listed oldest first, the reverse of alerts.
  auto updated = drawing("d1", "X", 99);
  updated.updated_at = 50;
  updated.locked = true;
  ASSERT_TRUE(store_->upsert_drawing(updated).ok());

  auto xs = store_->get_drawings("X");
  ASSERT_TRUE(xs.ok());
  EXPECT_EQ(ids(*xs), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ((*xs)[0].created_at, 10);
  EXPECT_EQ((*xs)[0].updated_at, 50);
  EXPECT_TRUE((*xs)[0].locked);
  // The style was built with width before color, yet the stored text has sorted keys and no
  // spaces. All three rows have to match it exactly.
  EXPECT_EQ(count("SELECT COUNT(*) FROM drawings WHERE style_json = '{\"color\":\"#f00\",\"width\":2}'"), 3);

  // Unparsable stored JSON takes the fallbacks.
  exec("UPDATE drawings SET points_json = 'not json', style_json = '' WHERE id = 'd2'");
  auto d2 = (*store_->get_drawings("X"))[1];
  EXPECT_EQ(d2.points, nlohmann::json::array());
  EXPECT_EQ(d2.style, nlohmann::json::object());

  // A record of another symbol is stored under its own symbol; that symbol's rows stay.
  ASSERT_TRUE(store_->replace_drawings("X", {drawing("n1", "X", 1), drawing("n2", "Y", 2)}).ok());
  EXPECT_EQ(ids(*store_->get_drawings("X")), (std::vector<std::string>{"n1"}));
  // n2 was created at 2 and o1 at 5, so the new row comes first.
  EXPECT_EQ(ids(*store_->get_drawings("Y")), (std::vector<std::string>{"n2", "o1"}));

  // An id that belongs to a drawing of another symbol fails the whole replacement.
  auto failed = store_->replace_drawings("X", {drawing("n3", "X", 3), drawing("o1", "X", 4)});
  ASSERT_FALSE(failed.ok());
  // n1 is back and n3 is absent, so both the deletion and the first insert were rolled back.
  EXPECT_EQ(ids(*store_->get_drawings("X")), (std::vector<std::string>{"n1"}));

  ASSERT_TRUE(store_->replace_drawings("X", {}).ok());
  EXPECT_TRUE(store_->get_drawings("X")->empty());
  ASSERT_TRUE(store_->clear_drawings("Y").ok());
  // Z has no drawings; clearing nothing is a success.
  ASSERT_TRUE(store_->clear_drawings("Z").ok());
  ASSERT_TRUE(store_->delete_drawing("absent").ok());
  EXPECT_TRUE(store_->get_drawings("Y")->empty());
}

TEST_F(StoreTest, LayoutsPositionsScriptsAndNotes) {
  ASSERT_TRUE(store_->upsert_layout({"l1", "one", nlohmann::json{{"b", 1}, {"a", 2}}, 10}).ok());
  ASSERT_TRUE(store_->upsert_layout({"l2", "two", nlohmann::json::array(), 20}).ok());
  ASSERT_TRUE(store_->upsert_layout({"l1", "uno", nlohmann::json{{"z", true}}, 30}).ok());
  auto layouts = store_->get_layouts();
  // Layouts come most recently changed first. The second write to l1 raises its time to 30, past
  // the 20 of l2.
  EXPECT_EQ(ids(*layouts), (std::vector<std::string>{"l1", "l2"}));
  EXPECT_EQ((*layouts)[0].name, "uno");
  // Empty text is not valid JSON, so the configuration reads as an empty object.
  exec("UPDATE layouts SET config_json = '' WHERE id = 'l2'");
  EXPECT_EQ((*store_->get_layouts())[1].config, nlohmann::json::object());
  ASSERT_TRUE(store_->delete_layout("l2").ok());
  EXPECT_EQ(store_->get_layouts()->size(), 1u);

  ASSERT_TRUE(store_->upsert_position({"A", 10, 100, "", 1}).ok());
  ASSERT_TRUE(store_->upsert_position({"B", 20, 5, "n", 2}).ok());
  ASSERT_TRUE(store_->upsert_position({"A", 11, 200, "x", 3}).ok());
  exec("UPDATE positions SET quantity = 7 WHERE symbol = 'B'");  // an integer reads as a double
  auto positions = store_->get_positions();
  ASSERT_TRUE(positions.ok()) << positions.error();
  // Comparing the whole record shows that the second write replaced each field, the note and the
  // time included.
  EXPECT_EQ((*positions)[0], (models::PositionRecord{"A", 11, 200, "x", 3}));
  EXPECT_EQ((*positions)[1].quantity, 7);
  ASSERT_TRUE(store_->delete_position("A").ok());
  EXPECT_EQ(store_->get_positions()->size(), 1u);

  ASSERT_TRUE(store_->upsert_pine_script({"p1", "RSI", "src", true, nlohmann::json{{"len", 14}}, 1}).ok());
  ASSERT_TRUE(store_->upsert_pine_script({"p2", "MA", "src", false, nlohmann::json::object(), 2}).ok());
  // Valid JSON that isn't an object is passed through as it stands; the fallback is for text that
  // can't be parsed.
  exec("UPDATE pine_scripts SET params_json = '[1,2]' WHERE id = 'p1'");
  auto scripts = store_->get_pine_scripts();
  // p2 was updated at 2 and p1 at 1, so the later one leads.
  EXPECT_EQ(ids(*scripts), (std::vector<std::string>{"p2", "p1"}));
  EXPECT_EQ((*scripts)[1].params, nlohmann::json::array({1, 2}));
  EXPECT_FALSE((*scripts)[0].enabled);
  ASSERT_TRUE(store_->delete_pine_script("p2").ok());
  EXPECT_EQ(store_->get_pine_scripts()->size(), 1u);

  // A symbol without a note gives a success with no value.
  EXPECT_FALSE(store_->get_symbol_note("A").value().has_value());
  ASSERT_TRUE(store_->save_symbol_note({"A", "first", 1}).ok());
  ASSERT_TRUE(store_->save_symbol_note({"A", "second", 2}).ok());
  // There is one note per symbol, and the second save overwrites text and time.
  EXPECT_EQ(store_->get_symbol_note("A").value(), std::optional(models::SymbolNoteRecord{"A", "second", 2}));
}

TEST_F(StoreTest, WrongStoredTypeFailsTheWholeRead) {
  ASSERT_TRUE(store_->save_symbol_note({"A", "x", 1}).ok());
  // SQLite keeps text in an INTEGER column when it can't be converted to a number, so this update
  // succeeds and leaves a value of the wrong type.
  exec("UPDATE symbol_notes SET updated_at = 'soon'");
  auto read = store_->get_symbol_note("A");
  // Unparsable JSON falls back to an empty value, but a wrong column type has to surface as an
  // error and not as a note with a made-up time.
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("Invalid column type Text"), std::string::npos) << read.error();
}

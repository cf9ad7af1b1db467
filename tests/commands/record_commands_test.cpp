/*
 * Drives the commands for watchlist, drawings, alerts, positions, notes, scripts and layouts, and
 * compares their JSON answers with expected texts. A save is usually followed by a get command, so
 * what is checked is what a separate read finds. The builders item and drawing write their keys in
 * the order the answers use, so the same builder can make both the request and the expected
 * result. The alert tests also look past the commands, at state_->monitor_wake and at
 * storage_->mark_alert_triggered.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_fixture.hpp"
#include "models/json_forms.hpp"

namespace commands {
namespace {

using testing::CommandTest;
using testing::error;
using testing::ok;

// The extra text goes in before asset_type and must end with its own comma, or the object will not
// parse.
std::string item(const std::string& thscode, const std::string& extra = "") {
  return R"({"thscode":")" + thscode + R"(","ticker":"t","name":"n","exchange":"SH",)" + extra +
         R"("asset_type":"a-share"})";
}

// The update time is derived from created_at, so 999 gives an updated_at of 1000. The points text
// is pasted in as raw JSON, which lets a caller pass [] or null as well as a list of pairs.
std::string drawing(const std::string& id, const std::string& symbol, std::int64_t created_at,
                    const std::string& points = "[[1,2]]", const std::string& tool = "trend_line") {
  return R"({"id":")" + id + R"(","symbol":")" + symbol + R"(","layout_id":"default","tool_type":")" +
         tool + R"(","points":)" + points + R"(,"style":{"color":"#f00","width":2},"locked":false,)" +
         R"("visible":true,"created_at":)" + std::to_string(created_at) + R"(,"updated_at":)" +
         std::to_string(created_at + 1) + "}";
}

// Here the extra text must begin with a comma, unlike in item, where it must end with one. Without
// it the body has no triggered_at key at all.
std::string alert(const std::string& id, bool enabled, std::int64_t created_at,
                  const std::string& extra = "") {
  return R"({"id":")" + id + R"(","symbol":"600519.SH","name":"贵州茅台","condition":"price_above",)" +
         R"("threshold":10,"note":"","enabled":)" + (enabled ? "true" : "false") + extra +
         R"(,"created_at":)" + std::to_string(created_at) + "}";
}

TEST_F(CommandTest, WatchlistFreshDatabaseAnswersTheSeedRows) {
  EXPECT_EQ(value_of("get_watchlist"), models::to_json(storage::default_watchlist()));
  // The size check keeps the comparison above from passing on two empty lists.
  EXPECT_EQ(storage::default_watchlist().size(), 8u);
}

TEST_F(CommandTest, WatchlistSaveAnswersWhatWasStored) {
  const std::string three = "[" + item("600519.SH", R"("currency":"CNY","x":[1],)") + "," +
                            item("000001.SZ") + "," + item("AAPL.US") + "]";
  // The unknown keys currency and x are dropped on saving. The three codes are not in sorted
  // order, so an equal text also shows that the list keeps the order it was given.
  const std::string stored = "[" + item("600519.SH") + "," + item("000001.SZ") + "," +
                             item("AAPL.US") + "]";
  EXPECT_EQ(invoke("save_watchlist", R"({"items":)" + three + "}"), ok(stored));
  EXPECT_EQ(value_of("get_watchlist"), stored);

  // A repeated thscode fails the replace as a whole: the previous list stays.
  const auto duplicate =
      invoke("save_watchlist", R"({"items":[)" + item("300750.SZ") + "," + item("300750.SZ") + "]}");
  EXPECT_FALSE(duplicate.ok);
  EXPECT_NE(duplicate.payload.find("UNIQUE constraint failed"), std::string::npos)
      << duplicate.payload;
  // The first 300750.SZ row would be valid on its own, yet it is not left behind either: the old
  // rows are back exactly as they were.
  EXPECT_EQ(value_of("get_watchlist"), stored);

  // An element without asset_type is an argument error; nothing is stored.
  EXPECT_EQ(invoke("save_watchlist",
                   R"({"items":[{"thscode":"1.SH","ticker":"1","name":"n","exchange":"SH"}]})"),
            error("invalid args `items` for command `save_watchlist`: missing field `asset_type`"));
  EXPECT_EQ(value_of("get_watchlist"), stored);

  // An empty list is a valid replacement, and the seed rows do not come back on the next read.
  EXPECT_EQ(invoke("save_watchlist", R"({"items":[]})"), ok("[]"));
  EXPECT_EQ(value_of("get_watchlist"), "[]");
}

TEST_F(CommandTest, DrawingUpsertKeepsCreatedAtAndCanMoveSymbols) {
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"600519.SH"})"), "[]");
  EXPECT_EQ(value_of("upsert_drawing", R"({"drawing":)" + drawing("d1", "600519.SH", 100) + "}"),
            "null");
  EXPECT_EQ(value_of("upsert_drawing",
                     R"({"drawing":)" + drawing("d1", "600519.SH", 999, "[]", "ray") + "}"),
            "null");
  // The first write fixed created_at at 100, so the 999 of the second is ignored. The rest comes
  // from the second write: the tool, the empty points and updated_at, which is 999 + 1 = 1000.
  const std::string merged =
      R"([{"id":"d1","symbol":"600519.SH","layout_id":"default","tool_type":"ray","points":[],)"
      R"("style":{"color":"#f00","width":2},"locked":false,"visible":true,"created_at":100,)"
      R"("updated_at":1000}])";
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"600519.SH"})"), merged);
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"600519.sh"})"), "[]") << "exact symbol only";

  // A drawing is identified by its id alone, so writing d1 under another symbol moves the row
  // instead of adding a second one. Points of null are kept as null and not turned into an empty
  // list.
  value_of("upsert_drawing", R"({"drawing":)" + drawing("d1", "000001.SZ", 5, "null") + "}");
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"600519.SH"})"), "[]");
  const std::string moved = value_of("get_drawings", R"({"symbol":"000001.SZ"})");
  EXPECT_NE(moved.find(R"("points":null)"), std::string::npos) << moved;
  // The first created_at outlives a lower value (5) just as it did a higher one (999).
  EXPECT_NE(moved.find(R"("created_at":100)"), std::string::npos) << moved;

  // Deleting an id that does not exist is no error; the answer is null, as for a real delete.
  EXPECT_EQ(value_of("delete_drawing", R"({"id":"nobody"})"), "null");
  EXPECT_EQ(value_of("clear_drawings", R"({"symbol":"000001.SZ"})"), "null");
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"000001.SZ"})"), "[]");
}

TEST_F(CommandTest, DrawingReplaceIsOneTransaction) {
  value_of("upsert_drawing", R"({"drawing":)" + drawing("a", "600519.SH", 10) + "}");
  // This row sits under a symbol that the replace calls below do not name, so it shows how far
  // their deleting reaches.
  value_of("upsert_drawing", R"({"drawing":)" + drawing("other", "000001.SZ", 10) + "}");
  const std::string before = value_of("get_drawings", R"({"symbol":"600519.SH"})");

  // Two elements of one id: the whole call fails and the symbol's drawings stay.
  const auto failed = invoke("replace_drawings", R"({"symbol":"600519.SH","drawings":[)" +
                                                     drawing("b", "600519.SH", 1) + "," +
                                                     drawing("b", "600519.SH", 2) + "]}");
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.payload.find("UNIQUE constraint failed"), std::string::npos) << failed.payload;
  // The earlier text still holds drawing a, so neither the removal of a nor the first of the two b
  // rows took effect.
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"600519.SH"})"), before);

  // Each element goes under its own symbol; order follows the given created_at values.
  EXPECT_EQ(value_of("replace_drawings", R"({"symbol":"600519.SH","drawings":[)" +
                                             drawing("late", "600519.SH", 300) + "," +
                                             drawing("early", "600519.SH", 200) + "," +
                                             drawing("elsewhere", "000001.SZ", 1) + "]}"),
            "null");
  // The drawings come back oldest first, 200 before 300, although late was sent first. Drawing a
  // is gone, as the replace dropped what the symbol held before.
  const std::string replaced = value_of("get_drawings", R"({"symbol":"600519.SH"})");
  EXPECT_EQ(replaced, "[" + drawing("early", "600519.SH", 200) + "," +
                          drawing("late", "600519.SH", 300) + "]");
  // Only the rows of the named symbol are cleared, so other survives and elsewhere is added next
  // to it.
  const std::string other = value_of("get_drawings", R"({"symbol":"000001.SZ"})");
  EXPECT_NE(other.find(R"("id":"elsewhere")"), std::string::npos);
  EXPECT_NE(other.find(R"("id":"other")"), std::string::npos);

  // With no elements the call still clears the symbol, so it works as a delete of all its
  // drawings.
  EXPECT_EQ(value_of("replace_drawings", R"({"symbol":"600519.SH","drawings":[]})"), "null");
  EXPECT_EQ(value_of("get_drawings", R"({"symbol":"600519.SH"})"), "[]");
}

TEST_F(CommandTest, AlertsWakeTheMonitorOnlyWhenEnabled) {
  EXPECT_EQ(value_of("get_alerts"), "[]");
  EXPECT_EQ(value_of("upsert_alert", R"({"alert":)" + alert("off", false, 10) + "}"), "null");
  // Checked before the enabled alert is saved, so that a wake found later can only come from that
  // second save.
  EXPECT_FALSE(state_->monitor_wake.try_take());
  EXPECT_EQ(value_of("upsert_alert", R"({"alert":)" + alert("on", true, 20) + "}"), "null");
  EXPECT_TRUE(state_->monitor_wake.try_take());

  // No triggered_at key reads as null; threshold 10 stays the number 10; newest created first.
  EXPECT_EQ(value_of("get_alerts"),
            R"([{"id":"on","symbol":"600519.SH","name":"贵州茅台","condition":"price_above",)"
            R"("threshold":10,"note":"","enabled":true,"triggered_at":null,"created_at":20},)"
            R"({"id":"off","symbol":"600519.SH","name":"贵州茅台","condition":"price_above",)"
            R"("threshold":10,"note":"","enabled":false,"triggered_at":null,"created_at":10}])");

  // An update keeps the first created_at, so the order stays.
  value_of("upsert_alert", R"({"alert":)" + alert("off", false, 99, R"(,"triggered_at":5)") + "}");
  const std::string alerts = value_of("get_alerts");
  // Had the update taken over 99, off would be newer than on (20) and come first. It keeps 10 and
  // stays second.
  EXPECT_LT(alerts.find(R"("id":"on")"), alerts.find(R"("id":"off")"));
  // The trigger time, unlike created_at, is taken from the update as sent.
  EXPECT_NE(alerts.find(R"("triggered_at":5,"created_at":10)"), std::string::npos) << alerts;

  EXPECT_EQ(value_of("delete_alert", R"({"id":"nobody"})"), "null");
  EXPECT_EQ(value_of("delete_alert", R"({"id":"off"})"), "null");
  EXPECT_EQ(value_of("get_alerts").find(R"("id":"off")"), std::string::npos);
}

TEST_F(CommandTest, FiredAlertIsWrittenByAConditionalUpdate) {
  value_of("upsert_alert", R"({"alert":)" + alert("a", true, 10) + "}");
  // The outer result tells whether the update could run at all, the bool inside whether this call
  // is the one that fired the alert. A caller has to look at both: an unknown id gives a good
  // result holding false, not an error.
  auto first = storage_->mark_alert_triggered("a", 5000);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(*first);
  // A second poll that saw the same quote finds the alert already disabled: it does not fire.
  auto second = storage_->mark_alert_triggered("a", 6000);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  auto missing = storage_->mark_alert_triggered("gone", 6000);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing);
  // The trigger time is still 5000, so the later call with 6000 overwrote nothing, and firing has
  // turned the alert off.
  EXPECT_EQ(value_of("get_alerts"),
            R"([{"id":"a","symbol":"600519.SH","name":"贵州茅台","condition":"price_above",)"
            R"("threshold":10,"note":"","enabled":false,"triggered_at":5000,"created_at":10}])");
}

TEST_F(CommandTest, PositionCostMustBeAboveZero) {
  // Cost and quantity are passed as text, so that spellings such as -0.0 and 0.0 reach the command
  // unchanged.
  auto position = [](const std::string& cost, const std::string& quantity, int updated) {
    return R"({"position":{"symbol":"600519.SH","cost_price":)" + cost + R"(,"quantity":)" +
           quantity + R"(,"note":"底仓","updated_at":)" + std::to_string(updated) + "}}";
  };
  // Zero is tried as an integer, as a decimal and as negative zero, which compares equal to 0 and
  // so is not above it.
  for (const char* cost : {"0", "-1", "-0.0", "0.0"}) {
    EXPECT_EQ(invoke("upsert_position", position(cost, "100", 1)), error("持仓成本价必须大于 0"))
        << cost;
  }
  EXPECT_EQ(value_of("get_positions"), "[]");
  // A cost of 0.01 is enough, and a quantity of 0 is accepted: the rule is about the cost.
  EXPECT_EQ(value_of("upsert_position", position("0.01", "0", 1)), "null");
  EXPECT_EQ(value_of("upsert_position", position("1500.5", "200", 2)), "null");
  // There is one position per symbol, so the second write replaced the first. The whole quantity
  // is answered as 200, without a decimal part.
  EXPECT_EQ(value_of("get_positions"),
            R"([{"symbol":"600519.SH","cost_price":1500.5,"quantity":200,"note":"底仓",)"
            R"("updated_at":2}])");
  EXPECT_EQ(value_of("delete_position", R"({"symbol":"nobody"})"), "null");
  EXPECT_EQ(value_of("delete_position", R"({"symbol":"600519.SH"})"), "null");
  EXPECT_EQ(value_of("get_positions"), "[]");
}

TEST_F(CommandTest, PositionsListNewestUpdateFirst) {
  auto upsert = [this](const std::string& symbol, int updated) {
    value_of("upsert_position", R"({"position":{"symbol":")" + symbol +
                                    R"(","cost_price":10,"quantity":1,"note":"","updated_at":)" +
                                    std::to_string(updated) + "}}");
  };
  // Joins the symbols in the order answered, each followed by a space. One comparison then checks
  // the order and also shows a row that is missing or repeated.
  auto order = [this] {
    std::string symbols;
    for (const auto& p : nlohmann::json::parse(value_of("get_positions"))) {
      symbols += p["symbol"].get<std::string>() + " ";
    }
    return symbols;
  };
  // The times 5, 9 and 1 are chosen so that neither the order of writing nor the order of the
  // symbols gives the expected list.
  upsert("600519.SH", 5);
  upsert("000001.SZ", 9);
  upsert("300750.SZ", 1);
  EXPECT_EQ(order(), "000001.SZ 600519.SH 300750.SZ ");
  upsert("300750.SZ", 20);  // an update moves it first
  EXPECT_EQ(order(), "300750.SZ 000001.SZ 600519.SH ");
}

TEST_F(CommandTest, SymbolNoteIsNullUntilSavedThenReplaced) {
  EXPECT_EQ(value_of("get_symbol_note", R"({"symbol":"600519.SH"})"), "null");
  value_of("save_symbol_note", R"({"note":{"symbol":"600519.SH","content":"一","updated_at":1}})");
  // A symbol has one note, and a later save replaces both its content and its time.
  value_of("save_symbol_note", R"({"note":{"symbol":"600519.SH","content":"二","updated_at":2}})");
  EXPECT_EQ(value_of("get_symbol_note", R"({"symbol":"600519.SH"})"),
            R"({"symbol":"600519.SH","content":"二","updated_at":2})");
  // The symbol is not trimmed here, so a leading space makes it a different symbol without a note.
  EXPECT_EQ(value_of("get_symbol_note", R"({"symbol":" 600519.SH"})"), "null");
}

TEST_F(CommandTest, ScriptsAndLayoutsListNewestUpdateFirst) {
  value_of("upsert_pine_script",
           R"({"script":{"id":"s1","name":"a","source":"x = close","enabled":true,"params":null,"updated_at":5}})");
  value_of("upsert_pine_script",
           R"({"script":{"id":"s2","name":"b","source":"","enabled":false,"params":{"z":1,"a":2},"updated_at":9}})");
  // Keys inside params come back sorted: z, a goes in and a, z comes out. That is why the expected
  // text differs from the text sent.
  EXPECT_EQ(value_of("get_pine_scripts"),
            R"([{"id":"s2","name":"b","source":"","enabled":false,"params":{"a":2,"z":1},"updated_at":9},)"
            R"({"id":"s1","name":"a","source":"x = close","enabled":true,"params":null,"updated_at":5}])");

  value_of("upsert_layout", R"({"layout":{"id":"l1","name":"一","config":{"tabs":[]},"updated_at":3}})");
  value_of("upsert_layout", R"({"layout":{"id":"l2","name":"二","config":[],"updated_at":4}})");
  value_of("upsert_layout", R"({"layout":{"id":"l1","name":"一改","config":{},"updated_at":7}})");
  // Layout l1 was first saved with time 3, behind l2 with 4; its update to 7 moves it to the
  // front. The config may be an object or an array and comes back in the same form.
  EXPECT_EQ(value_of("get_layouts"),
            R"([{"id":"l1","name":"一改","config":{},"updated_at":7},)"
            R"({"id":"l2","name":"二","config":[],"updated_at":4}])");

  // Neither id exists, and as with the other records the delete still answers null.
  for (const char* command : {"delete_layout", "delete_pine_script"}) {
    EXPECT_EQ(value_of(command, R"({"id":"nobody"})"), "null") << command;
  }
}

}  // namespace
}  // namespace commands

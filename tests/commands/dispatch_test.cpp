/*
 * Checks the command table and the path from a request to its answer: finding the name, requiring
 * the state, reading the arguments, then running the body. Most tests call the fixture's invoke
 * and compare the exact answer text, since callers see these texts. Two tests build an
 * InvokeRequest by hand, to observe whether, and on which thread, its resolver is called.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "commands/command_table.hpp"
#include "commands/command_fixture.hpp"

namespace commands {
namespace {

using testing::Answer;
using testing::CommandTest;
using testing::error;
using testing::ok;

// The sets hold 32, 14 and 3 names, 49 together. The loop checks that table names are unique and
// listed under their kind, so the final count of 49 also proves that none is absent.
TEST(CommandTable, HoldsTheFortyNineCommandsWithTheirKinds) {
  const std::set<std::string> sync = {
      "get_config", "save_api_key", "save_alert_webhook", "save_data_source_policy",
      "save_color_scheme", "save_theme", "save_favorite_tools", "get_provider_health",
      "reset_provider_health", "set_chart_context", "set_active_symbol", "get_watchlist",
      "save_watchlist", "get_drawings", "upsert_drawing", "delete_drawing", "clear_drawings",
      "replace_drawings", "get_alerts", "upsert_alert", "delete_alert", "get_pine_scripts",
      "upsert_pine_script", "delete_pine_script", "get_layouts", "upsert_layout", "delete_layout",
      "get_positions", "upsert_position", "delete_position", "get_symbol_note", "save_symbol_note"};
  const std::set<std::string> async = {
      "open_detached_tab_window", "get_candles", "load_more_candles", "get_snapshots",
      "poll_snapshots_now", "search_tickers", "get_chart_events", "get_fundamental_overview",
      "test_fuyao_connection", "test_alert_webhook", "test_tencent_connection",
      "test_tickflow_connection", "test_crypto_connection", "test_sina_global_connection"};
  const std::set<std::string> worker = {"compute_indicators", "compute_drawing_analytics",
                                        "transform_candles"};
  std::set<std::string> seen;
  for (const CommandEntry& entry : command_table()) {
    const std::string name(entry.name);
    // insert reports false in second when the name was already there, which catches a double
    // entry.
    EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    // Chosen by the entry's own kind, so an entry with the wrong kind is looked up in the wrong
    // set and not found.
    const std::set<std::string>& expected =
        entry.kind == Kind::sync ? sync : entry.kind == Kind::async ? async : worker;
    EXPECT_TRUE(expected.count(name)) << name << " has the wrong kind";
    EXPECT_EQ(entry.needs_state, name != "open_detached_tab_window") << name;
    // Compares addresses: the lookup must return the table's own entry, not a copy, and a second
    // entry of the same name would fail here too.
    EXPECT_EQ(find_command(name), &entry);
  }
  EXPECT_EQ(seen.size(), 49u);
  for (const std::string& name : sync) EXPECT_TRUE(find_command(name) != nullptr) << name;
}

TEST_F(CommandTest, UnknownNamesAreLeftToTheShellAndRefusedAsSent) {
  // Names match exactly. The list has other capitals, a trailing space, empty text and a longer
  // name.
  for (const std::string name : {"get_Config", "get_config ", "", "get_configs", "Get_config"}) {
    InvokeRequest request;
    request.command = name;
    request.app = handle_;
    bool answered = false;
    // Records any answer. For an unknown name dispatch must return false and leave the resolver
    // unused, so that the caller can still answer.
    request.resolver = runtime::OnceResolver([&](bool, std::string) { answered = true; });
    EXPECT_FALSE(dispatch_invoke(request)) << name;
    EXPECT_FALSE(answered) << name;
    EXPECT_FALSE(request.resolver.answered()) << name;
    // The callback refers to `answered`, which is destroyed before `request` because locals go in
    // reverse order. Replacing the resolver drops the callback while the variable still exists.
    request.resolver = runtime::OnceResolver();
    // Through the fixture the same name gets the refusal, which repeats it as sent, with its
    // spaces and capitals.
    EXPECT_EQ(invoke(name), error("Command " + name + " not found"));
  }
}

TEST_F(CommandTest, ArgumentErrorsHaveTheShellTexts) {
  struct Row {
    std::string command;
    std::string body;
    Answer expected;
  };
  // The rows cover a missing key, null and values of the wrong type. Errors inside a record, such
  // as 1.5 for created_at, are reported under the argument's name and not the field's.
  const Row rows[] = {
      {"save_api_key", "{}", error("command save_api_key missing required key apiKey")},
      {"save_api_key", R"({"apiKey":null})",
       error("invalid args `apiKey` for command `save_api_key`: invalid type: null, expected a "
             "string")},
      {"save_api_key", R"({"apiKey":12345678})",
       error("invalid args `apiKey` for command `save_api_key`: invalid type: integer "
             "`12345678`, expected a string")},
      {"set_chart_context", R"({"thscode":"600519.SH","adjust":"none"})",
       error("command set_chart_context missing required key timeframe")},
      {"upsert_alert",
       R"({"alert":{"id":"a","symbol":"600519.SH","name":"n","condition":"price_above",)"
       R"("threshold":1,"note":"","enabled":true,"created_at":1.5}})",
       error("invalid args `alert` for command `upsert_alert`: invalid type: floating point "
             "`1.5`, expected i64")},
      {"upsert_layout", R"({"layout":{"id":"l","name":"n","config":{},"updated_at":1.5}})",
       error("invalid args `layout` for command `upsert_layout`: invalid type: floating point "
             "`1.5`, expected i64")},
      {"upsert_drawing", R"({"drawing":"x"})",
       error("invalid args `drawing` for command `upsert_drawing`: invalid type: string \"x\", "
             "expected struct DrawingRecord")},
      {"save_symbol_note", R"({"note":null})",
       error("invalid args `note` for command `save_symbol_note`: invalid type: null, expected "
             "struct SymbolNoteRecord")},
      {"upsert_position", R"({"position":7})",
       error("invalid args `position` for command `upsert_position`: invalid type: integer `7`, "
             "expected struct PositionRecord")},
      {"upsert_pine_script", R"({"script":true})",
       error("invalid args `script` for command `upsert_pine_script`: invalid type: boolean "
             "`true`, expected struct PineScriptRecord")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(invoke(row.command, row.body), row.expected) << row.command << " " << row.body;
  }
  // No body ran: nothing was stored and the context stayed.
  EXPECT_EQ(storage_->get_kv("fuyao_api_key")->has_value(), false);
  // The failed set_chart_context row carried adjust "none" and lacked only the timeframe. Both
  // values keep their defaults, so arguments are read completely before any is applied.
  EXPECT_EQ(state_->active_timeframe.get(), "1d");
  EXPECT_EQ(state_->active_adjust.get(), "forward");
  EXPECT_EQ(value_of("get_alerts"), "[]");
  EXPECT_EQ(value_of("get_layouts"), "[]");
  // A refused alert must not wake the monitor either.
  EXPECT_FALSE(state_->monitor_wake.try_take());
}

TEST_F(CommandTest, BytesPayloadFailsOnTheFirstArgumentOnly) {
  // A body that is not JSON is reported for the key the command reads first, without parsing the
  // bytes.
  EXPECT_EQ(invoke("get_drawings", "\x01\x02", /*body_is_json=*/false),
            error("command get_drawings expected a value for key symbol but the IPC call used a "
                  "bytes payload"));
  EXPECT_EQ(invoke("reset_provider_health", "raw", false),
            error("command reset_provider_health expected a value for key provider but the IPC "
                  "call used a bytes payload"));
  // A command without arguments ignores the body.
  EXPECT_TRUE(invoke("get_watchlist", "raw", false).ok);
}

TEST_F(CommandTest, UnknownArgumentKeysAreIgnored) {
  // The number would be a type error for save_api_key, but this command takes no arguments and
  // never looks at it.
  EXPECT_EQ(invoke("get_config", R"({"x":1,"apiKey":5})"), invoke("get_config"));
}

TEST_F(CommandTest, MissingStateIsReportedBeforeArguments) {
  // Takes the state away. The request also lacks apiKey, so the answer shows which of the two
  // faults is reported first.
  handle_->manage(nullptr);
  EXPECT_EQ(invoke("save_api_key", "{}"),
            error("state not managed for field `state` on command `save_api_key`. You must call "
                  "`.manage()` before using this command"));
}

TEST_F(CommandTest, FreshDatabaseConfig) {
  // Compares the whole text, which fixes the default values, the order of the keys and the order
  // of the favourite tools.
  EXPECT_EQ(invoke("get_config"),
            ok(R"({"has_api_key":false,"api_key_preview":"","theme":"light",)"
               R"("default_symbol":"300750.SZ","color_scheme":"intl","favorite_tools":)"
               R"(["rectangle","text_note","price_range","horizontal_line","fib_retracement",)"
               R"("trend_line"],"alert_webhook_url":"","data_source_policy":"auto"})"));
}

TEST_F(CommandTest, AsynchronousCommandsAnswerFromThePool) {
  // The answer of an asynchronous command comes from a pool thread, after dispatch returned.
  std::promise<std::thread::id> answered_on;
  // The callback holds the promise by reference. Waiting on this future at the end keeps the
  // promise alive until the answer has been set.
  auto future = answered_on.get_future();
  InvokeRequest request;
  // The one command that needs no state, so the test depends on nothing but the dispatch path.
  request.command = "open_detached_tab_window";
  request.body = "{}";
  request.app = handle_;
  request.resolver = runtime::OnceResolver(
      [&answered_on](bool, std::string) { answered_on.set_value(std::this_thread::get_id()); });
  EXPECT_TRUE(dispatch_invoke(request));
  // get() blocks until the answer arrives. An answer given inside dispatch_invoke would carry this
  // thread's id and fail the check.
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace commands

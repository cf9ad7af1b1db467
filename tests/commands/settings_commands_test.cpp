/*
 * Runs the settings commands and checks what they change besides their answer: the stored row, the
 * health entry of fuyao, the candle cache and the monitor wake. Tests plant a failure and a cached
 * series first, so that a reset or an emptying can be seen to happen or not. Saving the key
 * affects all four, while saving the policy leaves health alone. The simple settings and the
 * webhook do not wake the monitor. Refused input and failed writes must have none of these
 * effects.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "commands/command_fixture.hpp"
#include "commands/settings_commands.hpp"
#include "providers/health/provider_health.hpp"

namespace commands {
namespace {

using testing::CommandTest;
using testing::error;

class SettingsCommandTest : public CommandTest {
 protected:
  // An empty optional means that the key has no row, which is not the same as a row holding an
  // empty text. The result is dereferenced without a check, so this must not be called once app_kv
  // has been dropped.
  std::optional<std::string> stored(const std::string& key) { return *storage_->get_kv(key); }

  void hold_a_series() {
    // One candle is enough, as the tests only ask whether the cache is empty.
    state_->cache_candles("600519.SH", "1d", "forward", {models::Candle{1, 1000, 1, 1, 1, 1, 1, 1}});
  }
  // The value is there only if the read got the lock, so this cannot be used after a holder of the
  // cache lock has thrown.
  bool cache_empty() { return state_->candle_cache.read([](auto& map) { return map.empty(); }).value(); }

  // The result refers into rows, so with a temporary list it must be used within the same
  // expression, as the calls below do by reading consecutive_failures at once.
  const models::ProviderHealthStatus& row(const std::vector<models::ProviderHealthStatus>& rows,
                                          const std::string& provider) {
    for (const auto& r : rows) {
      if (r.provider == provider) return r;
    }
    // An absent provider gives a count of 999, which no test expects, so the comparison fails with
    // a telling number. It is static because a reference to it is returned.
    static const models::ProviderHealthStatus missing = [] {
      models::ProviderHealthStatus status;
      status.provider = "missing";
      status.consecutive_failures = 999;
      return status;
    }();
    return missing;
  }
};

TEST_F(SettingsCommandTest, SavingTheKeyResetsHealthThenEmptiesTheCacheThenWakesTheMonitor) {
  // The scoped entries get two failures each and tencent one, to show afterwards that the save
  // reset the plain fuyao entry and nothing else.
  for (const char* scope : {"cn", "search"}) {
    state_->health->record_failure_scoped("fuyao", std::string_view(scope), "boom");
    state_->health->record_failure_scoped("fuyao", std::string_view(scope), "boom");
  }
  state_->health->record_failure("fuyao", "bad key");
  state_->health->record_failure("tencent", "down");
  hold_a_series();

  // A monitor stand-in: when woken, it looks at what the save has done by then.
  struct Seen {
    bool fuyao_reset = false;
    bool cache_empty = false;
  };
  // Carries the findings from the monitor thread to the test body, where they are checked after
  // the join.
  std::promise<Seen> seen;
  std::thread monitor([&] {
    // A wake sent before the thread gets here is not lost: it stays pending, as the try_take
    // checks in the other tests rely on.
    state_->monitor_wake.wait();
    // This runs as soon as the wake arrives, so a save that woke the monitor before resetting
    // health or emptying the cache could be caught with the old state.
    const auto rows = state_->health->snapshot();
    seen.set_value({row(rows, "fuyao").consecutive_failures == 0, cache_empty()});
  });

  const std::string view = value_of("save_api_key", R"({"apiKey":"  sk-0123456789abcdef\u3000"})");
  // The thread ends only after a wake, so getting past the join also proves that the save sent
  // one.
  monitor.join();
  const Seen at_wake = seen.get_future().get();
  EXPECT_TRUE(at_wake.fuyao_reset);
  EXPECT_TRUE(at_wake.cache_empty);

  EXPECT_EQ(stored("fuyao_api_key"), "sk-0123456789abcdef");
  EXPECT_NE(view.find(R"("has_api_key":true,"api_key_preview":"••••••••cdef")"), std::string::npos)
      << view;
  EXPECT_EQ(view.find("0123456789"), std::string::npos) << "the view never carries the key";
  // The scoped Fuyao entries and other providers keep their state.
  const auto rows = state_->health->snapshot();
  EXPECT_EQ(row(rows, "fuyao:cn").consecutive_failures, 2u);
  EXPECT_EQ(row(rows, "fuyao:search").consecutive_failures, 2u);
  EXPECT_EQ(row(rows, "tencent").consecutive_failures, 1u);
}

// A failed cache lock skips the emptying alone: the save still answers, resets and wakes.
TEST_F(SettingsCommandTest, SavesGoOnWhenTheCacheLockHasFailed) {
  hold_a_series();
  // The throwing callback puts the cache lock into its failed state. The exception does not come
  // out of write; a false result reports it.
  ASSERT_FALSE(state_->candle_cache.write([](auto&) { throw std::runtime_error("holder failed"); }));
  struct Row {
    std::string command, body, key, stored;
  };
  const Row rows[] = {
      {"save_api_key", R"({"apiKey":" sk-abcdefghijkl "})", "fuyao_api_key", "sk-abcdefghijkl"},
      {"save_data_source_policy", R"({"policy":"fuyao_first"})", "data_source_policy", "fuyao_first"},
  };
  for (const Row& row : rows) {
    // A failure is recorded in each round. The key save clears the first, and the policy save
    // leaves the second, so the count ends at 1; without the reset it would be 2.
    state_->health->record_failure("fuyao", "bad key");
    EXPECT_TRUE(invoke(row.command, row.body).ok) << row.command;
    EXPECT_EQ(stored(row.key), row.stored) << row.command;
    EXPECT_TRUE(state_->monitor_wake.try_take()) << row.command;
  }
  EXPECT_EQ(row(state_->health->snapshot(), "fuyao").consecutive_failures, 1u)
      << "the key save reset the entry; the policy save left the later failure";
}

TEST_F(SettingsCommandTest, BlankKeyIsStoredEmptyAndStillResets) {
  state_->health->record_failure("fuyao", "bad key");
  hold_a_series();
  const std::string view = value_of("save_api_key", R"({"apiKey":"   "})");
  // The row exists and holds an empty text, so a blank key overwrites an earlier one instead of
  // being ignored.
  EXPECT_EQ(stored("fuyao_api_key"), "");
  EXPECT_NE(view.find(R"("has_api_key":false,"api_key_preview":"")"), std::string::npos) << view;
  EXPECT_EQ(row(state_->health->snapshot(), "fuyao").consecutive_failures, 0u);
  EXPECT_TRUE(cache_empty());
  EXPECT_TRUE(state_->monitor_wake.try_take());
}

TEST_F(SettingsCommandTest, KeyWithControlCharactersIsRefusedWithoutEffects) {
  state_->health->record_failure("fuyao", "bad key");
  hold_a_series();
  // The bodies hold a line feed, a NUL, DEL (U+007F) and U+0085. The last two lie above the usual
  // range of control characters below U+0020, so a check of that range alone would let them
  // through.
  for (const char* body : {R"({"apiKey":"sk-01\n23"})", R"({"apiKey":"sk\u0000x"})",
                           R"({"apiKey":"a\u007fb"})", R"({"apiKey":"a\u0085b"})"}) {
    EXPECT_EQ(invoke("save_api_key", body), error(kApiKeyControlText)) << body;
  }
  // There is no row at all, unlike after a blank key, so the refusal comes before any write.
  EXPECT_FALSE(stored("fuyao_api_key").has_value());
  EXPECT_EQ(row(state_->health->snapshot(), "fuyao").consecutive_failures, 1u);
  EXPECT_FALSE(cache_empty());
  EXPECT_FALSE(state_->monitor_wake.try_take());
}

TEST_F(SettingsCommandTest, FailedWriteAnswersTheStorageTextAndChangesNothing) {
  state_->health->record_failure("fuyao", "bad key");
  hold_a_series();
  // Without the table the settings can be neither read nor written, while health, cache and wake
  // still work for the checks below.
  ASSERT_TRUE(storage_->connection().with([](storage::sqlite::Connection& db) {
    return db.exec("DROP TABLE app_kv");
  }).ok());
  for (const char* command : {"save_api_key", "save_data_source_policy"}) {
    // One body serves both commands, as each ignores the argument that belongs to the other.
    const auto answer = invoke(command, R"({"apiKey":"k","policy":"auto"})");
    EXPECT_EQ(answer, error("no such table: app_kv")) << command;
  }
  EXPECT_EQ(invoke("get_config"), error("no such table: app_kv"));
  // The side effects may only follow a successful write: the failure still counts, the series is
  // still cached and no wake is pending.
  EXPECT_EQ(row(state_->health->snapshot(), "fuyao").consecutive_failures, 1u);
  EXPECT_FALSE(cache_empty());
  EXPECT_FALSE(state_->monitor_wake.try_take());
}

TEST_F(SettingsCommandTest, PolicyEmptiesTheCacheAndWakesButLeavesHealth) {
  state_->health->record_failure("fuyao", "bad key");
  hold_a_series();
  const std::string view = value_of("save_data_source_policy", R"({"policy":" fuyao_first "})");
  EXPECT_EQ(stored("data_source_policy"), "fuyao_first");
  EXPECT_NE(view.find(R"("data_source_policy":"fuyao_first")"), std::string::npos) << view;
  EXPECT_TRUE(cache_empty());
  EXPECT_TRUE(state_->monitor_wake.try_take());
  EXPECT_EQ(row(state_->health->snapshot(), "fuyao").consecutive_failures, 1u);

  // An unknown policy is not refused. It replaces the stored fuyao_first with auto.
  value_of("save_data_source_policy", R"({"policy":"fuyao"})");
  EXPECT_EQ(stored("data_source_policy"), "auto");
}

TEST_F(SettingsCommandTest, StoredFormsOfTheSimpleSettings) {
  struct Row {
    std::string command;
    std::string body;
    std::string key;
    std::string stored;
  };
  // The theme is compared as given, so Dark and a dark with a leading space are both stored as
  // light, and CN likewise becomes intl. Tool lists are stored as sent, repeats included.
  const Row rows[] = {
      {"save_theme", R"({"theme":"dark"})", "theme", "dark"},
      {"save_theme", R"({"theme":"Dark"})", "theme", "light"},
      {"save_theme", R"({"theme":" dark"})", "theme", "light"},
      {"save_color_scheme", R"({"colorScheme":"cn"})", "color_scheme", "cn"},
      {"save_color_scheme", R"({"colorScheme":"CN"})", "color_scheme", "intl"},
      {"save_favorite_tools", R"({"tools":["ray","ray","text_note"]})", "favorite_tools",
       R"(["ray","ray","text_note"])"},
      {"save_favorite_tools", R"({"tools":[]})", "favorite_tools", "[]"},
  };
  // The rows run in order and the last one leaves an empty tool list, which the get_config check
  // after the loop depends on.
  for (const Row& row : rows) {
    EXPECT_EQ(value_of(row.command, row.body), "null") << row.body;
    EXPECT_EQ(stored(row.key), row.stored) << row.body;
  }
  // An empty stored list reads back as the defaults.
  EXPECT_NE(value_of("get_config").find(R"("favorite_tools":["rectangle","text_note",)"),
            std::string::npos);
  EXPECT_FALSE(state_->monitor_wake.try_take());
}

TEST_F(SettingsCommandTest, WebhookIsTrimmedAndTouchesNeitherCacheNorMonitor) {
  hold_a_series();
  const std::string view =
      value_of("save_alert_webhook", R"({"webhookUrl":"  https://hooks.example/robot?k=1 "})");
  EXPECT_EQ(stored("alert_webhook_url"), "https://hooks.example/robot?k=1");
  EXPECT_NE(view.find(R"("alert_webhook_url":"https://hooks.example/robot?k=1")"),
            std::string::npos);
  // The series was cached before the save, so finding it here shows that the webhook save left the
  // cache alone.
  EXPECT_FALSE(cache_empty());
  EXPECT_FALSE(state_->monitor_wake.try_take());
}

TEST_F(SettingsCommandTest, RowsWrittenByOtherMeansAreReadAsTheViewDerivesThem) {
  // Writing with set_kv goes round the commands, so these texts are not normalised on their way
  // in.
  ASSERT_TRUE(storage_->set_kv("color_scheme", "CN").ok());
  ASSERT_TRUE(storage_->set_kv("default_symbol", "  ").ok());
  ASSERT_TRUE(storage_->set_kv("theme", "sepia").ok());
  ASSERT_TRUE(storage_->set_kv("favorite_tools", "{oops").ok());
  // Reading turns CN into intl and the broken tool list into the defaults, but passes the unknown
  // theme and the blank symbol through unchanged.
  EXPECT_EQ(value_of("get_config"),
            R"({"has_api_key":false,"api_key_preview":"","theme":"sepia","default_symbol":"  ",)"
            R"("color_scheme":"intl","favorite_tools":["rectangle","text_note","price_range",)"
            R"("horizontal_line","fib_retracement","trend_line"],"alert_webhook_url":"",)"
            R"("data_source_policy":"auto"})");
}

}  // namespace
}  // namespace commands

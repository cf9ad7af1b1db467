/*
 * Checks the JSON that get_provider_health and reset_provider_health answer. The tests write
 * failures and successes straight into state_->health and then read them back through the
 * commands. Both commands answer the full list of rows, so the result of a reset can be compared
 * directly with a plain read.
 */
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "providers/health/provider_health.hpp"

namespace commands {
namespace {

using testing::CommandTest;

std::string default_row(const std::string& provider) {
  return R"({"provider":")" + provider +
         R"(","available":true,"consecutive_failures":0,"cooldown_remaining_secs":0,)"
         R"("last_latency_ms":null,"last_error":null})";
}

// The whole answer is compared as one string, so the order of the rows counts as much as their
// content.
const std::string kEightDefaults =
    "[" + default_row("tickflow") + "," + default_row("tencent") + "," + default_row("yahoo") +
    "," + default_row("fuyao") + "," + default_row("sina_cn_minute") + "," +
    default_row("binance") + "," + default_row("okx") + "," + default_row("sina_global") + "]";

class HealthCommandTest : public CommandTest {
 protected:
  // tencent cooling down, yahoo with a latency, a scoped Fuyao entry.
  void record_some() {
    // Two failures in a row give tencent the count of 2 and the 60-second cooldown that the row
    // test expects.
    state_->health->record_failure("tencent", "腾讯实时行情 HTTP 502");
    state_->health->record_failure("tencent", "腾讯实时行情 HTTP 502");
    state_->health->record_success("yahoo", 87);
    // The scope makes a separate entry under the key fuyao:cn; the plain fuyao entry is not
    // touched.
    state_->health->record_failure_scoped("fuyao", std::string_view("cn"), "x");
  }
};

TEST_F(HealthCommandTest, FreshStateAnswersTheEightDefaultRows) {
  EXPECT_EQ(value_of("get_provider_health"), kEightDefaults);
}

TEST_F(HealthCommandTest, RowsCarryCooldownLatencyAndError) {
  record_some();
  const std::string list = value_of("get_provider_health");
  EXPECT_NE(list.find(R"({"provider":"tencent","available":false,"consecutive_failures":2,)"
                      R"("cooldown_remaining_secs":60,"last_latency_ms":null,)"
                      R"("last_error":"腾讯实时行情 HTTP 502"})"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find(R"({"provider":"yahoo","available":true,"consecutive_failures":0,)"
                      R"("cooldown_remaining_secs":0,"last_latency_ms":87,"last_error":null})"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find(R"("provider":"fuyao:cn")"), std::string::npos) << list;
}

TEST_F(HealthCommandTest, BlankOrMissingProviderResetsEverything) {
  for (const char* body : {"{}", R"({"provider":null})", R"({"provider":""})",
                           R"({"provider":"   "})", R"({"provider":"\u3000"})"}) {
    // Recorded again for each body, because the reset before it emptied the state. Equality with
    // the defaults also shows that the extra fuyao:cn row is gone.
    record_some();
    EXPECT_EQ(value_of("reset_provider_health", body), kEightDefaults) << body;
  }
}

TEST_F(HealthCommandTest, NamedResetRemovesExactlyThatKey) {
  record_some();
  const std::string before = value_of("get_provider_health");
  // Names are matched by exact case, so TENCENT finds no entry and nothing is reset.
  EXPECT_EQ(value_of("reset_provider_health", R"({"provider":"TENCENT"})"), before);
  EXPECT_EQ(value_of("reset_provider_health", R"({"provider":"nobody"})"), before);
  EXPECT_EQ(value_of("reset_provider_health", R"({"provider":"fuyao"})"), before)
      << "the bare Fuyao entry is absent; the scoped one stays";

  // The name is trimmed before the lookup, so this one does reach tencent. The yahoo latency and
  // the scoped entry must survive it.
  const std::string after = value_of("reset_provider_health", R"({"provider":" tencent "})");
  EXPECT_NE(after.find(default_row("tencent")), std::string::npos) << after;
  EXPECT_NE(after.find(R"("last_latency_ms":87)"), std::string::npos) << after;
  EXPECT_NE(after.find(R"("provider":"fuyao:cn")"), std::string::npos) << after;
}

}  // namespace
}  // namespace commands

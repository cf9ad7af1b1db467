/*
 * Checks the `poll_snapshots_now` command with no symbol on the chart and an empty watchlist, so
 * that `extraCodes` is all that varies between calls.
 */
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"

namespace monitor_test {
namespace {

class PollCommandTest : public commands::testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // With the chart symbol and watchlist both cleared, blank extra codes leave nothing to quote
    // and the reply is `[]`.
    state_->active_symbol.set("");
    ASSERT_TRUE(storage_->replace_watchlist({}).ok());
  }
};

TEST_F(PollCommandTest, AnswersThePollsQuotesAndReadsExtraCodes) {
  for (const char* body : {"{}", R"({"extraCodes":null})", R"({"extraCodes":[]})", R"({"extraCodes":["  ",""]})"}) {
    EXPECT_EQ(invoke("poll_snapshots_now", body), commands::testing::ok("[]")) << body;
  }
  const auto bad = invoke("poll_snapshots_now", R"({"extraCodes":"600519.SH"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.payload.rfind("invalid args `extraCodes` for command `poll_snapshots_now`", 0), 0u) << bad.payload;
}

}  // namespace
}  // namespace monitor_test

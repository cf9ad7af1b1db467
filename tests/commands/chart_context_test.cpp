/*
 * Checks how set_chart_context and set_active_symbol store the chart's symbol, timeframe and
 * adjust, and when they signal a change. Each test invokes a command by name, reads the three
 * values back from the shared state and then tries to take chart_context_changed. The starting
 * values are those of a fresh state, whose symbol 300750.SZ comes from the fixture.
 */
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"

namespace commands {
namespace {

using testing::CommandTest;

struct Context {
  std::string symbol, timeframe, adjust;
  bool operator==(const Context&) const = default;
};

class ChartContextTest : public CommandTest {
 protected:
  Context context() {
    return {*state_->active_symbol.get(), *state_->active_timeframe.get(),
            *state_->active_adjust.get()};
  }
};

TEST_F(ChartContextTest, SetChartContextStoresTrimmedNonBlankPartsAndAlwaysWakes) {
  struct Row {
    std::string body;
    Context expected;
  };
  const Row rows[] = {
      {R"({"thscode":"  600519.SH\u3000","timeframe":"1d","adjust":"forward"})",
       {"600519.SH", "1d", "forward"}},
      {R"({"thscode":"btcusdt.crypto","timeframe":"","adjust":" none "})",
       {"btcusdt.crypto", "1d", "none"}},
      {R"({"thscode":" ","timeframe":"\t","adjust":""})", {"btcusdt.crypto", "1d", "none"}},
      {R"({"thscode":"AAPL.US","timeframe":"whatever","adjust":"backward","extra":1})",
       {"AAPL.US", "whatever", "backward"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(value_of("set_chart_context", row.body), "null") << row.body;
    EXPECT_EQ(context(), row.expected) << row.body;
    // The all-blank third row stores nothing and must still wake, unlike set_active_symbol.
    EXPECT_TRUE(state_->chart_context_changed.try_take()) << row.body;
  }
}

TEST_F(ChartContextTest, SetActiveSymbolWakesOnlyWhenItStores) {
  EXPECT_EQ(value_of("set_active_symbol", R"({"thscode":"  "})"), "null");
  EXPECT_EQ(context().symbol, "300750.SZ");
  EXPECT_FALSE(state_->chart_context_changed.try_take());

  EXPECT_EQ(value_of("set_active_symbol", R"({"thscode":" btcusdt.crypto "})"), "null");
  EXPECT_EQ(context(), (Context{"btcusdt.crypto", "1d", "forward"}));
  EXPECT_TRUE(state_->chart_context_changed.try_take());
}

TEST_F(ChartContextTest, ArgumentErrorLeavesTheContextAndDoesNotWake) {
  EXPECT_FALSE(invoke("set_chart_context", R"({"thscode":"600519.SH","timeframe":"1w"})").ok);
  // The symbol is valid here but the timeframe is not, so storing parts while still reading
  // arguments would leave 600519.SH behind.
  EXPECT_FALSE(invoke("set_chart_context", R"({"thscode":"600519.SH","timeframe":1,"adjust":"x"})").ok);
  EXPECT_EQ(context(), (Context{"300750.SZ", "1d", "forward"}));
  EXPECT_FALSE(state_->chart_context_changed.try_take());
}

}  // namespace
}  // namespace commands

// get_candles answered from the memory cache: notes and live flags by market, the live overlay of
// a fresh quote, and the cases that are misses and go to the router.

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "commands/candle_commands.hpp"
#include "commands/candles/candle_fixture.hpp"

namespace candles_test {
namespace {

using commands::testing::error;

std::string request(const std::string& code, const std::string& timeframe, const std::string& adjust = "forward",
                    const std::string& force = "null") {
  return nlohmann::json(
             {{"thscode", code}, {"timeframe", timeframe}, {"adjust", adjust}, {"forceRefresh", nlohmann::json::parse(force)}})
      .dump();
}

class CandleCacheTest : public CandleCommandTest {};

TEST_F(CandleCacheTest, CachedSeriesAnswersWithTheNoteAndLiveFlagOfItsMarket) {
  const auto bars = weekday_bars(2024, 3, 5, 5, 100);
  struct Row {
    std::string code, timeframe;
    bool note, live_merged;
  };
  const std::vector<Row> rows = {
      {"600519.SH", "5m", false, true},      // intraday-capable stock market
      {"XAUUSD.METAL", "5m", true, true},    // metals have daily bars only
      {"EURUSD.FX", "1m", true, true},       // forex minute bars start at 5m
      {"EURUSD.FX", "5m", false, true},
      {"BTCUSDT.CRYPTO", "1d", false, true}, // no overlay outside the stock markets
      {"600519.SH", "1h", false, false},     // "1h" is not intraday; no fresh quote held
      {"AAPL.US", "1d", false, false},
      {"XYZ", "5m", true, false},            // an unknown market has no intraday bars
  };
  for (const Row& row : rows) {
    state_->cache_candles(row.code, row.timeframe, "forward", bars);
    const auto answer = json_of("get_candles", request(row.code, row.timeframe));
    SCOPED_TRACE(row.code + " " + row.timeframe);
    EXPECT_EQ(answer["source"], "cache");
    EXPECT_EQ(answer["thscode"], row.code);
    EXPECT_EQ(answer["live_merged"], row.live_merged);
    if (row.note) {
      EXPECT_EQ(answer["note"], std::string(commands::kDailyOnlyNote));
    } else {
      EXPECT_TRUE(answer["note"].is_null());
    }
    EXPECT_EQ(candles_of(answer["candles"]), bars);
  }
  EXPECT_EQ(service_.request_count(), 0u);

  // The record's keys in their fixed order.
  const std::string text = value_of("get_candles", request("600519.SH", "5m"));
  EXPECT_EQ(text.rfind(R"({"thscode":"600519.SH","timeframe":"5m","adjust":"forward","source":"cache",)"
                       R"("live_merged":true,"note":null,"candles":[{"time":)",
                       0),
            0u)
      << text;
}

TEST_F(CandleCacheTest, AFreshQuoteIsFoldedIntoDailyStockSeriesOnly) {
  // The last cached bar is today's: a quote of today replaces its close.
  const auto bars = weekday_bars(2024, 3, 6, 5, 100);
  struct Row {
    std::int64_t age_s;
    std::string adjust, timeframe;
    bool folded;
  };
  const std::vector<Row> rows = {
      {200, "forward", "1d", true},
      {301, "forward", "1d", false},  // older than 300 s
      {200, "backward", "1d", false},
      {200, "none", "1h", true},      // "1h" counts as daily or longer
      {200, "forward", "5m", false},  // intraday series get no overlay
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.adjust + " " + row.timeframe + " " + std::to_string(row.age_s));
    state_->cache_candles("600519.SH", row.timeframe, row.adjust, bars);
    store_quote({"600519.SH", "600519", 150.5, 46.5, 44.7, 104, 151, 103, 104, 5000, 752500, clock_->now_ms()});
    clock_->advance(std::chrono::seconds(row.age_s));

    const auto answer = json_of("get_candles", request("600519.SH", row.timeframe, row.adjust));
    const auto candles = candles_of(answer["candles"]);
    const auto held = state_->get_cached_candles_mem("600519.SH", row.timeframe, row.adjust);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(candles.size(), bars.size());
    if (row.folded) {
      EXPECT_EQ(candles.back().close, 150.5);
      EXPECT_EQ(*held, candles);  // the cache holds the overlaid series
    } else {
      EXPECT_EQ(candles, bars);
      EXPECT_EQ(*held, bars);
    }
    // An intraday A-share series is live by its market; otherwise only a fold makes it live.
    EXPECT_EQ(answer["live_merged"], row.folded || row.timeframe == "5m");
  }
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(CandleCacheTest, EmptyHeldListsForcedRefreshesAndOtherCasingsGoToTheRouter) {
  const auto bars = weekday_bars(2024, 3, 5, 30, 100);
  service_.route_prefix(kTencentQuotePrefix, [](const auto&) { return fakes::Reply::status_only(404); });
  service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(bars)));

  state_->cache_candles("600519.SH", "1d", "forward", {});
  EXPECT_EQ(json_of("get_candles", request("600519.SH", "1d"))["source"], "tickflow");
  EXPECT_EQ(service_.requests_to(kTickflowKlines).size(), 1u);

  // Now held: a forced refresh still asks the services.
  ASSERT_NE(state_->get_cached_candles_mem("600519.SH", "1d", "forward"), nullptr);
  EXPECT_EQ(json_of("get_candles", request("600519.SH", "1d", "forward", "true"))["source"], "tickflow");
  EXPECT_EQ(service_.requests_to(kTickflowKlines).size(), 2u);

  // The lower-case code is another key: not answered from the upper-case entry.
  const auto lower = json_of("get_candles", request("600519.sh", "1d"));
  EXPECT_EQ(lower["thscode"], "600519.sh");
  EXPECT_NE(lower["source"], "cache");
}

TEST_F(CandleCacheTest, ArgumentsAreReadInOrderAndCheckedBeforeAnythingRuns) {
  struct Row {
    std::string body, expected;
  };
  const std::vector<Row> rows = {
      {R"({"timeframe":"1d","adjust":"forward"})", "command get_candles missing required key thscode"},
      {R"({"thscode":"600519.SH","adjust":"forward"})", "command get_candles missing required key timeframe"},
      {R"({"thscode":"600519.SH","timeframe":1,"adjust":"forward"})",
       "invalid args `timeframe` for command `get_candles`: invalid type: integer `1`, expected a string"},
      {R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward","forceRefresh":"yes"})",
       "invalid args `forceRefresh` for command `get_candles`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const Row& row : rows) EXPECT_EQ(invoke("get_candles", row.body), error(row.expected)) << row.body;
  EXPECT_EQ(service_.request_count(), 0u);
}

}  // namespace
}  // namespace candles_test

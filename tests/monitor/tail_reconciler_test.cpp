/*
 * Drives the tail reconciler, which keeps the focused chart's newest bars current. A pass fetches
 * a quote for the focused symbol, sends it out, merges it into the held bars when it is live and
 * the series is cached, and may re-read recent bars when the quote opens a new one. The loop tests
 * compare recorded sleeps to check cadence and back-off, while the pass tests run one pass
 * directly and inspect events, source calls and the cached series. The last two tests update the
 * cache without a pass, to check that changes build on the stored bars.
 */
#include "monitor/tail_reconciler.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/app_state.hpp"
#include "monitor/series_update.hpp"
#include "monitor_fixture.hpp"

namespace monitor_test {
namespace {

using namespace std::chrono_literals;
using providers::router::SnapshotBatch;
using Waits = std::vector<std::chrono::milliseconds>;

// Adds helpers over the shared fixture: set the chart context with focus(), choose the quote
// answer, then run either whole loop cycles or a single pass.
class TailReconcilerTest : public MonitorTest {
 protected:
  void focus(const std::string& symbol, const std::string& timeframe, const std::string& adjust = "forward") {
    state_->active_symbol.set(symbol);
    state_->active_timeframe.set(timeframe);
    state_->active_adjust.set(adjust);
  }
  // Runs the loop for `cycles` waits after the start delay.
  void run_cycles(std::size_t cycles) {
    // keep_running counts its own calls and turns false on call number `cycles`. With 3 it answers
    // true, true, false, which gives three waits after the start delay.
    std::size_t done = 0;
    monitor::run_tail_reconciler(handle_, services_, {.keep_running = [&] { return ++done < cycles; }});
  }
  // One pass on the current context, without the loop's waits or its market-hours check, so a pass
  // can be tested at a time when the loop would idle.
  util::Status pass() {
    return monitor::run_tail_pass(*handle_, *state_, *state_->active_symbol.get(), *state_->active_timeframe.get(),
                                  *state_->active_adjust.get(), services_);
  }
  void answer_quote(const models::Snapshot& q, bool live = true) {
    // q and live are captured by value because the lambda runs after this helper has returned.
    // When live is false the quote's code goes into the batch's second list, and the pass then
    // sends the quote without touching the bars.
    world_->answer = [q, live](const std::vector<std::string>&) {
      return util::Result<SnapshotBatch>(batch_of({q}, live ? std::vector<std::string>{} : std::vector<std::string>{q.thscode}));
    };
  }
  void fail_quotes() {
    world_->answer = [](const std::vector<std::string>&) { return util::Result<SnapshotBatch>(util::make_error("down")); };
  }
};

TEST_F(TailReconcilerTest, CadenceByMarket) {
  struct Row {
    const char* symbol;
    std::int64_t start;
    Waits waits;  // after the 2 s start delay
    std::size_t passes;
  };
  const Row rows[] = {
      {"BTCUSDT.CRYPTO", utc_ms(2024, 3, 9, 12, 0, 0), {2s, 2s, 2s}, 3},
      {"600519.SH", china_ms(2024, 3, 6, 10, 0, 0), {3s, 3s, 3s}, 3},
      {" 600519.SH ", china_ms(2024, 3, 6, 20, 0, 0), {15s, 15s}, 0},
      // Friday 23:59:50 UTC (Saturday in UTC+8) still trades; Saturday 00:00 UTC turns idle.
      {"USDCNH.FX", utc_ms(2024, 3, 8, 23, 59, 50), {3s, 3s, 3s, 15s}, 3},
      {"00700.HK", china_ms(2024, 3, 6, 10, 0, 0), {15s, 15s}, 0},
      {"AAPL.US", china_ms(2024, 3, 6, 22, 0, 0), {15s}, 0},
      {"  ", china_ms(2024, 3, 6, 10, 0, 0), {15s}, 0},
  };
  for (const Row& row : rows) {
    fresh();
    clock_->set_wall_ms(row.start);
    focus(row.symbol, "1d");
    answer_quote(quote(util::trimmed(row.symbol), 10));
    run_cycles(row.waits.size());
    // The start delay comes first. For the USDCNH row, passes then run at 23:59:52, 23:59:55 and
    // 23:59:58, and the cycle at 00:00:01 on Saturday is idle and waits 15 s.
    Waits expected{2s};
    expected.insert(expected.end(), row.waits.begin(), row.waits.end());
    EXPECT_EQ(sleeper_->sleeps(), expected) << row.symbol;
    EXPECT_EQ(world_->snapshot_calls().size(), row.passes) << row.symbol;
    // Rows that idle record no calls and skip this loop. The rest must ask for just the focused
    // code, with fallback off.
    for (const auto& call : world_->snapshot_calls()) {
      EXPECT_EQ(call.codes, std::vector<std::string>{row.symbol});
      EXPECT_FALSE(call.allow_fallback);
    }
  }
}

TEST_F(TailReconcilerTest, BackOffAfterFailedPassesAndResetOnContextChange) {
  clock_->set_wall_ms(utc_ms(2024, 3, 6, 12, 0, 0));
  focus("BTCUSDT.CRYPTO", "1m");
  fail_quotes();
  // The chart context changes after the fifth failure's wait: the sixth wait (8 s) ends at once
  // and the failures are forgotten, so the next failure waits 2 s again.
  sleeper_->set_on_sleep([&](std::chrono::milliseconds) {
    if (sleeper_->sleeps().size() == 6) state_->chart_context_changed.raise();
  });
  run_cycles(8);
  EXPECT_EQ(sleeper_->sleeps(), (Waits{2s, 2s, 4s, 6s, 8s, 8s, 8s, 2s, 4s}));
  // The 8 s wait that is cut short is recorded as a sleep but does not move the clock: the sleeps
  // add up to 44 s while the clock has advanced 36 s.
  EXPECT_EQ(clock_->now_ms(), utc_ms(2024, 3, 6, 12, 0, 2 + 2 + 4 + 6 + 8 + 8 + 2 + 4));

  fresh();
  clock_->set_wall_ms(china_ms(2024, 3, 6, 10, 0, 0));
  focus("600519.SH", "5m");
  fail_quotes();
  run_cycles(5);
  EXPECT_EQ(sleeper_->sleeps(), (Waits{2s, 3s, 6s, 9s, 10s, 10s}));
  // A success resets the count.
  answer_quote(quote("600519.SH", 10));
  run_cycles(1);
  EXPECT_EQ(sleeper_->sleeps().back(), 3s);
}

TEST_F(TailReconcilerTest, IdleCyclesForgetFailures) {
  clock_->set_wall_ms(china_ms(2024, 3, 6, 11, 35, 40));
  focus("600519.SH", "5m");
  fail_quotes();
  // 11:35:42 fail (3), 11:35:45 fail (6), 11:35:51 fail (9), 11:36:00 idle (15), then the symbol
  // moves to crypto: its first failure waits 2 s.
  sleeper_->set_on_sleep([&](std::chrono::milliseconds d) {
    if (d == 15s) focus("BTCUSDT.CRYPTO", "1m");
  });
  // Had the three failures been kept, the crypto failure would be the fourth and wait 8 s instead
  // of 2 s.
  run_cycles(5);
  EXPECT_EQ(sleeper_->sleeps(), (Waits{2s, 3s, 6s, 9s, 15s, 2s}));
}

TEST_F(TailReconcilerTest, CryptoNewMinuteRereadsRecentBars) {
  const std::int64_t base_s = utc_ms(2024, 3, 6, 12, 0, 0) / 1000;
  // This is 12:05:10, while the held series ends with the 12:04 bar, so the quote must open a new
  // bar.
  clock_->set_wall_ms((base_s + 5 * 60 + 10) * 1000);
  focus("BTCUSDT.CRYPTO", "1m");
  state_->cache_candles("BTCUSDT.CRYPTO", "1m", "forward", bars(base_s, 5));  // 12:00 .. 12:04
  answer_quote(quote("BTCUSDT.CRYPTO", 50, 0, clock_->now_ms()));            // 12:05:10: a new bar
  std::vector<models::Candle> fresh = bars(base_s + 120, 4);                   // 12:02 .. 12:05
  for (auto& bar : fresh) bar.close += 100;
  world_->crypto_bars = [&](const BarCall&) { return util::Result<std::vector<models::Candle>>(fresh); };

  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"snapshots-updated", "live-bar-updated", "candles-updated"}));
  const auto live = payloads("live-bar-updated")[0];
  EXPECT_TRUE(live["is_new_bar"].get<bool>());
  EXPECT_EQ(live["candle"]["time"], base_s + 300);
  ASSERT_EQ(world_->crypto_calls().size(), 1u);
  EXPECT_EQ(world_->crypto_calls()[0].timeframe, "1m");
  // Four bars cover 12:02 to 12:05, so three closed bars are corrected along with the new one.
  EXPECT_EQ(world_->crypto_calls()[0].count, 4u);

  const auto updated = payloads("candles-updated")[0];
  EXPECT_EQ(updated["source"], "binance");
  EXPECT_EQ(updated["live_merged"], true);
  EXPECT_TRUE(updated["note"].is_null());
  ASSERT_EQ(updated["candles"].size(), 6u);
  auto held = state_->get_cached_candles_mem("BTCUSDT.CRYPTO", "1m", "forward");
  ASSERT_EQ(held->size(), 6u);
  EXPECT_EQ((*held)[1].close, 11.0);   // 12:01 kept
  EXPECT_EQ((*held)[2].close, 110.0);  // 12:02 replaced
  EXPECT_EQ((*held)[5].close, 113.0);  // 12:05 from the source, not the flat live bar
  for (std::size_t i = 1; i < held->size(); ++i) EXPECT_LT((*held)[i - 1].time, (*held)[i].time);

  // The same minute again: the bar is updated, no re-read.
  answer_quote(quote("BTCUSDT.CRYPTO", 120, 0, clock_->now_ms() + 20'000));
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(world_->crypto_calls().size(), 1u);
}

TEST_F(TailReconcilerTest, CryptoResampledTimeframeAsksTwelveBaseBars) {
  const std::int64_t base_s = utc_ms(2024, 3, 6, 12, 0, 0) / 1000;
  clock_->set_wall_ms((base_s + 6 * 60 + 5) * 1000);
  focus("ETHUSDT.CRYPTO", "3m");
  state_->cache_candles("ETHUSDT.CRYPTO", "3m", "forward", bars(base_s, 2, 180));  // 12:00, 12:03
  answer_quote(quote("ETHUSDT.CRYPTO", 50, 0, clock_->now_ms()));                 // 12:06: new bar
  // Twelve one-minute bars span four 3m bars. The fake returns six, which fold into three buckets:
  // 12:01 to 12:02, 12:03 to 12:05, and 12:06 alone.
  world_->crypto_bars = [&](const BarCall&) {
    return util::Result<std::vector<models::Candle>>(bars(base_s + 60, 6));  // 12:01 .. 12:06
  };
  ASSERT_TRUE(pass().ok());
  ASSERT_EQ(world_->crypto_calls().size(), 1u);
  EXPECT_EQ(world_->crypto_calls()[0].timeframe, "1m");
  EXPECT_EQ(world_->crypto_calls()[0].count, 12u);
  auto held = state_->get_cached_candles_mem("ETHUSDT.CRYPTO", "3m", "forward");
  ASSERT_EQ(held->size(), 3u);
  EXPECT_EQ((*held)[0].time, base_s);
  EXPECT_EQ((*held)[0].close, 11.0);  // the 12:00 bucket folded from 12:01 and 12:02
  EXPECT_EQ((*held)[2].time, base_s + 360);
}

TEST_F(TailReconcilerTest, AShareRereadTable) {
  // `base` is the timeframe expected to be fetched: 45m has to be folded from 15m bars, three to
  // each, while 5m and 60m are fetched as they are.
  struct Row {
    const char* timeframe;
    const char* base;  // null: no re-read
    std::int64_t step;
  };
  const Row rows[] = {{"1m", nullptr, 60}, {"3m", nullptr, 180}, {"5m", "5m", 300},
                      {"45m", "15m", 2700}, {"60m", "60m", 3600}, {"1d", nullptr, 86400}};
  for (const Row& row : rows) {
    fresh();
    // Bars of every length are aligned to the epoch, as the router's folded series are.
    const std::int64_t first_s = china_ms(2024, 3, 4, 9, 30) / 1000 / row.step * row.step;
    // The new bar gets index 20, right after the 20 held bars, and the clock is set one second
    // into it so the quote opens it. For 60m, the 09:30 start has been floored to 09:00.
    const std::int64_t new_bar_s = first_s + 20 * row.step;
    clock_->set_wall_ms(new_bar_s * 1000 + 1000);
    // Outside the session the loop would idle; a pass is run directly.
    focus("600519.SH", row.timeframe);
    state_->cache_candles("600519.SH", row.timeframe, "forward", bars(first_s, 20, row.step));
    answer_quote(quote("600519.SH", 50, 0, clock_->now_ms()));
    // Rows without a base use 60 just to give the fake a step; their source must not be called.
    const std::int64_t base_step = row.base ? (std::string(row.base) == "5m" ? 300 : std::string(row.base) == "15m" ? 900 : 3600) : 60;
    world_->cn_bars = [&](const BarCall&) {
      // 50 base bars ending in the new bar's bucket, closes 1000 + i.
      std::vector<models::Candle> fresh = bars(new_bar_s + row.step - 50 * base_step, 50, base_step);
      // Closes from bars() start at 10, so adding 990 lifts the fresh bars to 1000 and above, well
      // clear of the held closes and the quote of 50.
      for (auto& bar : fresh) bar.close += 990;
      return util::Result<std::vector<models::Candle>>(fresh);
    };
    ASSERT_TRUE(pass().ok()) << row.timeframe;
    if (!row.base) {
      EXPECT_TRUE(world_->cn_calls().empty()) << row.timeframe;
      EXPECT_EQ(payloads("candles-updated").size(), 0u) << row.timeframe;
      continue;
    }
    ASSERT_EQ(world_->cn_calls().size(), 1u) << row.timeframe;
    EXPECT_EQ(world_->cn_calls()[0].timeframe, row.base);
    EXPECT_EQ(world_->cn_calls()[0].count, 50u);
    ASSERT_EQ(payloads("candles-updated").size(), 1u) << row.timeframe;
    EXPECT_EQ(payloads("candles-updated")[0]["source"], "sina");
    auto held = state_->get_cached_candles_mem("600519.SH", row.timeframe, "forward");
    // 20 held bars and the new one; only the last 6 fresh bars (after folding) are laid over.
    ASSERT_EQ(held->size(), 21u) << row.timeframe;
    EXPECT_EQ(held->back().close, 1049.0) << row.timeframe;
    // Six bars ending at index 20 are indices 15 to 20, so 14 must keep its old close and 15 must
    // have a fresh one.
    EXPECT_LT((*held)[20 - 6].close, 1000.0) << row.timeframe;
    EXPECT_GE((*held)[20 - 5].close, 1000.0) << row.timeframe;
  }
}

TEST_F(TailReconcilerTest, PassesThatOnlySendTheQuote) {
  const std::int64_t base_s = utc_ms(2024, 3, 6, 12, 0, 0) / 1000;
  clock_->set_wall_ms((base_s + 5 * 60 + 10) * 1000);
  struct Row {
    const char* what;
    const char* adjust;
    bool live;
    bool cached;
  };
  const Row rows[] = {{"backward", "backward", true, true},
                      {"not a real-time quote", "forward", false, true},
                      {"series not held", "forward", true, false}};
  for (const Row& row : rows) {
    // A new handle drops the events of the previous row, while the same state and clock stay in
    // use.
    handle_ = std::make_shared<app_test::TestAppHandle>(dir_);
    // The second row caches the same forward series, so without this the "series not held" row
    // could find those bars.
    state_->clear_candle_cache();
    focus("BTCUSDT.CRYPTO", "1m", row.adjust);
    if (row.cached) state_->cache_candles("BTCUSDT.CRYPTO", "1m", row.adjust, bars(base_s, 5));
    answer_quote(quote("BTCUSDT.CRYPTO", 50, 0, clock_->now_ms()), row.live);
    ASSERT_TRUE(pass().ok()) << row.what;
    EXPECT_EQ(event_names(), std::vector<std::string>{"snapshots-updated"}) << row.what;
    const auto sent = payloads("snapshots-updated")[0];
    EXPECT_EQ(sent["snapshots"].size(), 1u);
    EXPECT_EQ(sent["timestamp"], clock_->now_ms());
  }
  // No quote for the focused code: nothing at all, and the pass still succeeds.
  handle_ = std::make_shared<app_test::TestAppHandle>(dir_);
  answer_quote(quote("ETHUSDT.CRYPTO", 50));
  EXPECT_TRUE(pass().ok());
  EXPECT_TRUE(handle_->events().empty());
  EXPECT_TRUE(world_->crypto_calls().empty());
}

TEST_F(TailReconcilerTest, AFailedRereadLeavesTheLiveBar) {
  const std::int64_t base_s = utc_ms(2024, 3, 6, 12, 0, 0) / 1000;
  clock_->set_wall_ms((base_s + 5 * 60 + 10) * 1000);
  focus("BTCUSDT.CRYPTO", "1m");
  state_->cache_candles("BTCUSDT.CRYPTO", "1m", "forward", bars(base_s, 5));
  answer_quote(quote("BTCUSDT.CRYPTO", 50, 0, clock_->now_ms()));
  ASSERT_TRUE(pass().ok());  // the default crypto fake fails
  EXPECT_EQ(event_names(), (std::vector<std::string>{"snapshots-updated", "live-bar-updated"}));
  // The merge has stored the new bar before the re-read fails, so the sixth bar stays and no
  // candles-updated event is sent.
  EXPECT_EQ(state_->get_cached_candles_mem("BTCUSDT.CRYPTO", "1m", "forward")->size(), 6u);
}

// A poll that copied the series before a re-read stored its bars still merges into the stored
// bars, not into its stale copy.
TEST_F(TailReconcilerTest, AMergeAfterARereadKeepsTheRereadBars) {
  const std::int64_t base_s = utc_ms(2024, 3, 6, 12, 0, 0) / 1000;
  const app::CandleKey key{"BTCUSDT.CRYPTO", "1m", "forward"};
  models::CandleSeries copied = state_->cache_candles(key.thscode, key.timeframe, key.adjust, bars(base_s, 3));
  std::vector<models::Candle> fresh = bars(base_s + 60, 3);
  for (auto& bar : fresh) bar.close += 100;
  ASSERT_TRUE(monitor::overlay_cached_bars(*state_, key, fresh, fresh.size()));
  // The copy ends at 12:02 and would make 12:03 a new bar, but the store already holds 12:03 from
  // the overlay. The quote therefore updates that bar, and its close goes from 112 to 200.
  auto update = monitor::merge_quote_into_cached(*state_, key, copied,
                                                 quote(key.thscode, 200, 0, (base_s + 3 * 60 + 1) * 1000), 0);
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->is_new_bar);
  auto held = state_->get_cached_candles_mem(key.thscode, key.timeframe, key.adjust);
  ASSERT_EQ(held->size(), 4u);
  EXPECT_EQ((*held)[1].close, 110.0);
  EXPECT_EQ((*held)[3].close, 200.0);
}

TEST_F(TailReconcilerTest, ConcurrentUpdatesOfOneSeriesKeepEveryBar) {
  const app::CandleKey key{"BTCUSDT.CRYPTO", "1m", "forward"};
  state_->cache_candles(key.thscode, key.timeframe, key.adjust, bars(0, 1));
  auto appender = [&](std::int64_t offset) {
    for (int i = 0; i < 300; ++i) {
      // One thread writes the odd minutes 1 to 599 and the other the even minutes 2 to 600, so no
      // bar is written twice. With the bar at 0 that makes 601; a lost read-modify-write would
      // leave fewer.
      std::vector<models::Candle> one = bars(60 * (offset + 2 * i + 1), 1);
      monitor::overlay_cached_bars(*state_, key, one, 1);
    }
  };
  std::thread a(appender, 0), b(appender, 1);
  a.join();
  b.join();
  EXPECT_EQ(state_->get_cached_candles_mem(key.thscode, key.timeframe, key.adjust)->size(), 601u);
}

}  // namespace
}  // namespace monitor_test

/*
 * Checks the shared application state: its starting chart context, the in-memory candle cache, the
 * live snapshots with their age limit, and the wake signals. Time moves only when a test advances
 * the fake clock, so age limits can be tested to the millisecond. Failures are provoked by
 * throwing inside a guarded write, which makes that one value unusable for the rest of the test.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using app_test::AppStateTest;
using app_test::cache_size;
using namespace std::chrono_literals;

namespace {

std::vector<models::Candle> one_bar(double close) { return {models::Candle{1, 1000, close, close, close, close, 1, 1}}; }

// Stores `keys` distinct series, K0 upwards. Up to 64 they all stay, because the limit is tested
// before an insertion: the 64th arrives while 63 are held.
void fill(app::AppState& state, int keys) {
  for (int i = 0; i < keys; ++i) state.cache_candles("K" + std::to_string(i), "1d", "forward", one_bar(i));
}

}  // namespace

TEST_F(AppStateTest, StartsWithTheDefaultChartContext) {
  EXPECT_EQ(state_->active_symbol.get(), "300750.SZ");
  EXPECT_EQ(state_->active_timeframe.get(), "1d");
  EXPECT_EQ(state_->active_adjust.get(), "forward");
  EXPECT_EQ(cache_size(*state_), 0u);
  EXPECT_EQ(state_->inflight.size(), 0u);
}

TEST_F(AppStateTest, CandleCacheEmptiesWholeAtSixtyFourKeys) {
  struct Case {
    int held;
    std::string key;
    std::size_t expected;
  };
  const Case cases[] = {
      {63, "NEW", 64},  // below the limit: simply added
      {64, "NEW", 1},   // a 65th distinct key empties the cache first
      {64, "K5", 1},    // replacing a held key while 64 are held empties it too
      {10, "K5", 10},   // replacing below the limit keeps the others
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    // The rows share one state, so each must start from an empty cache.
    state_->clear_candle_cache();
    fill(*state_, c.held);
    ASSERT_EQ(cache_size(*state_), static_cast<std::size_t>(c.held));
    auto stored = state_->cache_candles(c.key, "1d", "forward", one_bar(99));
    EXPECT_EQ(cache_size(*state_), c.expected);
    // Compares pointers, so the entry must be the list just stored; for K5 that rules out the
    // older bar written by fill().
    EXPECT_EQ(state_->get_cached_candles_mem(c.key, "1d", "forward"), stored);
  }
}

TEST_F(AppStateTest, CachedSeriesAreSharedAndOutliveEviction) {
  auto stored = state_->cache_candles("A", "1d", "forward", one_bar(7));
  auto read = state_->get_cached_candles_mem("A", "1d", "forward");
  EXPECT_EQ(read.get(), stored.get());  // the same list, not a copy
  EXPECT_EQ(state_->get_cached_candles_mem("A", "1d", "none"), nullptr);
  EXPECT_EQ(state_->get_cached_candles_mem(" A", "1d", "forward"), nullptr);  // keys are not normalised
  // Clearing drops the cache's own reference only. `read` and `stored` still own the list, so its
  // bar can be checked below.
  state_->clear_candle_cache();
  EXPECT_EQ(state_->get_cached_candles_mem("A", "1d", "forward"), nullptr);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].close, 7);
}

TEST_F(AppStateTest, LiveSnapshotsKeepOnlyListedCodesAndAgeOut) {
  models::Snapshot a, b;
  a.thscode = "A";
  a.last_price = 1;
  b.thscode = "B";
  // An empty list of codes keeps nothing; it does not mean that every code is wanted.
  state_->cache_live_snapshots({a, b}, {});
  EXPECT_FALSE(state_->get_fresh_live_snapshot("A", 30s).has_value());

  state_->cache_live_snapshots({a, b}, {"A"});
  EXPECT_FALSE(state_->get_fresh_live_snapshot("B", 30s).has_value());
  clock_->advance(30s);
  auto fresh = state_->get_fresh_live_snapshot("A", 30s);
  ASSERT_TRUE(fresh.has_value());  // exactly the maximum age is still fresh
  EXPECT_EQ(fresh->last_price, 1);
  // The age is now 30.001 s, just over the limit.
  clock_->advance(1ms);
  EXPECT_FALSE(state_->get_fresh_live_snapshot("A", 30s).has_value());
  // The limit belongs to the call, not to the entry: the refused lookup above left the snapshot in
  // place, and a caller that accepts 300 s still gets it.
  EXPECT_TRUE(state_->get_fresh_live_snapshot("A", 300s).has_value());

  a.last_price = 2;
  state_->cache_live_snapshots({a}, {"A"});
  // The clock has not moved since the store, so the age is 0 and meets even a limit of 0. The
  // price 2 shows that the newer snapshot replaced the older.
  EXPECT_EQ(state_->get_fresh_live_snapshot("A", 0ms)->last_price, 2);
}

TEST(Guarded, AFailedHolderMakesAccessSkipSilently) {
  util::Guarded<std::string> text(std::string("x"));
  EXPECT_TRUE(text.set("y"));
  // write() catches the exception and turns it into false, so nothing is thrown into the test.
  EXPECT_FALSE(text.write([](std::string&) { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(text.poisoned());
  EXPECT_FALSE(text.set("z"));
  EXPECT_FALSE(text.get().has_value());
}

// The candle cache and the snapshots are made unusable one after the other, as each has its own
// lock and flag. Callers see only misses, never an error.
TEST_F(AppStateTest, UnusableCacheLockDegradesSilently) {
  state_->candle_cache.write([](app::CandleCacheMap&) { throw std::runtime_error("holder failed"); });
  auto returned = state_->cache_candles("A", "1d", "forward", one_bar(1));
  ASSERT_NE(returned, nullptr);  // the list is still given back
  EXPECT_EQ(returned->size(), 1u);
  EXPECT_EQ(state_->get_cached_candles_mem("A", "1d", "forward"), nullptr);
  state_->live_snapshots.write([](app::LiveSnapshotMap&) { throw std::runtime_error("holder failed"); });
  models::Snapshot s;
  s.thscode = "A";
  state_->cache_live_snapshots({s}, {"A"});
  EXPECT_FALSE(state_->get_fresh_live_snapshot("A", 30s).has_value());
}

// Two raises before a take leave one permit, so a signal tells that something changed but not how
// often.
TEST_F(AppStateTest, WakeSignalsKeepOneStoredPermit) {
  state_->chart_context_changed.raise();
  state_->chart_context_changed.raise();
  EXPECT_TRUE(state_->chart_context_changed.try_take());
  EXPECT_FALSE(state_->chart_context_changed.try_take());
  EXPECT_FALSE(state_->monitor_wake.try_take());  // the two signals are independent
}

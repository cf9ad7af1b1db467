/*
 * Checks where the candles for a computation come from. A lookup is answered from the memory cache
 * if possible, then from stored daily bars, folded when a longer period is asked for, and last
 * from demo bars if no data key is set. The tests tell the sources apart by list length or by
 * pointer identity, and check after each lookup whether the answer was put in the cache.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using app_test::AppStateTest;
using app_test::cache_size;

namespace {

// Daily bars at China midnights, one per day from 2024-01-01 (a Monday).
std::vector<models::Candle> daily_bars(int days) {
  std::vector<models::Candle> out;
  std::int64_t ms = 1704038400000;  // 2024-01-01 00:00 UTC+8
  // Steps of 86,400,000 ms keep each bar at midnight because China has no daylight saving time.
  for (int i = 0; i < days; ++i, ms += 86'400'000) {
    double p = 10 + i;
    out.push_back({ms / 1000, ms, p, p + 1, p - 1, p, 100, 1000});
  }
  return out;
}

}  // namespace

TEST_F(AppStateTest, MemoryHitIsAnsweredAsHeld) {
  auto held = state_->cache_candles("X.SZ", "5m", "forward", daily_bars(2));
  auto found = state_->resolve_candles_for_compute("X.SZ", "5m", "forward");
  ASSERT_TRUE(found.ok());
  // The same pointer proves that the held list itself came back, without a copy or a trip to the
  // store.
  EXPECT_EQ(found->get(), held.get());
}

TEST_F(AppStateTest, StoredDailyBarsAreFoldedAndCachedThenServedFromMemory) {
  ASSERT_TRUE(state_->storage->upsert_candles("X.SZ", "forward", "tencent", daily_bars(14)).ok());
  auto weekly = state_->resolve_candles_for_compute("X.SZ", "1w", "forward");
  ASSERT_TRUE(weekly.ok()) << weekly.error();
  // The 14 bars run from Monday 1 January to Sunday 14 January, which fills exactly two weeks.
  EXPECT_EQ((*weekly)->size(), 2u);  // two ISO weeks
  EXPECT_EQ(state_->get_cached_candles_mem("X.SZ", "1w", "forward"), *weekly);

  // Served from memory: the stored rows are gone but the answer stays.
  ASSERT_TRUE(state_->storage->upsert_candles("X.SZ", "forward", "unified", daily_bars(1)).ok());
  auto again = state_->resolve_candles_for_compute("X.SZ", "1w", "forward");
  EXPECT_EQ(again->get(), weekly->get());
}

TEST_F(AppStateTest, IntradayFallbackIsAnsweredButNeverCached) {
  ASSERT_TRUE(state_->storage->upsert_candles("X.SZ", "forward", "unified", daily_bars(3)).ok());
  auto intraday = state_->resolve_candles_for_compute("X.SZ", "5m", "forward");
  ASSERT_TRUE(intraday.ok());
  EXPECT_EQ(**intraday, daily_bars(3));
  // The answer consists of daily bars. Held under the 5m key, they would be handed to later
  // readers as real five-minute bars.
  EXPECT_EQ(state_->get_cached_candles_mem("X.SZ", "5m", "forward"), nullptr);

  // Nothing is stored for this code and no key is set, so demo bars are the answer; for an
  // intraday period they are not cached either.
  auto demo = state_->resolve_candles_for_compute("NONE.SZ", "15m", "forward");
  ASSERT_TRUE(demo.ok());
  EXPECT_FALSE((*demo)->empty());
  EXPECT_EQ(cache_size(*state_), 0u);
}

TEST_F(AppStateTest, DemoBarsOnlyWithoutADataKey) {
  // A key made only of blanks, here including an ideographic space, counts as no key.
  ASSERT_TRUE(state_->storage->set_kv("fuyao_api_key", " \u3000 ").ok());
  auto demo = state_->resolve_candles_for_compute("NONE.SZ", "1d", "forward");
  ASSERT_TRUE(demo.ok());
  EXPECT_FALSE((*demo)->empty());
  EXPECT_EQ(state_->get_cached_candles_mem("NONE.SZ", "1d", "forward"), *demo);

  ASSERT_TRUE(state_->storage->set_kv("fuyao_api_key", "secret-key").ok());
  auto keyed = state_->resolve_candles_for_compute("OTHER.SZ", "1d", "forward");
  ASSERT_TRUE(keyed.ok());
  // With a key set, missing data is a success with an empty list. That list is not cached, so it
  // cannot hide bars stored later.
  EXPECT_TRUE((*keyed)->empty());
  EXPECT_EQ(state_->get_cached_candles_mem("OTHER.SZ", "1d", "forward"), nullptr);
}

TEST_F(AppStateTest, ProviderSeriesChosenByCodeAndKeptUnnormalised) {
  // The leading space and lower case are deliberate: the code must still be recognised as crypto,
  // while the store and the cache use the text exactly as given.
  const std::string crypto = " btcusdt.crypto";
  ASSERT_TRUE(state_->storage->upsert_candles(crypto, "none", "crypto", daily_bars(2)).ok());
  ASSERT_TRUE(state_->storage->upsert_candles("EURUSD.FX", "none", "sina_global", daily_bars(4)).ok());
  // A competing series of another length: 4 bars in the answer below can only come from
  // sina_global, 1 would mean unified.
  ASSERT_TRUE(state_->storage->upsert_candles("EURUSD.FX", "none", "unified", daily_bars(1)).ok());
  // A key rules out demo bars, so the sizes below must come from the store.
  ASSERT_TRUE(state_->storage->set_kv("fuyao_api_key", "k").ok());

  auto c = state_->resolve_candles_for_compute(crypto, "1d", "none");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ((*c)->size(), 2u);
  EXPECT_NE(state_->get_cached_candles_mem(crypto, "1d", "none"), nullptr);
  EXPECT_EQ(state_->get_cached_candles_mem("BTCUSDT.CRYPTO", "1d", "none"), nullptr);

  auto fx = state_->resolve_candles_for_compute("EURUSD.FX", "1d", "none");
  ASSERT_TRUE(fx.ok());
  EXPECT_EQ((*fx)->size(), 4u);
}

/*
 * Checks how daily bars are cached per code, adjustment and provider, and how fresh bars are
 * combined with a stored "unified" series. Each test writes a few bars whose close price acts as a
 * label, then reads the series back and compares the closes in date order. For merges, both the
 * series returned by the call and a separate read matter, since the two must agree. Fresh closes
 * near the stored ones are merged by date, while a conflict drops the old series if the caller
 * allows replacement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "temp_store.hpp"

using storage_test::StoreTest;

namespace {

constexpr std::int64_t kDay = 86'400'000;

// Day numbers count from the epoch, so bar(3, 33) gets 259,200,000 ms and 259,200 s. Open, high,
// low and close share one value, which lets a test recognise a bar by its close alone.
models::Candle bar(std::int64_t day, double close) {
  std::int64_t ms = day * kDay;
  return {ms / 1000, ms, close, close, close, close, 100, 1000};
}

// Closes land on consecutive days: bars(1, {10, 11, 12}) fills days 1, 2 and 3.
std::vector<models::Candle> bars(std::int64_t first_day, std::vector<double> closes) {
  std::vector<models::Candle> out;
  for (double c : closes) out.push_back(bar(first_day++, c));
  return out;
}

std::vector<double> closes(const std::vector<models::Candle>& series) {
  std::vector<double> out;
  for (const auto& c : series) out.push_back(c.close);
  return out;
}

}  // namespace

class CandleCacheTest : public StoreTest {
 protected:
  // Reads the stored series independently of what a merge answered. An error is recorded as a test
  // failure and yields an empty series, so the caller can go on.
  std::vector<models::Candle> unified() {
    auto s = store_->get_cached_candles("X.SZ", "forward", "unified");
    EXPECT_TRUE(s.ok()) << s.error();
    return s.ok() ? *s : std::vector<models::Candle>();
  }
  // Returns the series that the call itself answers; compare it with unified() to see that the
  // same bars were stored.
  std::vector<models::Candle> merge(const std::vector<models::Candle>& fresh, bool replace) {
    auto r = store_->merge_or_replace_unified_candles("X.SZ", "forward", fresh, replace);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::vector<models::Candle>();
  }
};

TEST_F(CandleCacheTest, UpsertReplacesByDateAndReadsOldestFirst) {
  EXPECT_TRUE(store_->upsert_candles("X.SZ", "forward", "tencent", {}).ok());
  // The batch is out of order and names day 3 twice; the later bar, 33, has to win.
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "tencent", {bar(3, 3), bar(1, 1), bar(3, 33)}).ok());
  auto series = store_->get_cached_candles("X.SZ", "forward", "tencent");
  ASSERT_TRUE(series.ok());
  EXPECT_EQ(closes(*series), (std::vector<double>{1, 33}));
  EXPECT_EQ((*series)[1], bar(3, 33));
  // Provider and adjustment share one key column, joined as "tencent:forward".
  EXPECT_EQ(count("SELECT COUNT(*) FROM candles_cache WHERE adjust='tencent:forward'"), 2);
  // Another adjustment and another provider are separate series.
  EXPECT_TRUE(store_->get_cached_candles("X.SZ", "none", "tencent")->empty());
  EXPECT_TRUE(store_->get_cached_candles("X.SZ", "forward", "yahoo")->empty());
}

TEST_F(CandleCacheTest, NonFiniteBarIsDroppedAndTheRestStored) {
  auto batch = bars(1, {10, 11, 12});
  // The bad value sits in the volume and not in the close, so the check has to reach beyond
  // prices.
  batch[1].volume = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "crypto", batch).ok());
  std::string err = testing::internal::GetCapturedStderr();
  // One dropped bar may write exactly one line to stderr.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(closes(*store_->get_cached_candles("X.SZ", "forward", "crypto")), (std::vector<double>{10, 12}));
}

TEST_F(CandleCacheTest, UnifiedReadFallsBackInProviderOrder) {
  // All three providers store the same day, with closes 1, 2 and 3 naming the source. Each step
  // adds a provider of higher rank, so the answer moves from yahoo to tencent to unified.
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "yahoo", bars(1, {1})).ok());
  EXPECT_EQ(closes(*store_->get_unified_candles("X.SZ", "forward")), (std::vector<double>{1}));
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "tencent", bars(1, {2})).ok());
  EXPECT_EQ(closes(*store_->get_unified_candles("X.SZ", "forward")), (std::vector<double>{2}));
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "unified", bars(1, {3})).ok());
  EXPECT_EQ(closes(*store_->get_unified_candles("X.SZ", "forward")), (std::vector<double>{3}));
  EXPECT_TRUE(store_->get_unified_candles("Y.SZ", "forward")->empty());
  // An empty merge answers the best stored series.
  EXPECT_EQ(closes(merge({}, true)), (std::vector<double>{3}));
}

TEST_F(CandleCacheTest, MergeIntoEmptyStoresAndReadsBack) {
  // The second round merges the same bars into the rows left by the first, and must neither
  // duplicate nor reorder them.
  for (bool replace : {true, false}) {
    EXPECT_EQ(closes(merge({bar(2, 2), bar(1, 1)}, replace)), (std::vector<double>{1, 2}));
  }
}

TEST_F(CandleCacheTest, AgreementCheckDecidesMergeOrReplace) {
  struct Case {
    const char* name;
    std::vector<double> stored;     // days 1..n
    std::int64_t fresh_first_day;
    std::vector<double> fresh;
    bool replace;
    std::vector<double> expected;   // unified series afterwards
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Stored 100 against fresh 100.5 is a relative difference of 0.005, still agreement; 100.6 gives
  // 0.006 and, with replace set, removes day 1 as well. Without replace, day 1 keeps its 50. In
  // the last case the stored 0 and -5 and the fresh NaN leave no day to compare, so the bars merge
  // and the stored 100 survives on day 3.
  const Case cases[] = {
      {"exactly 0.005 agrees", {100}, 1, {100.5, 7}, true, {100.5, 7}},
      {"above 0.005 replaces", {50, 100}, 2, {100.6}, true, {100.6}},
      {"conflict without replace merges", {50, 100}, 2, {100.6}, false, {50, 100.6}},
      {"five newest agree, older differs", {10, 100, 100, 100, 100, 100}, 1, {11, 100, 100, 100, 100, 100}, true,
       {11, 100, 100, 100, 100, 100}},
      {"newest differs by 1%", {10, 20, 100}, 3, {101}, true, {101}},
      {"unusable closes skipped", {0, -5, 100}, 1, {50, 50, nan}, true, {50, 50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store, so bars from the previous case would otherwise take part in the
    // next comparison.
    exec("DELETE FROM candles_cache");
    ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "unified", bars(1, c.stored)).ok());
    auto fresh = bars(c.fresh_first_day, c.fresh);
    testing::internal::CaptureStderr();
    auto answered = merge(fresh, c.replace);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(closes(answered), c.expected);
    EXPECT_EQ(closes(unified()), c.expected);
  }
}

TEST_F(CandleCacheTest, ReplacementWithRepeatedDatesAnswersWhatIsStored) {
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "unified", bars(1, {10, 10})).ok());
  // Day 1 moves from 10 to 20, which forces a replacement. Day 2 comes twice, and the answer must
  // hold the last one only, giving {20, 22} and not three bars.
  std::vector<models::Candle> fresh = {bar(1, 20), bar(2, 21), bar(2, 22)};
  auto answered = merge(fresh, true);
  EXPECT_EQ(closes(answered), (std::vector<double>{20, 22}));
  EXPECT_EQ(unified(), answered);
}

TEST_F(CandleCacheTest, OtherAdjustmentsAndCodesAreUntouchedByReplace) {
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "forward", "unified", bars(1, {10})).ok());
  ASSERT_TRUE(store_->upsert_candles("X.SZ", "none", "unified", bars(1, {10})).ok());
  ASSERT_TRUE(store_->upsert_candles("Y.SZ", "forward", "unified", bars(1, {10})).ok());
  (void)merge(bars(1, {20}), true);
  // Three series began with close 10. The replacement turns one into 20, so two rows must remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM candles_cache WHERE close = 10"), 2);
}

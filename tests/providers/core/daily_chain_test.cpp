/*
 * Pins down two decisions about daily bars: the order in which provider names are tried for a
 * market, and whether a cached series is still fresh given its last bar and the current instant.
 * Both functions are called directly on tables of rows, with the current time passed in, so no
 * network or real clock takes part. The freshness instants are built from China wall time by two
 * small helpers.
 */
#include "providers/router/daily_chain.hpp"

#include <gtest/gtest.h>

#include "providers/calendar.hpp"

namespace {

using providers::provider::Market;
using providers::router::daily_provider_chain;
using providers::router::is_daily_cache_fresh;
namespace cal = providers::calendar;
using Chain = std::vector<std::string_view>;

// The key flag matters only for China rows: without it "fuyao" is left out even under
// "fuyao_first", and Hong Kong or US chains do not gain it when it is set. The policy is trimmed
// but compared case-sensitively, so "FUYAO_FIRST" gives the same chain as "auto".
TEST(DailyChainTest, PolicyOrder) {
  struct Row {
    Market::Value market;
    const char* policy;
    bool key;
    Chain chain;
  };
  const Row rows[] = {
      {Market::Cn, "auto", false, {"tickflow", "tencent", "yahoo"}},
      {Market::Cn, "fuyao_first", false, {"tickflow", "tencent", "yahoo"}},
      {Market::Cn, "  fuyao_first  ", true, {"fuyao", "tencent", "tickflow", "yahoo"}},
      {Market::Cn, "FUYAO_FIRST", true, {"tickflow", "tencent", "fuyao", "yahoo"}},
      {Market::Cn, "auto", true, {"tickflow", "tencent", "fuyao", "yahoo"}},
      {Market::Hk, "fuyao_first", true, {"tencent", "tickflow", "yahoo"}},
      {Market::Us, "fuyao_first", true, {"yahoo", "tickflow"}},
      {Market::Other, "auto", true, {"tickflow", "yahoo"}},
      {Market::Crypto, "auto", false, {"tickflow", "yahoo"}},
      {Market::Forex, "auto", false, {"tickflow", "yahoo"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(daily_provider_chain(row.market, row.policy, row.key), row.chain) << row.policy;
  }
}

// The bar of a China date, and an instant at China wall time.
std::int64_t bar_ms(int y, int m, int d) {
  return cal::local_midnight_seconds(cal::days_from_civil(y, m, d), cal::kChinaOffsetSeconds) * 1000;
}
std::int64_t china_at(int y, int m, int d, int hh, int mm, int ss = 0) {
  // The time of day is plain int arithmetic. It peaks at 86399 * 1000, which fits 32 bits, before
  // it is added to the 64-bit midnight.
  return bar_ms(y, m, d) + (hh * 3600 + mm * 60 + ss) * 1000;
}

TEST(DailyChainTest, FreshnessTable) {
  // March 2024: 4 Mon, 5 Tue, 6 Wed, 7 Thu, 8 Fri, 9 Sat, 10 Sun, 11 Mon.
  struct Row {
    const char* name;
    std::int64_t last;
    std::int64_t now;
    const char* adjust;
    bool fresh;
  };
  // A bar one weekday behind is accepted for "forward" and "none" even after the close, but
  // "backward" turns stale from 15:05 on a weekday whose bar is absent. Weekends do not count as
  // missed days, so Friday's bar holds on Saturday while Thursday's does not. A timestamp too
  // large to be a date counts as stale.
  const Row rows[] = {
      {"friday bar on saturday", bar_ms(2024, 3, 8), china_at(2024, 3, 9, 10, 0), "forward", true},
      {"friday bar on sunday", bar_ms(2024, 3, 8), china_at(2024, 3, 10, 10, 0), "forward", true},
      {"friday bar on monday", bar_ms(2024, 3, 8), china_at(2024, 3, 11, 16, 0), "forward", true},
      {"thursday bar on saturday", bar_ms(2024, 3, 7), china_at(2024, 3, 9, 10, 0), "forward", false},
      {"tuesday bar, wed 15:10 forward", bar_ms(2024, 3, 5), china_at(2024, 3, 6, 15, 10), "forward", true},
      {"tuesday bar, wed 15:10 none", bar_ms(2024, 3, 5), china_at(2024, 3, 6, 15, 10), "none", true},
      {"tuesday bar, wed 15:10 backward", bar_ms(2024, 3, 5), china_at(2024, 3, 6, 15, 10), "backward", false},
      {"tuesday bar, wed 15:05 backward", bar_ms(2024, 3, 5), china_at(2024, 3, 6, 15, 5), "backward", false},
      {"tuesday bar, wed 15:04:59 backward", bar_ms(2024, 3, 5), china_at(2024, 3, 6, 15, 4, 59), "backward", true},
      {"friday bar, saturday 16:00 backward", bar_ms(2024, 3, 8), china_at(2024, 3, 9, 16, 0), "backward", true},
      {"today's bar, backward late", bar_ms(2024, 3, 6), china_at(2024, 3, 6, 23, 0), "backward", true},
      {"monday bar on wednesday", bar_ms(2024, 3, 4), china_at(2024, 3, 6, 9, 0), "forward", false},
      {"out of range bar", std::numeric_limits<std::int64_t>::max(), china_at(2024, 3, 6, 9, 0), "forward", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_daily_cache_fresh(row.last, row.now, row.adjust), row.fresh) << row.name;
}

}  // namespace

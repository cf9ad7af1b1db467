/*
 * Works out how one quote changes the end of a candle series and, on request, applies that to a
 * copy. plan_live_merge rejects unusable input, dates the quote and picks a path: plan_intraday
 * compares time buckets of a fixed length, plan_daily compares calendar dates. Either returns a
 * plan for one bar, to replace the last or to be appended, or none; merge_snapshot_into_candles
 * then runs apply_live_plan on its copy. No earlier bar is looked at for the dating, so the series
 * must be ascending.
 */
#include "providers/live_merge.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "providers/calendar.hpp"
#include "providers/provider.hpp"
#include "providers/timeframe.hpp"

namespace providers {
namespace {

using provider::Market;
namespace cal = calendar;

constexpr double kTolerance = 1e-9;
// Constant all year, so a US quote at 04:30 UTC belongs to the previous date.
constexpr std::int64_t kUsOffsetSeconds = -5 * 3600;

bool moved(double before, double after) { return std::fabs(after - before) > kTolerance; }

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<LivePlan> plan_intraday(std::span<const models::Candle> candles, double price, std::int64_t ref_s,
                                      std::int64_t length) {
  // Buckets are counted from the epoch. With length 300 and a last bar at 600, a quote at 890
  // updates that bar, one at 1000 appends a bar at 900, and one at 590 is dropped.
  const std::int64_t snap_bucket = cal::floor_div(ref_s, length) * length;
  const std::int64_t last_bucket = cal::floor_div(candles.back().time, length) * length;
  if (snap_bucket < last_bucket) return std::nullopt;
  if (snap_bucket > last_bucket) {
    // Buckets skipped since the last bar are not filled; only the quote's own one is added.
    return LivePlan{{snap_bucket, snap_bucket * 1000, price, price, price, price, 0, 0}, true};
  }
  const models::Candle& before = candles.back();
  models::Candle last = before;
  last.close = price;
  if (price > last.high) last.high = price;
  if (price < last.low) last.low = price;
  if (!moved(before.close, last.close) && !moved(before.high, last.high) && !moved(before.low, last.low)) {
    return std::nullopt;
  }
  return LivePlan{last, false};
}

bool same_period(std::int64_t a, std::int64_t b, std::string_view timeframe) {
  if (timeframe == "1w") return cal::iso_week(a) == cal::iso_week(b);
  const cal::CivilDate da = cal::civil_from_days(a);
  const cal::CivilDate db = cal::civil_from_days(b);
  if (timeframe == "1M") return da.year == db.year && da.month == db.month;
  // Months 4 to 6 give 1 and month 7 gives 2, so May and June share a quarter and July starts the
  // next.
  if (timeframe == "3M") return da.year == db.year && (da.month - 1) / 3 == (db.month - 1) / 3;
  if (timeframe == "6M") return da.year == db.year && (da.month - 1) / 6 == (db.month - 1) / 6;
  if (timeframe == "12M") return da.year == db.year;
  return a == b;
}

std::optional<LivePlan> plan_daily(std::span<const models::Candle> candles, const models::Snapshot& snap,
                                   std::string_view timeframe, std::int64_t ref_s) {
  const Market market = Market::from_thscode(snap.thscode);
  const bool crypto = market == Market::Crypto;
  const std::int64_t snap_offset = crypto ? 0 : market == Market::Us ? kUsOffsetSeconds : cal::kChinaOffsetSeconds;
  // Bars outside crypto are dated at the China offset, US ones included. This has to match the
  // offset used to stamp an appended bar below, or the next quote would see that bar on another
  // date.
  const std::int64_t bar_offset = crypto ? 0 : cal::kChinaOffsetSeconds;
  const std::optional<std::int64_t> snap_day = cal::local_day(ref_s, snap_offset);
  const std::optional<std::int64_t> bar_day =
      cal::local_day(cal::floor_div(candles.back().date_ms, 1000), bar_offset);
  // Days are compared before periods, so a quote dated before the last bar's day is dropped even
  // when both lie in the same month.
  if (!snap_day || !bar_day || *snap_day < *bar_day) return std::nullopt;

  const double price = snap.last_price;
  if (same_period(*snap_day, *bar_day, timeframe)) {
    const models::Candle& before = candles.back();
    models::Candle last = before;
    last.close = price;
    // Zero counts as no value in the quote. Its high and low can only widen the bar, and the price
    // is checked after each so that the close stays inside the range.
    if (!crypto && snap.high_price > 0 && snap.high_price > last.high) last.high = snap.high_price;
    if (price > last.high) last.high = price;
    if (!crypto && snap.low_price > 0 && snap.low_price < last.low) last.low = snap.low_price;
    if (price < last.low) last.low = price;
    if (timeframe == "1d" && !crypto) {
      if (snap.open_price > 0 && last.open <= 0) last.open = snap.open_price;
      // Volume and turnover replace the bar's own instead of adding to them, so repeated quotes do
      // not count twice. Longer bars keep theirs.
      if (snap.volume > 0) last.volume = snap.volume;
      if (snap.turnover > 0) last.turnover = snap.turnover;
    }
    if (!moved(before.close, last.close) && !moved(before.high, last.high) && !moved(before.low, last.low) &&
        !moved(before.volume, last.volume)) {
      return std::nullopt;
    }
    return LivePlan{last, false};
  }

  const std::int64_t stamp = cal::local_midnight_seconds(*snap_day, crypto ? 0 : cal::kChinaOffsetSeconds);
  models::Candle bar{stamp, stamp * 1000, price, price, price, price, 0, 0};
  if (!crypto) {
    bar.open = snap.open_price > 0 ? snap.open_price : price;
    bar.high = std::max({snap.high_price, bar.open, price});
    // With open 10, low 0 and price 9.8, the low starts at 10 and the next line takes it to 9.8.
    bar.low = snap.low_price > 0 ? std::min(snap.low_price, bar.open) : bar.open;
    if (price < bar.low) bar.low = price;
    bar.volume = snap.volume > 0 ? snap.volume : 0;
    bar.turnover = snap.turnover > 0 ? snap.turnover : 0;
  }
  return LivePlan{bar, true};
}

}  // namespace

std::int64_t snapshot_reference_ms(const models::Snapshot& snapshot, std::int64_t now_ms) {
  // A value given in seconds, such as 1700000000, fails this test, and the quote is dated by
  // `now_ms`.
  if (snapshot.timestamp && *snapshot.timestamp > 1'000'000'000'000) return *snapshot.timestamp;
  return now_ms;
}

std::optional<LivePlan> plan_live_merge(std::span<const models::Candle> candles, const models::Snapshot& snapshot,
                                        std::string_view timeframe, std::int64_t now_ms) {
  if (candles.empty()) return std::nullopt;
  const double price = snapshot.last_price;
  if (!std::isfinite(price) || price <= 0) return std::nullopt;
  const std::int64_t ref_s = cal::floor_div(snapshot_reference_ms(snapshot, now_ms), 1000);

  std::optional<std::int64_t> length = timeframe_to_seconds(timeframe);
  std::string_view effective = timeframe;
  if (length && candles.size() >= 2) {
    const std::int64_t gap = candles.back().time - candles[candles.size() - 2].time;
    // Daily bars served under an intraday timeframe follow the daily rules.
    if (gap >= 43'200 || gap <= -43'200) {
      length.reset();
      effective = "1d";
    }
  }
  if (length) return plan_intraday(candles, price, ref_s, *length);
  return plan_daily(candles, snapshot, effective, ref_s);
}

void apply_live_plan(std::vector<models::Candle>& candles, const LivePlan& plan) {
  if (plan.is_new_bar) {
    candles.push_back(plan.bar);
  } else {
    // Needs the same non-empty series the plan was made from, since back() on an empty vector is
    // undefined.
    candles.back() = plan.bar;
  }
}

std::optional<LiveMerge> merge_snapshot_into_candles(std::span<const models::Candle> candles,
                                                     const models::Snapshot& snapshot, std::string_view timeframe,
                                                     std::int64_t now_ms) {
  std::optional<LivePlan> plan = plan_live_merge(candles, snapshot, timeframe, now_ms);
  if (!plan) return std::nullopt;
  std::vector<models::Candle> copy;
  // Room for one more bar lets an append go without a second allocation.
  copy.reserve(candles.size() + 1);
  copy.assign(candles.begin(), candles.end());
  apply_live_plan(copy, *plan);
  return LiveMerge{std::move(copy), plan->bar, plan->is_new_bar};
}

std::optional<LiveMerge> merge_snapshot_into_candles(std::span<const models::Candle> candles,
                                                     const models::Snapshot& snapshot, std::string_view timeframe) {
  return merge_snapshot_into_candles(candles, snapshot, timeframe, system_now_ms());
}

}  // namespace providers

/*
 * Applies a live quote to a candle series and detects when the two disagree about the previous
 * close. Days are compared as China dates, taken from the last bar and from the quote's reference
 * time; a date that cannot be converted gives false. The note builder relies on the same mismatch
 * test that callers can use directly.
 */
#include "providers/router/live_overlay.hpp"

#include <cmath>

#include "providers/calendar.hpp"
#include "providers/live_merge.hpp"

namespace providers::router {

namespace cal = calendar;

LiveOverlay apply_live_snapshot(std::vector<models::Candle> candles, const std::optional<models::Snapshot>& snapshot,
                                std::string_view timeframe, std::string_view adjust, std::int64_t now_ms) {
  if (candles.empty() || adjust == "backward" || !snapshot) return {std::move(candles), false};
  // The list is ours, so the merge is carried out on it in place rather than on a copy.
  if (std::optional<LivePlan> plan = plan_live_merge(candles, *snapshot, timeframe, now_ms)) {
    apply_live_plan(candles, *plan);
    return {std::move(candles), true};
  }
  // Without a plan the bars stay as they are, but the result still counts as live when the last
  // bar is dated on or after the quote's day.
  const std::optional<std::int64_t> bar_day = cal::china_day_of_ms(candles.back().date_ms);
  const std::optional<std::int64_t> quote_day = cal::china_day_of_ms(snapshot_reference_ms(*snapshot, now_ms));
  const bool reaches = bar_day && quote_day && *bar_day >= *quote_day;
  return {std::move(candles), reaches};
}

bool detect_ex_dividend_mismatch(const std::vector<models::Candle>& candles, const models::Snapshot& snapshot,
                                 std::string_view adjust, std::int64_t now_ms) {
  if (adjust != "forward" || candles.empty()) return false;
  const double prev = snapshot.prev_price;
  const double close = candles.back().close;
  if (!std::isfinite(prev) || prev <= 0 || !std::isfinite(close) || close <= 0) return false;
  const std::optional<std::int64_t> bar_day = cal::china_day_of_ms(candles.back().date_ms);
  const std::optional<std::int64_t> quote_day = cal::china_day_of_ms(snapshot_reference_ms(snapshot, now_ms));
  if (!bar_day || !quote_day) return false;
  // A bar of the quote's own day (gap 0) cannot be checked, since its close is not the previous
  // one. From Friday to Monday the gap is 3.
  const std::int64_t gap = *quote_day - *bar_day;
  if (gap < 1 || gap > 10) return false;
  // A close of 10.00 against a previous price of 9.90 differs by 1% and is a mismatch; 9.96
  // differs by 0.4% and passes.
  return std::fabs(prev - close) / close > 0.005;
}

std::optional<std::string> combine_ex_dividend_note(std::optional<std::string> note,
                                                    const std::vector<models::Candle>& candles,
                                                    const std::optional<models::Snapshot>& snapshot,
                                                    std::string_view adjust, std::int64_t now_ms) {
  if (!snapshot || !detect_ex_dividend_mismatch(candles, *snapshot, adjust, now_ms)) return note;
  if (note && !note->empty()) {
    *note += "；";
    *note += kExDividendNotice;
    return note;
  }
  return std::string(kExDividendNotice);
}

}  // namespace providers::router

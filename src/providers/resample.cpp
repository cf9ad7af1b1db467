/*
 * Folds ascending bars in one pass, remembering only the bar being built and the bucket it belongs
 * to. Daily bars are bucketed by a calendar range, intraday bars by the quotient of their time and
 * the bucket length. Both ways share join() for prices and sums, while each function sets the time
 * stamps itself. A bar outside the open bucket starts a new output bar, so unsorted input gives
 * repeated buckets rather than an error.
 */
#include "providers/resample.hpp"

#include <chrono>
#include <optional>

#include "providers/calendar.hpp"

namespace providers {
namespace {

enum class Period { Week, Month, Quarter, Half, Year };

// Case matters: "1M" is a month, whereas a lower-case "1m" matches nothing and leaves the series
// unfolded.
std::optional<Period> period_of(std::string_view timeframe) {
  if (timeframe == "1w") return Period::Week;
  if (timeframe == "1M") return Period::Month;
  if (timeframe == "3M") return Period::Quarter;
  if (timeframe == "6M") return Period::Half;
  if (timeframe == "12M") return Period::Year;
  return std::nullopt;
}

std::int64_t today_in_china() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return calendar::china_day_of_ms(ms).value_or(0);
}

// The calendar bucket of a China day, as the half-open day range [first, end) it covers, so that
// consecutive bars of one bucket cost two comparisons instead of a calendar conversion each.
struct DayRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool contains(std::int64_t day) const { return day >= first && day < end; }
};

DayRange bucket_of(std::int64_t day, Period period) {
  if (period == Period::Week) {
    // weekday() counts from Monday as 0, so a Thursday (3) goes back three days.
    const std::int64_t monday = day - calendar::weekday(day);
    return {monday, monday + 7};
  }
  const calendar::CivilDate date = calendar::civil_from_days(day);
  const int months = period == Period::Month ? 1 : period == Period::Quarter ? 3 : period == Period::Half ? 6 : 12;
  // Integer division rounds the month down to the start of its period. For August and half years,
  // (8 - 1) / 6 * 6 + 1 = 7, and the end month 13 becomes January of the next year.
  const int first_month = (date.month - 1) / months * months + 1;
  const int end_month = first_month + months;
  const std::int64_t first = calendar::days_from_civil(date.year, first_month, 1);
  const std::int64_t end = end_month > 12 ? calendar::days_from_civil(date.year + 1, end_month - 12, 1)
                                          : calendar::days_from_civil(date.year, end_month, 1);
  return {first, end};
}

std::int64_t china_day(const models::Candle& bar) {
  std::optional<std::int64_t> day = calendar::china_day_of_ms(bar.date_ms);
  // A stamp that cannot be converted puts the bar in the bucket of the current day rather than
  // dropping it.
  return day ? *day : today_in_china();
}

// Joins `bar` into `into`. The comparisons are written so that a NaN on the incoming side never
// replaces a held extreme.
void join(models::Candle& into, const models::Candle& bar) {
  if (bar.high > into.high) into.high = bar.high;
  if (bar.low < into.low) into.low = bar.low;
  into.close = bar.close;
  into.volume += bar.volume;
  into.turnover += bar.turnover;
}

}  // namespace

std::vector<models::Candle> resample_candles(std::span<const models::Candle> candles, std::string_view timeframe) {
  const std::optional<Period> period = period_of(timeframe);
  if (!period || candles.empty()) return {candles.begin(), candles.end()};
  std::vector<models::Candle> out;
  out.reserve(candles.size() / 4 + 1);
  DayRange current;
  for (const models::Candle& bar : candles) {
    const std::int64_t day = china_day(bar);
    if (out.empty() || !current.contains(day)) {
      out.push_back(bar);
      current = bucket_of(day, *period);
      continue;
    }
    models::Candle& last = out.back();
    join(last, bar);
    last.time = bar.time;
    last.date_ms = bar.date_ms;
  }
  return out;
}

std::vector<models::Candle> resample_intraday_candles(std::span<const models::Candle> candles,
                                                      std::int64_t bucket_seconds) {
  if (candles.empty() || bucket_seconds <= 0) return {candles.begin(), candles.end()};
  std::vector<models::Candle> out;
  out.reserve(candles.size() / 2 + 1);
  std::int64_t current_index = 0;
  for (const models::Candle& bar : candles) {
    // With 300-second buckets, time 1000 gives index 3 and the stamp 900. Floor division also puts
    // times before 1970 in the bucket that starts at or before them.
    const std::int64_t index = calendar::floor_div(bar.time, bucket_seconds);
    if (out.empty() || index != current_index) {
      models::Candle start = bar;
      start.time = index * bucket_seconds;
      start.date_ms = start.time * 1000;
      out.push_back(start);
      current_index = index;
      continue;
    }
    join(out.back(), bar);
  }
  return out;
}

}  // namespace providers

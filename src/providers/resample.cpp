#include "providers/resample.hpp"

#include <chrono>
#include <optional>

#include "providers/calendar.hpp"

namespace providers {
namespace {

enum class Period { Week, Month, Quarter, Half, Year };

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

// A bucket key packed in one integer: (year, sub-period).
std::int64_t bucket_key(const models::Candle& bar, Period period) {
  std::optional<std::int64_t> day = calendar::china_day_of_ms(bar.date_ms);
  const std::int64_t days = day ? *day : today_in_china();
  if (period == Period::Week) {
    const calendar::IsoWeek week = calendar::iso_week(days);
    return week.year * 100 + week.week;
  }
  const calendar::CivilDate date = calendar::civil_from_days(days);
  switch (period) {
    case Period::Month: return date.year * 100 + date.month;
    case Period::Quarter: return date.year * 100 + (date.month - 1) / 3 + 1;
    case Period::Half: return date.year * 100 + (date.month - 1) / 6 + 1;
    default: return date.year * 100;
  }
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
  std::int64_t current_key = 0;
  for (const models::Candle& bar : candles) {
    const std::int64_t key = bucket_key(bar, *period);
    if (out.empty() || key != current_key) {
      out.push_back(bar);
      current_key = key;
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

/*
 * Makes daily bars on China dates and renders bars as the JSON that the quote services answer
 * with. A suite usually builds a list with weekday_bars and passes it to one of the body
 * functions, which read the bars without changing them.
 */
#include "fakes/quote_bodies.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "providers/calendar.hpp"

namespace fakes {

namespace cal = providers::calendar;

std::int64_t china_day_ms(int y, int m, int d) {
  return cal::local_midnight_seconds(cal::days_from_civil(y, m, d), cal::kChinaOffsetSeconds) * 1000;
}

std::vector<models::Candle> weekday_bars(int y, int m, int d, std::size_t count, double first_close, double step) {
  std::vector<std::int64_t> days;
  // Walks back from the end date and skips weekends, so the list is newest first. Three bars
  // ending on a Monday collect Monday, Friday, Thursday; an end date on a Saturday makes Friday
  // the last bar.
  for (std::int64_t day = cal::days_from_civil(y, m, d); days.size() < count; --day) {
    if (cal::weekday(day) < 5) days.push_back(day);
  }
  std::vector<models::Candle> bars;
  double close = first_close;
  // Reverse iteration restores oldest first, so with first_close 10 and step 1 those three days
  // close at 10, 11 and 12.
  for (auto it = days.rbegin(); it != days.rend(); ++it, close += step) {
    const std::int64_t s = cal::local_midnight_seconds(*it, cal::kChinaOffsetSeconds);
    bars.push_back({s, s * 1000, close - 0.5, close + 1, close - 1, close, 1000, 1000 * close});
  }
  return bars;
}

std::string tickflow_klines_body(const std::vector<models::Candle>& bars) {
  // The arrays are created up front so that an empty bar list still yields [] for every column.
  nlohmann::json data = {{"timestamp", nlohmann::json::array()}, {"open", nlohmann::json::array()},
                         {"high", nlohmann::json::array()},      {"low", nlohmann::json::array()},
                         {"close", nlohmann::json::array()},     {"volume", nlohmann::json::array()},
                         {"amount", nlohmann::json::array()}};
  for (const auto& b : bars) {
    data["timestamp"].push_back(b.date_ms);
    data["open"].push_back(b.open);
    data["high"].push_back(b.high);
    data["low"].push_back(b.low);
    data["close"].push_back(b.close);
    data["volume"].push_back(b.volume);
    data["amount"].push_back(b.turnover);
  }
  return nlohmann::json({{"data", data}}).dump();
}

std::string tencent_daily_body(const std::string& tencent_code, const std::string& member,
                               const std::vector<models::Candle>& bars) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& b : bars) {
    const cal::CivilDate date = cal::civil_from_days(*cal::china_day_of_ms(b.date_ms));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year), date.month, date.day);
    // Close comes before high and low in this row format, unlike in Candle.
    rows.push_back({text, b.open, b.close, b.high, b.low, b.volume});
  }
  return nlohmann::json({{"data", {{tencent_code, {{member, rows}}}}}}).dump();
}

}  // namespace fakes

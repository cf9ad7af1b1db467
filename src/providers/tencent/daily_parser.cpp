/*
 * Turns two JSON answers into candles by the same steps: find the row array, skip rows without a
 * readable date or a positive close, repair the price range, then sort and drop duplicates. The
 * daily rows are positional arrays and the minute rows are objects with named members. A bad row
 * is dropped quietly, and an error is returned only when the structure is wrong or no row is left.
 */
#include "providers/tencent/daily_parser.hpp"

#include <cmath>
#include <string>

#include "net/json_body.hpp"
#include "providers/bar_text.hpp"
#include "providers/tencent/wire_text.hpp"
#include "util/text.hpp"

namespace providers::tencent {
namespace {

// open falls back to close; high covers open and close; low covers close and a positive low
// (or open when low is not positive).
void repair_range(double& open, double& high, double& low, double close) {
  // Has to come first, since high and low below are built from the repaired open. A NaN open fails
  // the comparison and so also becomes close.
  open = open > 0 ? open : close;
  // fmax/fmin let a NaN operand lose, so a NaN high or low never survives into the bar.
  high = std::fmax(std::fmax(high, open), close);
  // With open 11, high 10.5, low 0 and close 10, the bar ends with high 11 and low 10: the missing
  // low is replaced by open, and close is lower still.
  low = std::fmin(close, low > 0 ? std::fmin(low, open) : open);
}

// Maps infinities as well as NaN to 0, which the positive-price tests of the minute parser then
// treat as missing.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

util::Result<std::vector<models::Candle>> parse_tencent_daily_json(const nlohmann::json& value,
                                                                   std::string_view tencent_code,
                                                                   std::string_view adjust_word,
                                                                   bool scale_volume) {
  const std::string code(tencent_code);
  // Points into `value` and copies nothing, so it is valid only as long as the caller's JSON. It
  // stays null when the root, "data" or the code's member is absent, and all three cases give the
  // same error.
  const nlohmann::json* entry = nullptr;
  if (value.is_object()) {
    const auto data = value.find("data");
    if (data != value.end() && data->is_object()) {
      const auto member = data->find(code);
      if (member != data->end()) entry = &*member;
    }
  }
  if (entry == nullptr) return util::make_error("腾讯日K未返回 " + code + " 数据");
  const std::string missing_rows = "腾讯日K " + code + " 缺少 K 线数组";
  if (!entry->is_object()) return util::make_error(missing_rows);

  const char* wanted = adjust_word == "qfq" ? "qfqday" : adjust_word == "hfq" ? "hfqday" : "day";
  auto rows = entry->find(wanted);
  // The fallback applies when the wanted member is absent or not an array. An empty "qfqday" array
  // is accepted as it is and ends in the no-valid-data error.
  if (rows == entry->end() || !rows->is_array()) rows = entry->find("day");
  if (rows == entry->end() || !rows->is_array()) return util::make_error(missing_rows);

  std::vector<models::Candle> bars;
  bars.reserve(rows->size());
  for (const auto& row : *rows) {
    // Six elements are needed because indexes 0 to 5 are read: date, open, close, high, low,
    // volume. Close comes before high and low, and further elements are ignored.
    if (!row.is_array() || row.size() < 6 || !row[0].is_string()) continue;
    const auto seconds = parse_wall_clock_seconds(util::trim(row[0].get_ref<const std::string&>()),
                                                  WallClockFormat::kDate);
    if (!seconds) continue;
    double open = json_number_or_text(row[1]);
    const double close = json_number_or_text(row[2]);
    double high = json_number_or_text(row[3]);
    double low = json_number_or_text(row[4]);
    const double volume = json_number_or_text(row[5]);
    // Written as !(close > 0) so that NaN is rejected too; isfinite then catches positive
    // infinity.
    if (!(close > 0) || !std::isfinite(close)) continue;
    repair_range(open, high, low, close);
    models::Candle bar;
    // Division reduces the wall-clock seconds to a day number: 2024-01-02 is 1704153600 s, which
    // gives day 19724.
    bar.date_ms = china_midnight_ms(*seconds / 86'400);
    bar.time = bar.date_ms / 1000;
    bar.open = open;
    bar.high = high;
    bar.low = low;
    bar.close = close;
    // A volume of 1234 becomes 123400 when scaling is on.
    bar.volume = scale_volume ? volume * 100.0 : volume;
    bars.push_back(bar);
  }
  bar_text::sort_unique_by_date(bars);
  if (bars.empty()) return util::make_error("腾讯日K " + code + " 未返回有效数据");
  return bars;
}

util::Result<std::vector<models::Candle>> parse_tencent_daily_text(std::string_view body,
                                                                   std::string_view tencent_code,
                                                                   std::string_view adjust_word,
                                                                   bool scale_volume) {
  auto value = net::parse_json_body(body);
  if (!value) return util::make_error("解析腾讯日K JSON 失败: " + value.error());
  return parse_tencent_daily_json(*value, tencent_code, adjust_word, scale_volume);
}

util::Result<std::vector<models::Candle>> parse_sina_minute_text(std::string_view body,
                                                                 int scale_minutes) {
  auto value = net::parse_json_body(body);
  if (!value) return util::make_error("解析 A 股分钟 K 线失败: " + value.error());
  if (!value->is_array()) {
    return util::make_error(std::string("解析 A 股分钟 K 线失败: expected a JSON array, got ") +
                            value->type_name());
  }
  // An absent, unreadable or non-finite member comes back as 0. For a price that means repair or,
  // for close, dropping the row; for volume and amount the 0 stays in the bar.
  const auto member = [](const nlohmann::json& row, const char* name) {
    const auto it = row.find(name);
    return it == row.end() ? 0.0 : finite_or_zero(json_number_or_text(*it));
  };
  std::vector<models::Candle> bars;
  bars.reserve(value->size());
  for (const auto& row : *value) {
    if (!row.is_object()) continue;
    const auto day = row.find("day");
    if (day == row.end() || !day->is_string()) continue;
    const auto seconds = parse_wall_clock_seconds(util::trim(day->get_ref<const std::string&>()),
                                                  WallClockFormat::kDashDateTime);
    if (!seconds) continue;
    double open = member(row, "open");
    double high = member(row, "high");
    double low = member(row, "low");
    const double close = member(row, "close");
    if (!(close > 0)) continue;
    repair_range(open, high, low, close);
    models::Candle bar;
    // Taking off 28800 s turns UTC+8 wall time into UTC. A 5-minute row marked 2024-01-02 10:00:00
    // is 1704189600 s, becomes 1704160800 s, and is stamped 1704160500000 ms, which is 09:55 in
    // China. The cast makes the multiplication 64-bit.
    bar.date_ms = (*seconds - 28'800) * 1000 - static_cast<std::int64_t>(scale_minutes) * 60'000;
    bar.time = bar.date_ms / 1000;
    bar.open = open;
    bar.high = high;
    bar.low = low;
    bar.close = close;
    bar.volume = member(row, "volume");
    bar.turnover = member(row, "amount");
    bars.push_back(bar);
  }
  bar_text::sort_unique_by_date(bars);
  if (bars.empty()) return util::make_error("A 股分钟 K 线返回空数据");
  return bars;
}

}  // namespace providers::tencent

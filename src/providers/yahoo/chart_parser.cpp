/*
 * Converts a decoded Yahoo chart document into a quote or a list of candles. The text variants
 * decode the body first and then share the path of the JSON variants; daily and intraday bars both
 * go through read_bars, which differs by a flag only in stamping, adjustment and error wording.
 * json_at finds the nested parts, and small helpers treat a missing or mistyped number as absent,
 * so that a fallback can replace it. A quote needs a valid price and a bar needs a valid stamp and
 * close; other prices are filled in from these.
 */
#include "providers/yahoo/chart_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "net/json_body.hpp"
#include "providers/bar_text.hpp"
#include "providers/calendar.hpp"

namespace providers::yahoo {
namespace {

using nlohmann::json;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// The finite test is needed for infinity, which would pass the comparison; NaN fails either way.
bool is_positive(double value) { return std::isfinite(value) && value > 0; }

std::optional<double> number_member(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

double positive_or(const json& meta, const char* key, double fallback) {
  const auto value = number_member(meta, key);
  return value && is_positive(*value) ? *value : fallback;
}

// One price column of the quote object; empty when it is not an array.
struct Column {
  // Borrowed from the parsed document, which must outlive the column.
  const json* array = nullptr;
  // The slot as a double when it exists and is a JSON number.
  std::optional<double> at(std::size_t i) const {
    if (array == nullptr || i >= array->size()) return std::nullopt;
    const json& slot = (*array)[i];
    if (!slot.is_number()) return std::nullopt;
    return slot.get<double>();
  }
  double positive_at(std::size_t i, double fallback) const {
    const auto value = at(i);
    return value && is_positive(*value) ? *value : fallback;
  }
};

Column column(const json* object, const char* key) {
  if (object == nullptr || !object->is_object()) return {};
  const auto it = object->find(key);
  return it != object->end() && it->is_array() ? Column{&*it} : Column{};
}

// Compares against the limit before any addition, because signed overflow is undefined behaviour
// in C++.
bool add_overflows(std::int64_t a, std::int64_t b) {
  return (b > 0 && a > kI64Max - b) || (b < 0 && a < kI64Min - b);
}

// Shared bar reading; `daily` selects the daily stamping, adjustment and error texts.
util::Result<std::vector<models::Candle>> read_bars(const json& value, bool daily,
                                                    std::string_view adjust) {
  const std::string label = daily ? "Yahoo 日K" : "Yahoo 分钟K";
  const json* result = json_at(value, "/chart/result/0");
  if (result == nullptr) return util::make_error(label + "未返回 chart.result");
  const json* stamps = nullptr;
  if (result->is_object()) {
    const auto it = result->find("timestamp");
    if (it != result->end() && it->is_array()) stamps = &*it;
  }
  if (stamps == nullptr) return util::make_error(label + "缺少 timestamp 数组");
  const json* quote = json_at(*result, "/indicators/quote/0");
  // Only a missing quote object is an error here. A missing column inside it reads as empty:
  // without "open" the bars fall back to the close, without "close" every bar is dropped and the
  // call ends in the no-valid-data error.
  if (quote == nullptr) return util::make_error(label + "缺少 indicators.quote");
  const Column open_col = column(quote, "open"), high_col = column(quote, "high"),
               low_col = column(quote, "low"), close_col = column(quote, "close"),
               volume_col = column(quote, "volume");

  Column adjclose;
  std::int64_t offset = -18'000;
  if (daily) {
    if (const json* adj = json_at(*result, "/indicators/adjclose/0/adjclose"); adj && adj->is_array()) {
      adjclose.array = adj;
    }
    if (const json* gmt = json_at(*result, "/meta/gmtoffset")) offset = bar_text::json_int64(*gmt).value_or(-18'000);
    // An offset of a day or more in either direction cannot be a time zone, so UTC+8 replaces it;
    // a missing or unreadable one has already become -18000, which is UTC-5.
    if (offset < -86'399 || offset > 86'399) offset = 28'800;
  }
  const bool forward = adjust == "forward";

  std::vector<models::Candle> bars;
  bars.reserve(stamps->size());
  for (std::size_t i = 0; i < stamps->size(); ++i) {
    const auto stamp = bar_text::json_int64((*stamps)[i]);
    if (!stamp) continue;
    const double close0 = close_col.positive_at(i, 0.0);
    // Null slots read as 0 and end here, so a bar without a positive close is skipped while the
    // index stays aligned across columns.
    if (!(close0 > 0)) continue;
    double close = close0;
    // The order matters, since each fallback uses the values before it: with close 10, open 9 and
    // no high or low, high becomes 10 and low 9.
    double open = open_col.positive_at(i, close);
    double high = high_col.positive_at(i, std::max(open, close));
    double low = low_col.positive_at(i, std::min(open, close));
    const double volume = volume_col.positive_at(i, 0.0);
    if (daily && forward) {
      const auto adj = adjclose.at(i);
      if (adj && is_positive(*adj)) {
        // Taken from the raw close before any price is scaled. With close 200 and adjusted close
        // 190 the factor is 0.95, so an open of 198 becomes 188.1. Volume is not scaled, and a bar
        // without a usable adjusted close keeps its raw prices.
        const double factor = *adj / close;
        open *= factor;
        high *= factor;
        low *= factor;
        close *= factor;
      }
    }
    // Widens the range so that it contains open and close even when the service's values disagree:
    // a high of 9.9 beside a close of 10 becomes 10.
    high = std::max({high, open, close});
    low = std::min({low, open, close});

    models::Candle bar;
    if (daily) {
      if (add_overflows(*stamp, offset)) continue;
      // The offset moves the stamp to exchange time before the day is cut: 1704465000 with -18000
      // gives 1704447000, day 19727, stamped 1704384000 as midnight UTC+8. Floor division keeps
      // stamps before 1970 on the right day, where truncation would round them up.
      const std::int64_t days = calendar::floor_div(*stamp + offset, 86'400);
      // Dates beyond a few million years are not representable; such bars are dropped.
      if (days > 3'000'000'000LL || days < -3'000'000'000LL) continue;
      bar.date_ms = calendar::local_midnight_seconds(days, calendar::kChinaOffsetSeconds) * 1000;
      bar.time = bar.date_ms / 1000;
    } else {
      // Keeps the multiplication by 1000 below within 64 bits.
      if (*stamp > kI64Max / 1000 || *stamp < kI64Min / 1000) continue;
      bar.time = *stamp;
      bar.date_ms = *stamp * 1000;
    }
    bar.open = open;
    bar.high = high;
    bar.low = low;
    bar.close = close;
    bar.volume = volume;
    bars.push_back(bar);
  }
  // Daily stamps falling on the same local date now share one `date_ms`, so this step also reduces
  // them to one bar.
  bar_text::sort_unique_by_date(bars);
  if (bars.empty()) return util::make_error(label + "未返回有效数据");
  return bars;
}

}  // namespace

// Walks one token per round; an empty path returns `value` itself. Keys are compared as written,
// with no escape sequences, so a key containing a slash cannot be reached. The result points into
// `value`.
const json* json_at(const json& value, std::string_view path) {
  const json* current = &value;
  while (!path.empty()) {
    if (path.front() != '/') return nullptr;
    path.remove_prefix(1);
    const std::size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    if (current->is_object()) {
      const auto it = current->find(std::string(token));
      if (it == current->end()) return nullptr;
      current = &*it;
    } else if (current->is_array()) {
      std::size_t index = 0;
      const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), index);
      // The whole token must be digits: "0x", "-1" and an empty token all count as a missing step,
      // as does an index past the end.
      if (error != std::errc() || end != token.data() + token.size() || index >= current->size()) {
        return nullptr;
      }
      current = &(*current)[index];
    } else {
      return nullptr;
    }
  }
  return current;
}

util::Result<models::Snapshot> parse_yahoo_snapshot(const json& value, std::string_view thscode,
                                                    std::int64_t now_ms) {
  const std::string code(thscode);
  const json* meta_ptr = json_at(value, "/chart/result/0/meta");
  if (meta_ptr == nullptr) return util::make_error("Yahoo 快照未返回 " + code + " meta");
  const json& meta = *meta_ptr;
  const auto price_value = number_member(meta, "regularMarketPrice");
  // The one field without a fallback, since the other prices default to values derived from it. A
  // meta that is not an object also stops here.
  if (!price_value || !is_positive(*price_value)) {
    return util::make_error("Yahoo 快照 " + code + " 缺少有效价格");
  }
  const double price = *price_value;
  // Chosen by presence of the key, not by its value. If the chosen field is unusable, `prev`
  // becomes the price and the change is 0; with price 105 and previous close 100 the change is 5,
  // or 5 percent.
  const char* prev_key = meta.contains("chartPreviousClose") ? "chartPreviousClose" : "previousClose";
  const double prev = positive_or(meta, prev_key, price);
  const double open = positive_or(meta, "regularMarketOpen", price);
  const double high = positive_or(meta, "regularMarketDayHigh", std::max(price, open));
  const double low = positive_or(meta, "regularMarketDayLow", std::min(price, open));
  const auto volume_value = number_member(meta, "regularMarketVolume");
  // Zero is accepted here, unlike for prices.
  const double volume =
      volume_value && std::isfinite(*volume_value) && *volume_value >= 0 ? *volume_value : 0.0;
  const double change = price - prev;
  const double percent = prev > 0 ? change / prev * 100.0 : 0.0;

  std::int64_t timestamp = now_ms;
  const auto time_it = meta.find("regularMarketTime");
  if (time_it != meta.end()) {
    const auto seconds = bar_text::json_int64(*time_it);
    // Small values are not taken as a quote time and leave `now_ms` in place; the upper bound
    // keeps the conversion to milliseconds from overflowing.
    if (seconds && *seconds > 1'000'000'000 && *seconds <= kI64Max / 1000) timestamp = *seconds * 1000;
  }

  models::Snapshot snapshot;
  snapshot.thscode = code;
  // Text before the first dot; without a dot, find returns npos and the whole code is kept.
  snapshot.ticker = code.substr(0, code.find('.'));
  snapshot.last_price = price;
  snapshot.price_change = change;
  snapshot.price_change_ratio_pct = percent;
  snapshot.open_price = open;
  snapshot.high_price = high;
  snapshot.low_price = low;
  snapshot.prev_price = prev;
  snapshot.volume = volume;
  snapshot.turnover = 0;
  snapshot.timestamp = timestamp;
  return snapshot;
}

util::Result<models::Snapshot> parse_yahoo_snapshot_text(std::string_view body,
                                                         std::string_view thscode,
                                                         std::int64_t now_ms) {
  auto value = net::parse_json_body(body);
  if (!value) return util::make_error("解析 Yahoo 快照 JSON 失败: " + value.error());
  return parse_yahoo_snapshot(*value, thscode, now_ms);
}

util::Result<std::vector<models::Candle>> parse_yahoo_chart_candles(const json& value,
                                                                    std::string_view adjust) {
  return read_bars(value, true, adjust);
}

util::Result<std::vector<models::Candle>> parse_yahoo_chart_candles_text(std::string_view body,
                                                                         std::string_view adjust) {
  auto value = net::parse_json_body(body);
  if (!value) return util::make_error("解析 Yahoo 日K JSON 失败: " + value.error());
  return read_bars(*value, true, adjust);
}

util::Result<std::vector<models::Candle>> parse_yahoo_intraday_candles(const json& value) {
  // The adjustment is read only for daily bars, so an empty text has no effect here.
  return read_bars(value, false, "");
}

util::Result<std::vector<models::Candle>> parse_yahoo_intraday_candles_text(std::string_view body) {
  auto value = net::parse_json_body(body);
  if (!value) return util::make_error("解析 Yahoo 分钟K JSON 失败: " + value.error());
  return read_bars(*value, false, "");
}

}  // namespace providers::yahoo

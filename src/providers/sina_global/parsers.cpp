/*
 * Turns raw Sina response text into snapshots and candle bars. The quote list is cut into lines,
 * each matched to a catalogue row by its symbol and read by field position; the bar readers first
 * isolate the payload inside its script wrapper, then read it as JSON or as separated text. A
 * broken wrapper or broken JSON fails the whole bar call, whereas a bad element is only skipped.
 * Within the price readers 0 stands for a missing value, so prices are tested for being positive
 * before use. Bars are sorted and stripped of duplicate dates as the last step.
 */
#include "providers/sina_global/parsers.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "net/remote_text.hpp"
#include "providers/bar_text.hpp"
#include "providers/calendar.hpp"
#include "util/text.hpp"

namespace providers::sina_global {
namespace {

using nlohmann::json;

// A trimmed field that reads as a finite number, or none.
std::optional<double> finite_field(std::string_view text) {
  auto value = bar_text::parse_decimal(util::trim(text));
  // An infinity would pass the later "greater than 0" tests, so it is refused here.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Price of a JSON element: a number as is, a text read as a decimal without trimming; a missing
// key, another type, an unreadable text and a non-finite value give 0.
double json_price(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  double value = 0;
  if (it->is_number()) {
    value = it->get<double>();
  } else if (it->is_string()) {
    value = bar_text::parse_decimal(it->get_ref<const std::string&>()).value_or(0);
  }
  // One check covers both the number and the text branch; callers then need only test for a
  // positive value.
  return std::isfinite(value) ? value : 0;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly; read_date checks it before calling.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads `min_digits`..`max_digits` ASCII digits at `pos`.
std::optional<unsigned> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                                    std::size_t max_digits) {
  unsigned value = 0;
  std::size_t count = 0;
  // Stops after max_digits and leaves any further digit in place, so the caller's next check
  // refuses it: in "2024-123-01" the month reads as 12 and the expected "-" meets "3". The small
  // limits used here also keep the value from overflowing.
  while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    ++pos;
    ++count;
  }
  // The position may already have moved when this fails, so callers give up rather than retry from
  // it.
  if (count < min_digits) return std::nullopt;
  return value;
}

// Advances only on a match; the end of the text counts as a mismatch.
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// "%Y-%m-%d" at `pos`: days since the epoch.
std::optional<std::int64_t> read_date(std::string_view text, std::size_t& pos) {
  // The year needs exactly four digits, while month and day may have one, so "2024-1-5" is
  // accepted. On success the position stands just after the day, and the caller decides what may
  // follow.
  auto year = read_number(text, pos, 4, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  auto month = read_number(text, pos, 1, 2);
  if (!month || *month < 1 || *month > 12 || !expect(text, pos, '-')) return std::nullopt;
  auto day = read_number(text, pos, 1, 2);
  // The upper bound depends on year and month: 2024-02-29 passes, 2023-02-29 does not.
  if (!day || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  return calendar::days_from_civil(*year, static_cast<int>(*month), static_cast<int>(*day));
}

// "%Y-%m-%d %H:%M:%S" read as a UTC+8 wall time: epoch milliseconds.
std::optional<std::int64_t> parse_china_datetime_ms(std::string_view text) {
  text = util::trim(text);
  std::size_t pos = 0;
  auto days = read_date(text, pos);
  if (!days || !expect(text, pos, ' ')) return std::nullopt;
  auto hour = read_number(text, pos, 1, 2);
  if (!hour || *hour > 23 || !expect(text, pos, ':')) return std::nullopt;
  auto minute = read_number(text, pos, 1, 2);
  if (!minute || *minute > 59 || !expect(text, pos, ':')) return std::nullopt;
  auto second = read_number(text, pos, 1, 2);
  // Requiring the end of the text refuses fractions of a second and zone suffixes.
  if (!second || *second > 59 || pos != text.size()) return std::nullopt;
  // For "1970-01-02 08:00:00", midnight at UTC+8 is 57600 seconds after the epoch; the 28800
  // seconds of the time of day bring it to 86400, returned as 86400000 milliseconds.
  std::int64_t seconds = calendar::local_midnight_seconds(*days, calendar::kChinaOffsetSeconds) + *hour * 3600 +
                         *minute * 60 + *second;
  return seconds * 1000;
}

// Stores the same instant twice, in milliseconds and in whole seconds; the remaining fields keep
// their defaults until the caller fills them.
models::Candle bar_at(std::int64_t date_ms) {
  models::Candle bar;
  bar.date_ms = date_ms;
  bar.time = date_ms / 1000;
  return bar;
}

// Open, high and low of a bar from the values as read (0 when missing), close > 0. The low is
// taken over the positive values only, so a missing open or low never yields a false 0.
void apply_envelope(models::Candle& bar, double o, double h, double l, double c) {
  bar.close = c;
  bar.open = o > 0 ? o : c;
  // Zeros for missing values cannot win, as the close is positive. With open 10, close 12 and no
  // high or low, the bar gets high 12 and low 10.
  bar.high = std::max({h, o, c});
  double low = c;
  if (l > 0) low = std::min(low, l);
  if (o > 0) low = std::min(low, o);
  bar.low = low;
}

// Keeps empty parts, so "1,,3" gives three fields and later positions do not shift; an empty text
// gives one empty part. The parts are views into the input, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The JSON array text from the first "[" to the last "]" of a JSONP body.
util::Result<json> read_json_array(std::string_view body, const char* no_start, const char* no_end,
                                   const char* parse_failed) {
  std::size_t start = body.find('[');
  if (start == std::string_view::npos) return util::make_error(no_start);
  // Searching from the end keeps "]" characters inside the payload from cutting it short. The
  // order test covers a body whose last "]" stands before the first "[".
  std::size_t end = body.rfind(']');
  if (end == std::string_view::npos || end < start) return util::make_error(no_end);
  try {
    // The text starts with "[", so a successful parse is an array and callers can loop over it
    // without checking its type.
    return json::parse(body.substr(start, end - start + 1));
  } catch (const json::exception& e) {
    return util::make_error(std::string(parse_failed) + ": " + net::clip_remote_text(e.what()));
  }
}

// Zero-based positions in the comma-separated values of a quote line.
struct Layout {
  int last;
  int prev;
  int open;
  int high;
  int low;
};

constexpr Layout kForexLayout{1, 3, 5, 6, 7};
constexpr Layout kFuturesLayout{0, 7, 8, 4, 5};

// Gives none for a line that is not a quote, has an unknown symbol, has no value or has no
// positive last price. Row pointers in the map must not be null.
std::optional<models::Snapshot> parse_hq_line(std::string_view line, const HqSymbolMap& rows, std::int64_t now_ms) {
  constexpr std::string_view kPrefix = "var hq_str_";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = line.substr(kPrefix.size());
  std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // The map's transparent comparison allows the lookup by view, without building a string.
  auto row_it = rows.find(util::trim(rest.substr(0, eq)));
  if (row_it == rows.end()) return std::nullopt;
  const GlobalInstrument& row = *row_it->second;

  // The closing ";" has to go before the quotes, since it stands behind the last one. A value of
  // just "" becomes empty and is dropped.
  std::string_view value = util::trim(rest.substr(eq + 1));
  while (!value.empty() && value.back() == ';') value.remove_suffix(1);
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  if (value.empty()) return std::nullopt;

  std::vector<std::string_view> fields = split(value, ',');
  auto number_at = [&](int index) -> std::optional<double> {
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return std::nullopt;
    return finite_field(fields[static_cast<std::size_t>(index)]);
  };
  // Treats zero and negative prices like missing ones, so that the fallbacks below take over.
  auto usable = [&](int index) -> std::optional<double> {
    auto v = number_at(index);
    if (v && *v > 0) return v;
    return std::nullopt;
  };

  const bool futures = row.hq_symbol.starts_with("hf_");
  const Layout& layout = futures ? kFuturesLayout : kForexLayout;
  double last = 0;
  if (auto v = usable(layout.last)) {
    last = *v;
  } else if (futures) {
    last = number_at(0).value_or(0);
  } else {
    // Position 8 is the forex layout's second source for the last price; it exists only when there
    // are at least nine fields.
    last = fields.size() >= 9 ? number_at(8).value_or(0) : 0;
  }
  // The order matters, as each fallback uses values settled above it. A forex line with last 7.2,
  // previous 7.1 and no open, high or low gets open 7.1, high 7.2 and low 7.1.
  double prev = usable(layout.prev).value_or(last);
  double open = usable(layout.open).value_or(prev);
  double high = usable(layout.high).value_or(std::max(last, open));
  double low = usable(layout.low).value_or(std::min(last, open));
  if (!(last > 0)) return std::nullopt;

  models::Snapshot snapshot;
  snapshot.thscode = std::string(row.thscode);
  snapshot.ticker = std::string(row.code);
  snapshot.last_price = last;
  snapshot.open_price = open;
  snapshot.high_price = high;
  snapshot.low_price = low;
  snapshot.prev_price = prev;
  snapshot.price_change = last - prev;
  // A last price of 102 against a previous 100 gives 2, meaning two percent. When the previous
  // price was missing it equals the last one, so change and ratio are both 0.
  snapshot.price_change_ratio_pct = prev > 0 ? (last - prev) / prev * 100 : 0;
  // The caller's time is used; date or time fields in the line are not read.
  snapshot.timestamp = now_ms;
  return snapshot;
}

}  // namespace

std::optional<std::int64_t> parse_sina_date_ms(std::string_view text) {
  text = util::trim(text);
  std::size_t pos = 0;
  auto days = read_date(text, pos);
  // Anything after the day, such as a time, makes the text unreadable here. As midnight is taken
  // at UTC+8, "1970-01-01" gives -28800000.
  if (!days || pos != text.size()) return std::nullopt;
  return calendar::local_midnight_seconds(*days, calendar::kChinaOffsetSeconds) * 1000;
}

std::vector<models::Snapshot> parse_sina_hq_response(std::string_view text, const HqSymbolMap& rows,
                                                     std::int64_t now_ms) {
  std::vector<models::Snapshot> snapshots;
  for (std::string_view line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Trimming matters because the prefix must stand at the very start of the line. Snapshots are
    // not deduplicated, so a symbol sent twice appears twice.
    if (auto snapshot = parse_hq_line(util::trim(line), rows, now_ms)) snapshots.push_back(std::move(*snapshot));
  }
  return snapshots;
}

util::Result<std::vector<models::Candle>> parse_sina_minute_lines(std::string_view body) {
  auto array = read_json_array(body, "新浪外汇分钟线格式异常", "新浪外汇分钟线缺少结束符", "解析新浪外汇分钟线 JSON 失败");
  if (!array.ok()) return util::make_error(array.error());
  std::vector<models::Candle> bars;
  for (const json& element : array.value()) {
    if (!element.is_object()) continue;
    auto d = element.find("d");
    // The type is checked first because get_ref throws on a value that is not a string, and no
    // handler surrounds this loop.
    if (d == element.end() || !d->is_string()) continue;
    auto date_ms = parse_china_datetime_ms(d->get_ref<const std::string&>());
    if (!date_ms) continue;
    double close = json_price(element, "c");
    if (!(close > 0)) continue;
    models::Candle bar = bar_at(*date_ms);
    apply_envelope(bar, json_price(element, "o"), json_price(element, "h"), json_price(element, "l"), close);
    bars.push_back(bar);
  }
  // Has to follow the loop, as elements may arrive in any order and may repeat an instant.
  bar_text::sort_unique_by_date(bars);
  return bars;
}

util::Result<std::vector<models::Candle>> parse_sina_forex_daily(std::string_view body) {
  constexpr std::string_view kStart = "var(\"";
  std::size_t start = body.find(kStart);
  if (start == std::string_view::npos) return util::make_error("新浪外汇日线格式异常");
  start += kStart.size();
  // The search begins after the opening marker, so an earlier closing marker cannot match.
  std::size_t end = body.find("\")", start);
  if (end == std::string_view::npos) return util::make_error("新浪外汇日线未找到结束符");

  std::vector<models::Candle> bars;
  for (std::string_view piece : split(body.substr(start, end - start), '|')) {
    piece = util::trim(piece);
    // A trailing "|" leaves an empty last piece, which is passed over.
    if (piece.empty()) continue;
    std::vector<std::string_view> fields = split(piece, ',');
    if (fields.size() < 5) continue;
    auto date_ms = parse_sina_date_ms(fields[0]);
    if (!date_ms) continue;
    auto close = finite_field(fields[4]);
    if (!close || !(*close > 0)) continue;
    models::Candle bar = bar_at(*date_ms);
    bar.close = *close;
    bar.high = *close;
    bar.low = *close;
    // Fields 2 and 3 are the two extremes in either order, so high and low are worked out rather
    // than read by position. "2024-01-02,7.10,7.08,7.15,7.12" gives open 7.10, high 7.15, low 7.08
    // and close 7.12.
    for (std::size_t i = 1; i <= 3; ++i) {
      auto price = finite_field(fields[i]);
      if (!price || !(*price > 0)) continue;
      bar.high = std::max(bar.high, *price);
      bar.low = std::min(bar.low, *price);
    }
    // A missing open takes the close, which already lies between low and high.
    auto open = finite_field(fields[1]);
    bar.open = open && *open > 0 ? *open : *close;
    bars.push_back(bar);
  }
  bar_text::sort_unique_by_date(bars);
  return bars;
}

util::Result<std::vector<models::Candle>> parse_sina_futures_daily(std::string_view body) {
  auto array = read_json_array(body, "新浪国际期货日线格式异常", "新浪国际期货日线缺少结束符", "解析新浪国际期货日线 JSON 失败");
  if (!array.ok()) return util::make_error(array.error());
  std::vector<models::Candle> bars;
  for (const json& element : array.value()) {
    if (!element.is_object()) continue;
    auto date = element.find("date");
    if (date == element.end() || !date->is_string()) continue;
    auto date_ms = parse_sina_date_ms(date->get_ref<const std::string&>());
    if (!date_ms) continue;
    double close = json_price(element, "close");
    if (!(close > 0)) continue;
    models::Candle bar = bar_at(*date_ms);
    apply_envelope(bar, json_price(element, "open"), json_price(element, "high"), json_price(element, "low"), close);
    // Reuses the price reader, so a volume sent as text is accepted and a missing or unreadable
    // one becomes 0 without dropping the bar.
    bar.volume = json_price(element, "volume");
    bars.push_back(bar);
  }
  bar_text::sort_unique_by_date(bars);
  return bars;
}

}  // namespace providers::sina_global

/*
 * Turns texts from the quote services into doubles, epoch seconds and China calendar dates. The
 * time parser moves one position through the text by way of read_digits and expect, then hands
 * year, month and day to days_from_date for the calendar check. Bad input gives an empty optional,
 * or 0 from the two functions that return a plain double. No state is kept between calls.
 */
#include "providers/tencent/wire_text.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "util/text.hpp"

namespace providers::tencent {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_width digits (exactly `max_width` when `fixed`) at `pos`.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t max_width,
                               bool fixed) {
  // On failure `pos` stays where it was; on success it moves past the digits. Callers pass at most
  // 9 as the width, so the value stays below 1,000,000,000 and fits an int.
  std::size_t end = pos;
  while (end < text.size() && end - pos < max_width && is_digit(text[end])) ++end;
  const std::size_t width = end - pos;
  if (width == 0 || (fixed && width != max_width)) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < end; ++i) value = value * 10 + (text[i] - '0');
  pos = end;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::optional<std::int64_t> days_from_date(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // Rejects days the calendar does not have, such as 30 February, before sys_days would turn them
  // into some other date.
  if (!date.ok()) return std::nullopt;
  return sys_days(date).time_since_epoch().count();
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  text = util::trim(text);
  // std::from_chars takes no leading plus, so it is removed here. The second test keeps "+-5" from
  // being read as -5 once the plus is gone.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An unread rest, as in "12abc", makes the whole text invalid. This test comes before the range
  // test, so "1e999x" is refused rather than read as infinity.
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as a decimal reader of doubles does.
    const bool negative = text.front() == '-';
    // from_chars reports overflow and underflow with the same error, so the sign of the exponent
    // tells them apart: "1e-400" gives 0 and "-1e400" gives negative infinity.
    const auto exponent = text.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && text[exponent + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

double decimal_or_zero(std::string_view text) {
  const auto value = parse_decimal(text);
  return value && std::isfinite(*value) ? *value : 0.0;
}

double json_number_or_text(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_decimal(value.get_ref<const std::string&>()).value_or(0.0);
  return 0.0;
}

std::optional<std::int64_t> parse_wall_clock_seconds(std::string_view text, WallClockFormat format) {
  std::size_t pos = 0;
  const bool compact = format == WallClockFormat::kCompactDateTime;
  // Fourteen is 4 year digits plus five fields of 2. With the fixed widths below, a text of this
  // length is consumed exactly to its end.
  if (compact && (text.size() != 14)) return std::nullopt;
  const char separator = format == WallClockFormat::kSlashDateTime ? '/' : '-';
  const auto year = read_digits(text, pos, compact ? 4 : 9, compact);
  if (!year || (!compact && !expect(text, pos, separator))) return std::nullopt;
  const auto month = read_digits(text, pos, 2, compact);
  if (!month || (!compact && !expect(text, pos, separator))) return std::nullopt;
  const auto day = read_digits(text, pos, 2, compact);
  if (!day) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  if (format != WallClockFormat::kDate) {
    if (!compact && !expect(text, pos, ' ')) return std::nullopt;
    const auto h = read_digits(text, pos, 2, compact);
    if (!h || (!compact && !expect(text, pos, ':'))) return std::nullopt;
    const auto m = read_digits(text, pos, 2, compact);
    if (!m || (!compact && !expect(text, pos, ':'))) return std::nullopt;
    const auto s = read_digits(text, pos, 2, compact);
    if (!s) return std::nullopt;
    hour = *h;
    minute = *m;
    second = *s;
  }
  // Text left after the last field fails here. Seconds stop at 59, so a leap second written as 60
  // is refused.
  if (pos != text.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // 32767 is the largest year std::chrono::year can hold, and the formats with separators accept
  // up to 9 year digits, so this must run before days_from_date.
  if (*year > 32767) return std::nullopt;
  const auto days = days_from_date(*year, *month, *day);
  if (!days) return std::nullopt;
  // "20240102150405" is day 19,724 plus 54,245 seconds, which gives 1,704,207,845.
  return *days * 86'400 + hour * 3'600 + minute * 60 + second;
}

std::optional<std::string> china_date_text(std::int64_t epoch_ms) {
  using namespace std::chrono;
  constexpr std::int64_t kDayMs = 86'400'000;
  constexpr std::int64_t kLimitDays = 11'000'000;  // well inside the years std::chrono represents
  // The eight-hour shift would overflow a signed 64-bit value beyond this point.
  if (epoch_ms > std::numeric_limits<std::int64_t>::max() - 28'800'000) return std::nullopt;
  const std::int64_t shifted = epoch_ms + 28'800'000;
  std::int64_t days = shifted / kDayMs;
  // Division truncates toward zero, so instants before 1970 need rounding down: a shifted value of
  // -1 ms divides to day 0 and becomes day -1, 1969-12-31.
  if (shifted % kDayMs < 0) --days;
  if (days > kLimitDays || days < -kLimitDays) return std::nullopt;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(date.year());
  if (year < 0) return std::nullopt;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", year, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return std::string(buffer);
}

std::string ticker_of(std::string_view code) {
  return std::string(code.substr(0, code.find('.')));
}

}  // namespace providers::tencent

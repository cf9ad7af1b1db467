/*
 * Walks the answer line by line, strips the framing around each value, cuts it into string views
 * and builds a snapshot from fixed field positions. Lines are rejected in stages, by prefix, key,
 * field count and then price, before any snapshot is built. The views point into the caller's
 * text, and the key and field array are reused from line to line, so nothing may hold on to them
 * past one iteration.
 */
#include "providers/tencent/quote_parser.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "providers/tencent/wire_text.hpp"
#include "util/text.hpp"

namespace providers::tencent {
namespace {

// One more than 37, the highest field index read below.
constexpr std::size_t kFieldCount = 38;

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A field of 14 digits is tried only as a compact date and time; other text is tried with slashes
// and then with dashes. "20240102150000" is 15:00 in UTC+8, so after 28800 s are taken off it
// yields 1704178800000 ms, or 07:00 UTC.
std::int64_t quote_time_ms(std::string_view field, std::int64_t now_ms) {
  field = util::trim(field);
  if (field.empty()) return now_ms;
  std::optional<std::int64_t> seconds;
  if (field.size() == 14 && all_digits(field)) {
    seconds = parse_wall_clock_seconds(field, WallClockFormat::kCompactDateTime);
  } else {
    seconds = parse_wall_clock_seconds(field, WallClockFormat::kSlashDateTime);
    if (!seconds) seconds = parse_wall_clock_seconds(field, WallClockFormat::kDashDateTime);
  }
  if (!seconds) return now_ms;
  return (*seconds - 28'800) * 1000;
}

// Splits `value` at "~" into at most kFieldCount leading fields; returns how many were found.
std::size_t split_fields(std::string_view value, std::array<std::string_view, kFieldCount>& fields) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < kFieldCount) {
    const std::size_t tilde = value.find('~', start);
    fields[count++] = value.substr(
        start, tilde == std::string_view::npos ? std::string_view::npos : tilde - start);
    // Leaving early keeps the previous line's views in the remaining slots, so the caller must
    // compare the returned count before reading any field.
    if (tilde == std::string_view::npos) break;
    start = tilde + 1;
  }
  return count;
}

}  // namespace

std::vector<models::Snapshot> parse_tencent_response(std::string_view text, const CodeMap& codes,
                                                     std::int64_t now_ms) {
  std::vector<models::Snapshot> snapshots;
  std::string key;
  std::array<std::string_view, kFieldCount> fields;
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    const std::size_t newline = text.find('\n', line_start);
    std::string_view line = text.substr(
        line_start, newline == std::string_view::npos ? std::string_view::npos : newline - line_start);
    // Without a newline the position moves past size(), which ends the loop. Text ending in a
    // newline yields one last empty line, which the prefix test skips.
    line_start = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = util::trim(line);
    if (line.size() < 2 || line.substr(0, 2) != "v_") continue;
    const std::size_t equals = line.find('=', 2);
    if (equals == std::string_view::npos) continue;
    key.assign(util::trim(line.substr(2, equals - 2)));
    const auto code = codes.find(key);
    if (code == codes.end()) continue;

    // Semicolons go first, because the closing quote is at the back only once they are removed.
    std::string_view value = util::trim(line.substr(equals + 1));
    while (!value.empty() && value.back() == ';') value.remove_suffix(1);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.empty()) continue;
    if (split_fields(value, fields) < kFieldCount) continue;

    const auto number = [&](std::size_t i) { return decimal_or_zero(fields[i]); };
    double last = number(3);
    double prev = number(4);
    double open = number(5);
    // One positive price out of last and previous close is enough, and each stands in for the
    // other. With last 0, previous 10 and open 0, all three become 10; open is filled last because
    // it depends on the repaired last.
    if (!(last > 0) && !(prev > 0)) continue;
    last = last > 0 ? last : prev;
    prev = prev > 0 ? prev : last;
    open = open > 0 ? open : last;
    const double high_field = number(33);
    const double low_field = number(34);
    const double high = high_field > 0 ? high_field : std::max(last, open);
    const double low = low_field > 0 ? low_field : std::min(last, open);
    // The service's own figure wins when it can be read, and a non-finite one becomes 0. Only
    // unreadable text leads to a computed value: last 10.5 against previous 10 gives 0.5 and 5
    // percent.
    const auto change_field = parse_decimal(fields[31]);
    const double change = change_field ? (std::isfinite(*change_field) ? *change_field : 0.0)
                                       : last - prev;
    const auto percent_field = parse_decimal(fields[32]);
    const double percent = percent_field
                               ? (std::isfinite(*percent_field) ? *percent_field : 0.0)
                               : (prev > 0 ? (last - prev) / prev * 100.0 : 0.0);
    double volume = number(36);
    double turnover = number(37);
    // Keys outside "hk" are scaled: volume 1000 becomes 100000 and turnover 250 becomes 2500000.
    // Hong Kong figures are kept as sent.
    if (key.rfind("hk", 0) != 0) {
      volume *= 100.0;
      turnover *= 10'000.0;
    }

    models::Snapshot snapshot;
    snapshot.thscode = code->second;
    snapshot.ticker = ticker_of(code->second);
    snapshot.last_price = last;
    snapshot.price_change = change;
    snapshot.price_change_ratio_pct = percent;
    snapshot.open_price = open;
    snapshot.high_price = high;
    snapshot.low_price = low;
    snapshot.prev_price = prev;
    snapshot.volume = volume;
    snapshot.turnover = turnover;
    snapshot.timestamp = quote_time_ms(fields[30], now_ms);
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

}  // namespace providers::tencent

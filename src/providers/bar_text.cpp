/*
 * Strict readers that yield none instead of a partial or wrapped value, plus the clean-up that
 * puts a bar list in date order.
 */
#include "providers/bar_text.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace providers::bar_text {

std::optional<double> parse_decimal(std::string_view text) {
  // from_chars takes "-" but rejects "+", so a single plus is dropped first; "+-3" keeps its plus
  // and fails.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> json_int64(const nlohmann::json& value) {
  // The unsigned test comes first because is_number_integer is also true for unsigned values,
  // which could then wrap to negative.
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

void sort_unique_by_date(std::vector<models::Candle>& bars) {
  std::stable_sort(bars.begin(), bars.end(),
                   [](const models::Candle& a, const models::Candle& b) { return a.date_ms < b.date_ms; });
  // unique drops only neighbours, so it relies on the sort above.
  bars.erase(std::unique(bars.begin(), bars.end(),
                         [](const models::Candle& a, const models::Candle& b) { return a.date_ms == b.date_ms; }),
             bars.end());
}

}  // namespace providers::bar_text

/*
 * Decides which alerts fire by looking each one up twice: its condition in a fixed table, then its
 * symbol in an index of the quotes. The table row selects the quote field to test, the direction
 * of the comparison and the wording of the message. An alert that holds yields a disabled copy and
 * a trigger; any other passes through unchanged. Nothing is stored here, so the caller must
 * persist the result to stop an alert firing again.
 */
#include "monitor/alerts.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "util/text.hpp"

namespace monitor {

namespace {

enum class Tested { Price, Percent };
enum class Direction { Above, Below };

// One condition: what to test, which way, and the pieces of text placed around the two numbers. A
// new condition needs only a new row as long as it fits these two enums.
struct ConditionRow {
  std::string_view condition;
  Tested tested;
  Direction direction;
  std::string_view before_value;      // text before the tested value
  std::string_view before_threshold;  // text between the value and the threshold
  std::string_view after_threshold;
};

constexpr ConditionRow kConditions[] = {
    {"price_above", Tested::Price, Direction::Above, "现价 ", " 突破 ≥ ", ""},
    {"price_below", Tested::Price, Direction::Below, "现价 ", " 跌破 ≤ ", ""},
    {"pct_above", Tested::Percent, Direction::Above, "涨幅 ", "% ≥ ", "%"},
    {"pct_below", Tested::Percent, Direction::Below, "跌幅 ", "% ≤ ", "%"},
};

const ConditionRow* find_condition(std::string_view condition) {
  for (const ConditionRow& row : kConditions) {
    if (row.condition == condition) return &row;
  }
  return nullptr;
}

// Comparisons with a NaN are false, so such an alert never fires.
bool holds(const ConditionRow& row, double value, double threshold) {
  return row.direction == Direction::Above ? value >= threshold : value <= threshold;
}

// For "price_above" with a price of 10.567, a threshold of 10.5 and the note " sell ", the text is
// "现价 10.57 突破 ≥ 10.5 · sell".
std::string message_of(const ConditionRow& row, double value, const models::AlertRecord& alert) {
  std::string message;
  message.append(row.before_value);
  message.append(format_two_decimals(value));
  message.append(row.before_threshold);
  message.append(format_shortest(alert.threshold));
  message.append(row.after_threshold);
  std::string_view note = util::trim(alert.note);
  if (!note.empty()) {
    message.append(" · ");
    message.append(note);
  }
  return message;
}

}  // namespace

std::string format_two_decimals(double value) {
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.2f", value);
  if (n < 0) return {};
  // snprintf returns the untruncated length, so it is capped at what the buffer can hold without
  // the terminator.
  return std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

std::string format_shortest(double value) {
  // Large enough for the longest fixed form of a double (about 310 digits before the point).
  char buf[400];
  // Without a precision argument, to_chars emits the fewest digits that read back to the same
  // value: 10.50 gives "10.5" and 100.0 gives "100".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return {};
  return std::string(buf, res.ptr);
}

AlertEvaluation evaluate_alerts(const std::vector<models::AlertRecord>& alerts,
                                const std::vector<models::Snapshot>& snapshots, std::int64_t now_ms) {
  AlertEvaluation out;
  out.alerts.reserve(alerts.size());
  std::unordered_map<std::string_view, const models::Snapshot*> by_code;
  // The keys are views into `snapshots`, and the values point at its elements, so the index is
  // valid only while that vector is left alone.
  for (const models::Snapshot& snapshot : snapshots) by_code.insert_or_assign(snapshot.thscode, &snapshot);
  if (by_code.empty()) {
    out.alerts = alerts;
    return out;
  }
  for (const models::AlertRecord& alert : alerts) {
    const ConditionRow* row = alert.enabled ? find_condition(alert.condition) : nullptr;
    auto found = row ? by_code.find(alert.symbol) : by_code.end();
    // Covers a disabled alert, an unknown condition and a symbol without a quote. Past this point
    // `row` is not null.
    if (found == by_code.end()) {
      out.alerts.push_back(alert);
      continue;
    }
    const models::Snapshot& quote = *found->second;
    const double value = row->tested == Tested::Price ? quote.last_price : quote.price_change_ratio_pct;
    if (!holds(*row, value, alert.threshold)) {
      out.alerts.push_back(alert);
      continue;
    }
    models::AlertRecord updated = alert;
    updated.enabled = false;
    updated.triggered_at = now_ms;
    out.triggers.push_back(models::AlertTriggerEvent{
        .id = "toast_" + alert.id + "_" + std::to_string(now_ms),
        .alert_id = alert.id,
        .symbol = alert.symbol,
        .name = alert.name,
        .message = message_of(*row, value, alert),
        .timestamp = now_ms,
    });
    // `fired` and `triggers` grow together, so equal indexes describe the same alert;
    // claim_triggers relies on that. The copy must precede the move on the next line.
    out.fired.push_back(updated);
    out.alerts.push_back(std::move(updated));
    out.any_fired = true;
  }
  return out;
}

}  // namespace monitor

#pragma once
// One-shot alert evaluation: which enabled alerts fire against a poll's quotes, their messages,
// their fired records and one trigger per firing. Pure (no storage, clock or events); any thread.
//
// Conditions, compared with the exact text of `condition` (anything else never fires):
//   "price_above"  last_price >= threshold              "现价 {:.2} 突破 ≥ {}"
//   "price_below"  last_price <= threshold              "现价 {:.2} 跌破 ≤ {}"
//   "pct_above"    price_change_ratio_pct >= threshold  "涨幅 {:.2}% ≥ {}%"
//   "pct_below"    price_change_ratio_pct <= threshold  "跌幅 {:.2}% ≤ {}%"
// "{:.2}" is the tested value with two decimals (rounded from its exact binary value, ties to
// even); "{}" is the threshold in its shortest round-trip decimal form, never with an exponent.
// A NaN on either side never fires. A note that is not blank after trimming is appended as
// "{message} · {note}".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/records.hpp"
#include "models/snapshot.hpp"

namespace monitor {

struct AlertEvaluation {
  std::vector<models::AlertRecord> fired;   // updated record of each fired alert, input order
  std::vector<models::AlertRecord> alerts;  // every input alert, fired ones in updated form
  std::vector<models::AlertTriggerEvent> triggers;  // one per fired alert, input order
  bool any_fired = false;
};

// Evaluates `alerts` against `snapshots` (the later quote of a repeated thscode wins; an alert's
// symbol must equal a thscode exactly). A fired alert is copied with `enabled` false and
// `triggered_at` = `now_ms`; its trigger has id "toast_{alert id}_{now_ms}" and timestamp
// `now_ms`.
AlertEvaluation evaluate_alerts(const std::vector<models::AlertRecord>& alerts,
                                const std::vector<models::Snapshot>& snapshots, std::int64_t now_ms);

// The text of one number in the two forms of the messages.
std::string format_two_decimals(double value);
std::string format_shortest(double value);

}  // namespace monitor

/*
 * Runs one market poll from code collection to alert delivery. The fetched quotes are announced
 * and returned in full, but only those marked live go on to update cached candle series and test
 * alerts. Alert firings are written to storage before anyone is notified, so that a firing already
 * recorded elsewhere is not announced twice. One clock reading stamps the whole poll.
 */
#include "monitor/market_poll.hpp"

#include <unordered_map>
#include <unordered_set>

#include "app/app_state.hpp"
#include "monitor/alerts.hpp"
#include "monitor/events.hpp"
#include "monitor/monitored_codes.hpp"
#include "monitor/series_update.hpp"
#include "util/text.hpp"

namespace monitor {

namespace {

constexpr const char* kWebhookUrlKey = "alert_webhook_url";

// A cached series paired with its quote. `snapshot` points into the caller's vector of live
// quotes, which must outlive this entry.
struct HeldSeries {
  app::CandleKey key;
  models::CandleSeries candles;
  const models::Snapshot* snapshot;
};

// The series to merge: every cached entry of a live-quoted code whose adjust is not "backward",
// in the cache map's order. Only keys and shared handles are copied under the read lock.
std::vector<HeldSeries> collect_held_series(const app::AppState& state,
                                            const std::unordered_map<std::string_view, const models::Snapshot*>& live) {
  auto held = state.candle_cache.read([&](const app::CandleCacheMap& map) {
    std::vector<HeldSeries> out;
    for (const auto& [key, candles] : map) {
      if (key.adjust == "backward") continue;
      auto found = live.find(key.thscode);
      if (found != live.end()) out.push_back({key, candles, found->second});
    }
    return out;
  });
  // A read that yields nothing is treated as an empty cache, so no series is merged.
  return held ? std::move(*held) : std::vector<HeldSeries>{};
}

void merge_live_quotes(shell::AppHandle& app, app::AppState& state, const std::vector<models::Snapshot>& live_quotes,
                       std::int64_t now_ms) {
  std::unordered_map<std::string_view, const models::Snapshot*> live;
  for (const models::Snapshot& quote : live_quotes) live.insert_or_assign(quote.thscode, &quote);
  if (live.empty()) return;
  // The entries are collected first, so merging and emitting run after the cache read has
  // finished.
  for (const HeldSeries& entry : collect_held_series(state, live)) {
    // An event goes out only when the merge returns an update.
    if (auto update = merge_quote_into_cached(state, entry.key, entry.candles, *entry.snapshot, now_ms)) {
      emit_live_bar_updated(app, *update);
    }
  }
}

// A failed read and an absent setting both give an empty string, which deliver_alerts takes to
// mean that no webhook is sent.
std::string webhook_url(app::AppState& state) {
  auto stored = state.storage->get_kv(kWebhookUrlKey);
  if (!stored.ok() || !stored->has_value()) return {};
  return util::trimmed(**stored);
}

// Writes each fired alert and keeps the triggers whose write changed the stored row. A failed
// write keeps its trigger (the alert may fire again on a later poll).
std::vector<models::AlertTriggerEvent> claim_triggers(app::AppState& state, const AlertEvaluation& evaluation,
                                                      std::unordered_set<std::string>& dropped) {
  std::vector<models::AlertTriggerEvent> claimed;
  for (std::size_t i = 0; i < evaluation.fired.size(); ++i) {
    const models::AlertRecord& fired = evaluation.fired[i];
    // `triggered_at` can be dereferenced because evaluate_alerts sets it on every fired record.
    auto changed = state.storage->mark_alert_triggered(fired.id, *fired.triggered_at);
    // Only a successful write that changed nothing drops the trigger. With three fired alerts
    // whose writes return changed, unchanged and an error, the first and third are claimed and the
    // second goes into `dropped`.
    if (changed.ok() && !*changed) {
      dropped.insert(fired.id);
      continue;
    }
    claimed.push_back(evaluation.triggers[i]);
  }
  return claimed;
}

// The alerts as stored after the writes; when that read fails, the evaluation's list with the
// records of dropped triggers put back as they were read.
std::vector<models::AlertRecord> alerts_after_update(app::AppState& state, const std::vector<models::AlertRecord>& read,
                                                     AlertEvaluation& evaluation,
                                                     const std::unordered_set<std::string>& dropped) {
  if (auto stored = state.storage->get_alerts(); stored.ok()) return std::move(*stored);
  std::vector<models::AlertRecord> alerts = std::move(evaluation.alerts);
  // evaluate_alerts keeps one output per input in the same order, so index i is the same alert in
  // both lists. A dropped alert thus loses the `triggered_at` of this poll, which was not what got
  // stored.
  for (std::size_t i = 0; i < alerts.size() && i < read.size(); ++i) {
    if (dropped.contains(alerts[i].id)) alerts[i] = read[i];
  }
  return alerts;
}

// Evaluates, claims, notifies, then emits one event for the whole poll. If the alerts cannot be
// read, or every trigger is dropped, nothing is sent.
void deliver_alerts(shell::AppHandle& app, app::AppState& state, const std::vector<models::Snapshot>& live_quotes,
                    std::int64_t now_ms, const MonitorServices& services) {
  auto read = state.storage->get_alerts();
  if (!read.ok()) return;
  AlertEvaluation evaluation = evaluate_alerts(*read, live_quotes, now_ms);
  if (!evaluation.any_fired) return;
  std::unordered_set<std::string> dropped;
  std::vector<models::AlertTriggerEvent> triggers = claim_triggers(state, evaluation, dropped);
  if (triggers.empty()) return;
  const std::string url = webhook_url(state);
  for (const models::AlertTriggerEvent& trigger : triggers) {
    std::string title = alert_title(trigger.name, trigger.symbol);
    services.notify(title, trigger.message);
    // The title is moved here, so the notification that also uses it has to come first.
    if (!url.empty()) services.push_webhook(url, std::move(title), trigger.message);
  }
  // The claimed triggers are copies, so moving them leaves `evaluation` intact for the fallback
  // list.
  AlertsTriggered event{std::move(triggers), alerts_after_update(state, *read, evaluation, dropped)};
  emit_alerts_triggered(app, event);
}

}  // namespace

std::string alert_title(const std::string& name, const std::string& symbol) {
  return "Solvane 警报 · " + name + " (" + symbol + ")";
}

util::Result<std::vector<models::Snapshot>> poll_market_once(shell::AppHandle& app, app::AppState& state,
                                                             const std::vector<std::string>& extra_codes,
                                                             bool from_monitor_loop, const MonitorServices& services) {
  const std::vector<std::string> codes = collect_monitored_codes(state, extra_codes);
  // Nothing to watch counts as success with no quotes, and no fetch is made.
  if (codes.empty()) return std::vector<models::Snapshot>{};
  // Fallback is allowed only for calls from outside the monitor loop.
  auto batch = services.fetch_snapshots(state, codes, /*allow_fallback=*/!from_monitor_loop);
  if (!batch.ok()) return util::make_error(batch.error());
  std::vector<models::Snapshot>& snapshots = batch->snapshots;
  if (snapshots.empty()) return std::move(snapshots);

  const std::int64_t now_ms = state.clock->now_ms();
  // The event gets its own copy, because the quotes are still filtered below and returned at the
  // end.
  emit_snapshots_updated(app, SnapshotsUpdate{snapshots, now_ms});

  std::vector<models::Snapshot> live_quotes;
  live_quotes.reserve(snapshots.size());
  for (const models::Snapshot& quote : snapshots) {
    // Quotes outside `live_codes` have already been announced, but must not alter cached bars or
    // fire alerts.
    if (batch->live_codes.contains(quote.thscode)) live_quotes.push_back(quote);
  }
  merge_live_quotes(app, state, live_quotes, now_ms);
  deliver_alerts(app, state, live_quotes, now_ms, services);
  return std::move(snapshots);
}

util::Result<std::vector<models::Snapshot>> poll_market_once(shell::AppHandle& app, app::AppState& state,
                                                             const std::vector<std::string>& extra_codes,
                                                             bool from_monitor_loop) {
  // Built on the first call and shared by later ones; initialisation of a function-local static is
  // thread-safe.
  static const MonitorServices services = default_monitor_services();
  return poll_market_once(app, state, extra_codes, from_monitor_loop, services);
}

}  // namespace monitor

/*
 * Turns each monitor payload into one JSON object and hands the text to the application handle
 * under the matching event name. Every emit function serialises first, so the payload is only read
 * and stays the caller's.
 */
#include "monitor/events.hpp"

#include "models/json_forms.hpp"

namespace monitor {

std::string to_json(const SnapshotsUpdate& update) {
  // Reserves 256 bytes per quote plus 256 for the wrapper, so 10 quotes reserve 2816; longer text
  // still grows the buffer.
  models::JsonWriter w(256 * (update.snapshots.size() + 1));
  w.begin_object();
  w.key("snapshots");
  models::write_json(w, update.snapshots);
  w.member("timestamp", update.timestamp);
  w.end_object();
  // take() is callable only on an rvalue, hence the move; it trims the spare room and gives up the
  // buffer.
  return std::move(w).take();
}

std::string to_json(const LiveBarUpdate& update) {
  models::JsonWriter w;
  w.begin_object();
  w.member("thscode", update.thscode);
  w.member("timeframe", update.timeframe);
  w.member("adjust", update.adjust);
  w.key("candle");
  models::write_json(w, update.candle);
  w.member("is_new_bar", update.is_new_bar);
  w.end_object();
  return std::move(w).take();
}

std::string to_json(const AlertsTriggered& update) {
  models::JsonWriter w;
  w.begin_object();
  w.key("triggered");
  models::write_json(w, update.triggered);
  w.key("alerts");
  models::write_json(w, update.alerts);
  w.end_object();
  return std::move(w).take();
}

bool emit_snapshots_updated(shell::AppHandle& app, const SnapshotsUpdate& update) {
  return app.emit(kSnapshotsUpdatedEvent, to_json(update));
}

bool emit_live_bar_updated(shell::AppHandle& app, const LiveBarUpdate& update) {
  return app.emit(kLiveBarUpdatedEvent, to_json(update));
}

bool emit_alerts_triggered(shell::AppHandle& app, const AlertsTriggered& update) {
  return app.emit(kAlertsTriggeredEvent, to_json(update));
}

}  // namespace monitor

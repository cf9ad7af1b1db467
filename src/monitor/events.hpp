#pragma once
// The monitor's events to every window and their payloads. Each payload is one JSON object with
// its keys in the order of the fields below. Sending never fails the caller: a failed emission is
// ignored (the functions return whether it worked only for tests). Any thread.
//
// "candles-updated" (a models::CandleResponse) is sent with providers::router::emit_candles_updated,
// which the router's background revalidation shares.

#include <cstdint>
#include <string>
#include <vector>

#include "models/candle.hpp"
#include "models/records.hpp"
#include "models/snapshot.hpp"
#include "shell/app_handle.hpp"

namespace monitor {

inline constexpr const char* kSnapshotsUpdatedEvent = "snapshots-updated";
inline constexpr const char* kLiveBarUpdatedEvent = "live-bar-updated";
inline constexpr const char* kAlertsTriggeredEvent = "alerts-triggered";

// "snapshots-updated": the quotes of one poll or pass and the poll's time (epoch ms).
struct SnapshotsUpdate {
  std::vector<models::Snapshot> snapshots;
  std::int64_t timestamp = 0;
};

// "live-bar-updated": the key of a cached series and its updated or appended bar.
struct LiveBarUpdate {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
  models::Candle candle;
  bool is_new_bar = false;
};

// "alerts-triggered": the triggers of one poll and every stored alert after the update.
struct AlertsTriggered {
  std::vector<models::AlertTriggerEvent> triggered;
  std::vector<models::AlertRecord> alerts;
};

std::string to_json(const SnapshotsUpdate& update);
std::string to_json(const LiveBarUpdate& update);
std::string to_json(const AlertsTriggered& update);

bool emit_snapshots_updated(shell::AppHandle& app, const SnapshotsUpdate& update);
bool emit_live_bar_updated(shell::AppHandle& app, const LiveBarUpdate& update);
bool emit_alerts_triggered(shell::AppHandle& app, const AlertsTriggered& update);

}  // namespace monitor

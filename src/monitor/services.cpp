/*
 * Wires the monitor's outside calls to the router, the state's clients, the desktop notifier and
 * the webhook sender. The fetch functions receive the AppState with each call instead of capturing
 * it, so one MonitorServices value holds no reference to a particular state.
 */
#include "monitor/services.hpp"

#include "app/app_state.hpp"
#include "monitor/notification.hpp"
#include "monitor/webhook/webhook.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/tencent/tencent_client.hpp"

namespace monitor {

MonitorServices default_monitor_services() {
  MonitorServices services;
  services.fetch_snapshots = [](app::AppState& state, const std::vector<std::string>& codes, bool allow_fallback) {
    return providers::router::MarketDataRouter::get_snapshots(state, codes, allow_fallback);
  };
  services.fetch_crypto_bars = [](app::AppState& state, const std::string& thscode, std::string_view timeframe,
                                  std::size_t count) -> util::Result<std::vector<models::Candle>> {
    // Both pointers are needed because health is dereferenced for the call. The error result makes
    // the tail re-read stop quietly, leaving the cached bars as they are.
    if (!state.crypto || !state.health) return util::make_error("crypto client not configured");
    return state.crypto->fetch_candles(thscode, timeframe, count, std::nullopt, *state.health);
  };
  services.fetch_cn_minute_bars = [](app::AppState& state, const std::string& thscode, std::string_view timeframe,
                                     std::size_t count) -> util::Result<std::vector<models::Candle>> {
    // Same guard for the A-share source: an absent client becomes an error result instead of a
    // null dereference.
    if (!state.tencent) return util::make_error("A-share minute client not configured");
    return state.tencent->fetch_cn_minute_candles(thscode, timeframe, static_cast<int>(count));
  };
  services.notify = [](std::string title, std::string body) {
    // Picks the two-argument overload, which posts through the shared default notifier.
    send_native_notification(std::move(title), std::move(body));
  };
  services.push_webhook = [](std::string url, std::string title, std::string message) {
    push_alert_webhook(std::move(url), std::move(title), std::move(message));
  };
  services.sleeper = runtime::system_sleeper();
  return services;
}

}  // namespace monitor

/*
 * Reports and resets the health records of the data providers. Both commands end in the same path,
 * a snapshot taken from the health map and written out by respond_provider_health, so a reset
 * answers with the state it left behind.
 */
#include "commands/health_commands.hpp"

#include "commands/state_access.hpp"
#include "models/json_writer.hpp"
#include "util/text.hpp"

namespace commands {

std::string respond_provider_health(const std::vector<models::ProviderHealthStatus>& rows) {
  models::JsonWriter w(rows.size() * 160);
  w.begin_array();
  for (const models::ProviderHealthStatus& row : rows) {
    w.begin_object();
    w.member("provider", row.provider);
    w.member("available", row.available);
    w.key("consecutive_failures");
    w.uint64(row.consecutive_failures);
    w.key("cooldown_remaining_secs");
    w.uint64(row.cooldown_remaining_secs);
    w.key("last_latency_ms");
    // The key is written either way, with null when no latency is known, so rows have the same
    // shape.
    if (row.last_latency_ms) {
      w.uint64(*row.last_latency_ms);
    } else {
      w.null();
    }
    w.member("last_error", row.last_error);
    w.end_object();
  }
  w.end_array();
  return std::move(w).take();
}

namespace {

std::vector<models::ProviderHealthStatus> snapshot_of(providers::health::ProviderHealth* health) {
  if (health == nullptr) return {};
  return health->snapshot();
}

}  // namespace

Reply get_provider_health(Call& call) { return respond_provider_health(snapshot_of(health_of(call))); }

Reply reset_provider_health(Call& call) {
  auto provider = call.args.optional_text("provider");
  if (!provider) return error_of(provider);
  // Absent, null and blank all collapse to the empty name, which selects reset_all below; " okx "
  // is trimmed and resets "okx".
  const std::string name = provider->has_value() ? util::trimmed(**provider) : std::string();
  providers::health::ProviderHealth* health = health_of(call);
  if (health != nullptr && name.empty()) {
    health->reset_all();
  } else if (health != nullptr) {
    health->reset(name);
  }
  return respond_provider_health(snapshot_of(health));
}

}  // namespace commands

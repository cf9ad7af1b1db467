#pragma once
// The provider health commands of the settings dialog. Synchronous bodies (main thread). Neither
// fails on its own; when the health map's lock is unusable they answer [].
//
//   get_provider_health   ()                    -> [ProviderHealthStatus]: the eight fixed rows,
//                                                  then every other (scoped) entry
//   reset_provider_health (provider, optional)  -> the list after the reset: a non-blank trimmed
//                         text removes the entry of exactly that key (case-sensitive, scoped
//                         entries untouched); absent, null or blank removes every entry

#include <string>
#include <vector>

#include "commands/call.hpp"
#include "providers/health/health_status.hpp"

namespace commands {

Reply get_provider_health(Call& call);
Reply reset_provider_health(Call& call);

// The health list as the commands answer it: objects with the keys provider, available,
// consecutive_failures, cooldown_remaining_secs, last_latency_ms, last_error in this order.
std::string respond_provider_health(const std::vector<models::ProviderHealthStatus>& rows);

}  // namespace commands

#pragma once
// The router's view of AppState: the few members it uses, in one place. Internal to the router.

#include <chrono>
#include <cstdint>

#include "app/app_state.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"
#include "storage/storage.hpp"

namespace providers::router::detail {

inline storage::Storage& storage_of(app::AppState& state) { return *state.storage; }
inline health::ProviderHealth& health_of(app::AppState& state) { return *state.health; }
inline const runtime::Clock& clock_of(app::AppState& state) { return *state.clock; }
inline std::int64_t now_ms(app::AppState& state) { return clock_of(state).now_ms(); }

}  // namespace providers::router::detail

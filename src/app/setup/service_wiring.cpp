// The production services and background tasks of start-up. Each service module adds its
// constructor (or task) here, in the documented order.
#include "app/setup/setup_app.hpp"
#include "providers/tickflow/tickflow_client.hpp"

namespace app {

SetupOptions default_setup_options(const ServiceEndpoints& endpoints) {
  SetupOptions options;
  options.build_services = [endpoints]() -> util::Result<Services> {
    Services services;
    // In this order: Fuyao, TickFlow, Tencent, Yahoo, crypto, Sina global; then provider health.
    return services;
  };
  // In this order: the market monitor and the tail reconciler (own threads), then the
  // instrument-catalogue sync (async pool).
  options.background_tasks = {};
  options.background_tasks.push_back({"catalog_sync", false, [](shell::AppHandlePtr app) {
    auto state = app->state();
    if (state && state->tickflow && state->storage) {
      providers::tickflow::run_startup_catalog_sync(*state->tickflow, *state->storage);
    }
  }});
  return options;
}

}  // namespace app

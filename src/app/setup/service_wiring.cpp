// The production services and background tasks of start-up. Each service module adds its
// constructor (or task) here, in the documented order.
#include "app/setup/setup_app.hpp"
#include "monitor/market_monitor.hpp"
#include "monitor/tail_reconciler.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"

namespace app {

SetupOptions default_setup_options(const ServiceEndpoints& endpoints) {
  SetupOptions options;
  options.build_services = [endpoints]() -> util::Result<Services> {
    // With an endpoint override (the loopback harness) every service answers from one base URL.
    const auto& base = endpoints.base_url;
    Services services;
    // In this order: Fuyao, TickFlow, Tencent, Yahoo, crypto, Sina global; then provider health.
    providers::fuyao::FuyaoOptions fuyao;
    if (base) fuyao.base_url = *base;
    services.fuyao = std::make_shared<providers::fuyao::FuyaoClient>(fuyao);

    providers::tickflow::TickFlowOptions tickflow;
    if (base) tickflow.base_url = *base + "/v1";
    services.tickflow = std::make_shared<providers::tickflow::TickFlowClient>(tickflow);

    providers::tencent::TencentOptions tencent;
    if (base) tencent.quote_base_url = tencent.kline_base_url = tencent.sina_base_url = *base;
    services.tencent = std::make_shared<providers::tencent::TencentQuoteClient>(tencent);

    providers::yahoo::YahooOptions yahoo;
    if (base) yahoo.base_url = *base;
    services.yahoo = std::make_shared<providers::yahoo::YahooFinanceClient>(yahoo);

    providers::crypto::CryptoOptions crypto;
    if (base) crypto.binance_base = crypto.okx_base = *base;
    services.crypto = std::make_shared<providers::crypto::CryptoClient>(crypto);

    providers::sina_global::SinaGlobalOptions sina_global;
    if (base) sina_global.realtime_base = sina_global.forex_kline_base = sina_global.futures_kline_base = *base;
    services.sina_global = std::make_shared<providers::sina_global::SinaGlobalClient>(sina_global);

    services.health = std::make_shared<providers::health::ProviderHealth>();
    return services;
  };
  // In this order: the market monitor and the tail reconciler (own threads), then the
  // instrument-catalogue sync (async pool).
  options.background_tasks = {};
  options.background_tasks.push_back(
      {"market_monitor", true, [](shell::AppHandlePtr app) { monitor::run_market_monitor(app); }});
  options.background_tasks.push_back(
      {"tail_reconciler", true, [](shell::AppHandlePtr app) { monitor::run_tail_reconciler(app); }});
  options.background_tasks.push_back({"catalog_sync", false, [](shell::AppHandlePtr app) {
    auto state = app->state();
    if (state && state->tickflow && state->storage) {
      providers::tickflow::run_startup_catalog_sync(*state->tickflow, *state->storage);
    }
  }});
  return options;
}

}  // namespace app

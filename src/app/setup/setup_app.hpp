#pragma once
// The setup step of start-up: opens the database in the application data directory, builds the
// service clients and provider health, chooses the default symbol, registers the one AppState
// with the shell and starts the background tasks. Runs once, on the main thread, before any
// command is served.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "runtime/clock.hpp"
#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace app {

// The service objects built at start-up, in construction order.
struct Services {
  std::shared_ptr<providers::fuyao::FuyaoClient> fuyao;
  std::shared_ptr<providers::tickflow::TickFlowClient> tickflow;
  std::shared_ptr<providers::tencent::TencentQuoteClient> tencent;
  std::shared_ptr<providers::yahoo::YahooFinanceClient> yahoo;
  std::shared_ptr<providers::crypto::CryptoClient> crypto;
  std::shared_ptr<providers::sina_global::SinaGlobalClient> sina_global;
  std::shared_ptr<providers::health::ProviderHealth> health;
};

// One background task: started once per process with its own clone of the application handle.
// A task on its own thread runs for the life of the process (the monitor loops); the others run
// on the async pool and end when done (the catalogue sync). Nothing waits for or stops them.
struct BackgroundTask {
  std::string name;
  bool own_thread = false;
  std::function<void(shell::AppHandlePtr)> run;
};

struct SetupOptions {
  // Builds the six clients (Fuyao, TickFlow, Tencent, Yahoo, crypto, Sina global, in this order)
  // and an empty provider health; a failure ends start-up with the constructor's text.
  std::function<util::Result<Services>()> build_services;
  // Started in list order after the state is registered.
  std::vector<BackgroundTask> background_tasks;
  // Clock of the state (system clock when null).
  std::shared_ptr<runtime::Clock> clock;
};

// Where the service clients send their requests. Production leaves `base_url` empty (each client
// keeps its own hosts); test tools (the loopback harness) set it so that every client's base URL
// points at one fake-service server instead.
struct ServiceEndpoints {
  std::optional<std::string> base_url;  // "http://127.0.0.1:<port>", no trailing slash
};

// The production wiring: every client constructor and the three background tasks (monitor,
// tail reconciler, catalogue sync, in this order). Defined in service_wiring.cpp, where each
// service module adds its own line (and honours `endpoints.base_url` for its base URLs).
SetupOptions default_setup_options(const ServiceEndpoints& endpoints = {});

// Runs the setup steps in order and registers the state with `app`. Fails, before registering
// anything, with the start-up text of the failed step: "failed to resolve app_data_dir: <cause>",
// "failed to open sqlite storage: <cause>" or the text of a client constructor.
util::Status prepare_app(const shell::AppHandlePtr& app, const SetupOptions& options);

// The setup step of the shell: prepare_app with the production wiring; a failure is written to
// standard error and ends the process with status 1.
void setup_app(const shell::AppHandlePtr& app);

// Starts `tasks` in order, each with its own clone of `app`; returns at once.
void start_background_tasks(const shell::AppHandlePtr& app, const std::vector<BackgroundTask>& tasks);

// The start-up default symbol: the stored "default_symbol" exactly as stored when it is not
// blank; otherwise (missing, blank, failed read) "300750.SZ".
std::string choose_default_symbol(storage::Storage& storage);

}  // namespace app

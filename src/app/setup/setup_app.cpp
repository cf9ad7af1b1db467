/*
 * Turns a bare application handle into a running application. The database is opened first because
 * the default symbol is read from it; the service clients are built next, and both are gathered
 * into one AppState. Each step that can fail returns before the state is managed, so a failed
 * start registers no state and starts no task. The tasks come last because they receive only the
 * handle and may ask it for the state.
 */
#include "app/setup/setup_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "runtime/thread_pool.hpp"
#include "util/text.hpp"

namespace app {

std::string choose_default_symbol(storage::Storage& storage) {
  auto stored = storage.get_kv("default_symbol");
  // `**stored` unwraps the Result and then the optional, so both tests must come before it.
  if (stored.ok() && stored->has_value() && !util::is_blank(**stored)) return **stored;
  return kDefaultSymbol;
}

void start_background_tasks(const shell::AppHandlePtr& app, const std::vector<BackgroundTask>& tasks) {
  for (const auto& task : tasks) {
    if (!task.run) continue;
    // Copied so that the closure owns the function: `tasks` belongs to the caller and may be gone
    // before the thread or pool job runs.
    auto run = task.run;
    if (task.own_thread) {
      std::thread([run, app] { run(app); }).detach();
    } else {
      runtime::async_pool().post([run, app] { run(app); });
    }
  }
}

util::Status prepare_app(const shell::AppHandlePtr& app, const SetupOptions& options) {
  auto data_dir = app->app_data_dir();
  if (!data_dir.ok()) return util::make_error("failed to resolve app_data_dir: " + data_dir.error());

  auto opened = storage::Storage::open(*data_dir / "tivoro.sqlite3", options.clock);
  if (!opened.ok()) return util::make_error("failed to open sqlite storage: " + opened.error());
  std::shared_ptr<storage::Storage> store = std::move(opened).value();

  // With no builder set, the client pointers and `health` stay null in the state.
  Services services;
  if (options.build_services) {
    auto built = options.build_services();
    if (!built.ok()) return util::make_error(built.error());
    services = std::move(built).value();
  }

  auto state = std::make_shared<AppState>(store, choose_default_symbol(*store), options.clock);
  state->fuyao = std::move(services.fuyao);
  state->tickflow = std::move(services.tickflow);
  state->tencent = std::move(services.tencent);
  state->yahoo = std::move(services.yahoo);
  state->crypto = std::move(services.crypto);
  state->sina_global = std::move(services.sina_global);
  state->health = std::move(services.health);
  app->manage(state);

  start_background_tasks(app, options.background_tasks);
  return util::ok_status();
}

void setup_app(const shell::AppHandlePtr& app) {
  auto status = prepare_app(app, default_setup_options());
  if (status.ok()) return;
  std::fprintf(stderr, "%s\n", status.error().c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace app

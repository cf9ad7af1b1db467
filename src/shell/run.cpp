/*
 * Wires the shell together and drives it from start-up to process exit. The builder is filled
 * first, the context is then built on a helper thread, and the finished application gets its
 * start-up hooks before its loop runs. Each failure prints a message and leaves through
 * exit_process.
 */
#include "shell/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "commands/invoke.hpp"
#include "shell/builder.hpp"
#include "shell/process.hpp"
#include "shell/startup_hooks.hpp"

namespace shell {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Carries the helper thread's result back; empty until the thread has stored one.
struct ContextJob {
  std::optional<util::Result<AppContext>> result;
};

void* build_context_on_thread(void* data) {
  // Linux limits thread names to 15 characters plus the terminator, which this name fills exactly.
  pthread_setname_np(pthread_self(), "gen-app-context");
  static_cast<ContextJob*>(data)->result.emplace(build_app_context());
  return nullptr;
}

// Runs `build_app_context` on a thread with an 8 MiB stack and joins it at once.
AppContext build_context_on_big_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  // Lives on this stack frame while the thread writes to it, so the join must come before the
  // return.
  ContextJob job;
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context_on_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread calls return the error number instead of setting errno.
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    exit_process(1);
  }
  if (int join = pthread_join(thread, nullptr); join != 0) {
    std::fprintf(stderr, "failed to join thread: %s\n", std::strerror(join));
    exit_process(1);
  }
  if (!job.result || !*job.result) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 job.result ? job.result->error().c_str() : "no result");
    exit_process(101);
  }
  // The first star unwraps the optional, the second the Result; both were checked above.
  return std::move(**job.result);
}

}  // namespace

void run() {
  Builder builder;
  builder.plugin(make_updater_plugin());
  builder.plugin(make_process_plugin());
  builder.setup(run_setup_step);
  builder.invoke_handler([](commands::InvokeRequest& request) { return commands::dispatch_invoke(request); });
  builder.options(startup_options());

  AppContext context = build_context_on_big_stack();
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
    exit_process(1);
  }
  attach_startup_hooks(*app);
  (*app)->run();
  exit_process(0);
}

}  // namespace shell

namespace tivoro_desktop {

void main() { shell::run(); }

}  // namespace tivoro_desktop

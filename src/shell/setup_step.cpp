/*
 * Calls the core's setup when the build has it, and otherwise prints a notice and lets startup go
 * on.
 */
#include <cstdio>

#include "shell/process.hpp"
#include "shell/startup_hooks.hpp"

#ifdef TIVORO_HAVE_APP_SETUP
#include "app/setup/setup_app.hpp"
#endif

namespace shell {

void run_setup_step(const AppHandlePtr& app) {
#ifdef TIVORO_HAVE_APP_SETUP
  app::setup_app(app);
#else
  (void)app;
  std::fprintf(stderr, "tivoro-desktop: built without the core's setup step\n");
#endif
}

}  // namespace shell

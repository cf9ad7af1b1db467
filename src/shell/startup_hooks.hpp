#pragma once
// The pieces `run` plugs into the shell that depend on the build: the setup step of the core, the
// shell options (developer tools only outside release builds) and, in test builds only, the
// hidden self-check (`--self-check=REPORT`) that the desktop smoke test drives.

#include <memory>

#include "shell/webkit_shell.hpp"

namespace shell {

// The core's setup step (`app::setup_app`). Main thread, once, when the event loop starts.
void run_setup_step(const AppHandlePtr& app);

// The shell options of this build and of this start's arguments.
ShellOptions startup_options();

// Hands the built shell to whatever `startup_options` wired up. Main thread, before `run`.
void attach_startup_hooks(const std::shared_ptr<WebKitShell>& shell);

}  // namespace shell

#pragma once
// Assembles the desktop shell: plug-ins in registration order, the setup step, the handler of
// the page's program commands, then the application from an application context.

#include <memory>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/plugin.hpp"
#include "shell/webkit_shell.hpp"
#include "util/result.hpp"

namespace shell {

class Builder {
 public:
  Builder& plugin(std::unique_ptr<ShellPlugin> plugin);
  Builder& setup(SetupStep step);
  Builder& invoke_handler(InvokeHandler handler);
  Builder& options(ShellOptions options);

  // Initialises GTK and builds the shell. Main thread, once. Fails when no display can be opened.
  util::Result<std::shared_ptr<WebKitShell>> build(AppContext context);

 private:
  std::vector<std::unique_ptr<ShellPlugin>> plugins_;
  SetupStep setup_;
  InvokeHandler invoke_;
  ShellOptions options_;
};

}  // namespace shell

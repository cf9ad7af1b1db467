/*
 * Collects the shell's parts through chainable setters, then hands them to WebKitShell::create.
 * build moves the collected parts out, so a Builder serves for one build.
 */
#include "shell/builder.hpp"

#include <gtk/gtk.h>

namespace shell {

Builder& Builder::plugin(std::unique_ptr<ShellPlugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

Builder& Builder::options(ShellOptions options) {
  options_ = std::move(options);
  return *this;
}

util::Result<std::shared_ptr<WebKitShell>> Builder::build(AppContext context) {
  // gtk_init_check reports failure to the caller, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) return util::make_error("failed to initialise GTK: cannot open the display");
  return WebKitShell::create(std::move(context), std::move(plugins_), std::move(invoke_), std::move(setup_),
                             std::move(options_));
}

}  // namespace shell

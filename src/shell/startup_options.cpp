/*
 * Turns build macros and arguments into shell options, with the self-check compiled in by one
 * macro.
 */
#include "shell/startup_hooks.hpp"

#ifdef TIVORO_SHELL_TEST_HOOKS
#include "shell/process.hpp"
#include "shell/self_check.hpp"
#endif

namespace shell {

ShellOptions startup_options() {
  ShellOptions options;
#ifdef TIVORO_SHELL_DEVELOPER_TOOLS
  options.developer_tools = true;
#endif
#ifdef TIVORO_SHELL_TEST_HOOKS
  for (const std::string& arg : process_arguments()) {
    // The prefix has 13 characters, so `--self-check=/tmp/r.json` gives `/tmp/r.json`. If
    // repeated, the last path wins.
    if (arg.rfind("--self-check=", 0) == 0) install_self_check(options, arg.substr(13));
  }
#endif
  return options;
}

void attach_startup_hooks(const std::shared_ptr<WebKitShell>& shell) {
#ifdef TIVORO_SHELL_TEST_HOOKS
  attach_self_check(shell);
#else
  (void)shell;
#endif
}

}  // namespace shell

#pragma once
// Shell plug-ins: named groups of shell operations that pages call as "plugin:<name>|<operation>"
// (the updater, process restart, and the shell's own application and window operations). The
// shell checks the caller's page and the permission grant before a plug-in sees a call.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/once_resolver.hpp"
#include "shell/app_config.hpp"
#include "shell/app_handle.hpp"

namespace shell {

// What plug-ins may use of the shell. Main thread unless a function says otherwise.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual AppHandle& app() = 0;
  virtual AppHandlePtr app_ptr() = 0;
  virtual const AppConfig& config() const = 0;
  // Sends one JSON message to channel `channel` of the page in window `label` (the page's
  // per-call callback). Any thread; dropped when the window is gone.
  virtual void send_to_channel(const std::string& label, long long channel, const std::string& json) = 0;
  // Window operations on the window `label`; each fails with a text when the window is gone.
  virtual util::Status close_window(const std::string& label) = 0;
  virtual util::Result<bool> is_fullscreen(const std::string& label) = 0;
  virtual util::Status start_dragging(const std::string& label) = 0;
  virtual util::Status toggle_maximize(const std::string& label) = 0;
};

struct PluginCall {
  std::string operation;     // the part after "|", such as "check"
  nlohmann::json args;       // the argument object (an empty object when none was sent)
  std::string window_label;  // the calling window
  runtime::OnceResolver resolver;  // answers a JSON text or an error text
};

class ShellPlugin {
 public:
  virtual ~ShellPlugin() = default;
  virtual std::string_view name() const = 0;
  // The permission an operation needs, or an empty text when the plug-in has no such operation.
  virtual std::string permission_for(std::string_view operation) const = 0;
  // Handles one permitted call. Main thread; may answer later from any thread.
  virtual void handle(PluginCall call, PluginHost& host) = 0;
};

// The signed self-update ("updater"): check, download, install, download-and-install.
std::unique_ptr<ShellPlugin> make_updater_plugin();
// Process restart and exit ("process").
std::unique_ptr<ShellPlugin> make_process_plugin();
// The shell's own application information ("app") and window operations ("window").
std::unique_ptr<ShellPlugin> make_app_plugin();
std::unique_ptr<ShellPlugin> make_window_plugin();

}  // namespace shell

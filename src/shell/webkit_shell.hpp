#pragma once
// The desktop shell over GTK 3 and WebKitGTK: the production `AppHandle`. One shared, persistent
// web context (local storage shared by every window and kept across restarts), our secure custom
// scheme serving the embedded front end, one user-content manager per window carrying the page
// interface and the invoke handler with reply, events to every window, the window operations of
// the page, and the plug-ins.
//
// Threads: construct, `run` and every function marked "main thread" on the GTK main thread; the
// `AppHandle` functions from any thread (they hop to the main thread where GTK is touched).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/invoke.hpp"
#include "shell/app_context.hpp"
#include "shell/app_handle.hpp"
#include "shell/plugin.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

struct ShellWindow;

// Handles one page invocation of a program command; returns false when the name is not one
// (the request's resolver is then still unanswered).
using InvokeHandler = std::function<bool(commands::InvokeRequest&)>;
// The setup step, called once on the main thread when the event loop starts, after the main
// window exists. A failure ends the process from inside it.
using SetupStep = std::function<void(const AppHandlePtr&)>;

struct ShellOptions {
  bool developer_tools = false;  // the web inspector (never in release builds)
  // Test builds only: called on the main thread when a window's page finished loading, and for
  // each message a page posts to the handler "tivoroSelfCheck".
  std::function<void(const std::string& label)> page_loaded;
  std::function<void(const std::string& label, const std::string& message)> self_check_message;
};

class WebKitShell final : public AppHandle, public PluginHost, public std::enable_shared_from_this<WebKitShell> {
 public:
  // Main thread, after gtk_init. Registers the scheme on the shared web context.
  static std::shared_ptr<WebKitShell> create(AppContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins,
                                             InvokeHandler invoke, SetupStep setup, ShellOptions options);
  ~WebKitShell() override;

  // Runs the event loop: creates the configured main window, calls the setup step, then serves
  // until the last window closes. Main thread; returns when the loop ends.
  void run();

  // AppHandle
  bool emit(const std::string& event, const std::string& payload_json) override;
  util::Status create_window(const WindowSpec& spec) override;
  util::Result<std::filesystem::path> app_data_dir() const override;
  std::string version() const override;
  void restart() override;
  std::shared_ptr<app::AppState> state() const override;
  void manage(std::shared_ptr<app::AppState> state) override;

  // PluginHost
  AppHandle& app() override { return *this; }
  AppHandlePtr app_ptr() override { return shared_from_this(); }
  const AppConfig& config() const override { return context_.config; }
  void send_to_channel(const std::string& label, long long channel, const std::string& json) override;
  util::Status close_window(const std::string& label) override;
  util::Result<bool> is_fullscreen(const std::string& label) override;
  util::Status start_dragging(const std::string& label) override;
  util::Status toggle_maximize(const std::string& label) override;

  // Main thread. The inner size of a window, or none when it is not open.
  std::optional<std::pair<int, int>> inner_size(const std::string& label) const;
  // Main thread. Asks for a new inner size (GTK keeps it within the window's minimum size).
  void request_inner_size(const std::string& label, int width, int height);
  // Main thread. Runs a script in the page of a window (test builds use it for the self-check).
  void run_script(const std::string& label, const std::string& script);
  // Any thread. Runs `task` on the main thread.
  static void post_to_main(std::function<void()> task);

 private:
  WebKitShell(AppContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins, InvokeHandler invoke,
              SetupStep setup, ShellOptions options);
  util::Status create_window_on_main(const WindowSpec& spec);
  void handle_page_message(ShellWindow& window, const std::string& text, std::function<void(std::string)> reply);
  void handle_plugin_call(ShellWindow& window, const std::string& command, const nlohmann::json& args,
                          runtime::OnceResolver resolver);
  void window_destroyed(const std::string& label);
  ShellWindow* find_window(const std::string& label) const;

  friend struct ShellCallbacks;

  AppContext context_;
  std::vector<std::unique_ptr<ShellPlugin>> plugins_;
  InvokeHandler invoke_;
  SetupStep setup_;
  ShellOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  std::filesystem::path data_dir_;
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;  // main thread only
  mutable std::mutex state_mutex_;
  std::shared_ptr<app::AppState> state_;
};

}  // namespace shell

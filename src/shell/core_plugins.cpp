// The shell's own plug-ins: application information and the window operations pages use.

#include <map>

#include "shell/plugin.hpp"
#include "shell/process.hpp"

namespace shell {
namespace {

// Serialises compactly; the replace handler substitutes U+FFFD for invalid UTF-8, where the
// default handler would throw.
std::string json_text(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Maps a Status to the page's reply: success carries no value, so it is sent as JSON null, and
// failure passes on the error text.
void answer(runtime::OnceResolver& resolver, const util::Status& st) {
  if (st) {
    resolver.resolve("null");
  } else {
    resolver.reject(st.error());
  }
}

class AppPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "app"; }
  // An operation added to handle must be listed here too, since an empty text means the plug-in
  // does not have it.
  std::string permission_for(std::string_view op) const override {
    if (op == "version") return "core:app:allow-version";
    if (op == "name") return "core:app:allow-name";
    if (op == "identifier") return "core:app:allow-identifier";
    return {};
  }
  void handle(PluginCall call, PluginHost& host) override {
    const AppConfig& c = host.config();
    // The last branch takes whatever is neither "version" nor "name"; it relies on permission_for
    // having admitted only "identifier" besides those two.
    const std::string& value = call.operation == "version" ? c.version
                               : call.operation == "name"  ? c.product_name
                                                           : c.identifier;
    call.resolver.resolve(json_text(value));
  }
};

class WindowPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "window"; }
  std::string permission_for(std::string_view op) const override {
    // Built once, on the first call. The keys are views of string literals, so they stay valid for
    // the life of the process.
    static const std::map<std::string_view, std::string> kPermissions = {
        {"close", "core:window:allow-close"},
        {"is_fullscreen", "core:window:allow-is-fullscreen"},
        {"start_dragging", "core:window:allow-start-dragging"},
        {"toggle_maximize", "core:window:allow-toggle-maximize"},
    };
    auto it = kPermissions.find(op);
    return it == kPermissions.end() ? std::string() : it->second;
  }
  // Three reply shapes: is_fullscreen answers a JSON boolean, close answers null before acting,
  // and the other two answer with the outcome of the host call.
  void handle(PluginCall call, PluginHost& host) override {
    const std::string& label = call.window_label;
    if (call.operation == "is_fullscreen") {
      auto full = host.is_fullscreen(label);
      if (full) {
        call.resolver.resolve(*full ? "true" : "false");
      } else {
        call.resolver.reject(full.error());
      }
      return;
    }
    // Answer before closing, so the page's promise settles while its view still exists.
    if (call.operation == "close") {
      call.resolver.resolve("null");
      (void)host.close_window(label);
      return;
    }
    // Any operation left at this point other than "start_dragging" toggles the maximized state, so
    // a new entry in kPermissions needs its own branch above.
    answer(call.resolver, call.operation == "start_dragging" ? host.start_dragging(label)
                                                             : host.toggle_maximize(label));
  }
};

class ProcessPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "process"; }
  std::string permission_for(std::string_view op) const override {
    if (op == "restart") return "process:allow-restart";
    if (op == "exit") return "process:allow-exit";
    return {};
  }
  void handle(PluginCall call, PluginHost& host) override {
    if (call.operation == "exit") {
      auto code = call.args.find("code");
      // The answer has to come first, because exit_process does not return.
      call.resolver.resolve("null");
      // {"code": 3} exits with 3; a missing code or a non-integer such as "3" exits with 0.
      exit_process(code != call.args.end() && code->is_number_integer() ? code->get<int>() : 0);
    }
    host.app().restart();  // returns only when the new image could not be started
    // Reached only after a failed restart, so the call is always answered with an error here.
    call.resolver.reject("failed to restart the program");
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<ShellPlugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }
std::unique_ptr<ShellPlugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace shell

#pragma once
// The one narrow interface between the core and the platform that hosts it. The WebKitGTK desktop
// shell implements it in production; the loopback harness and the tests implement it too.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace shell {

// What a new window shows and how large it is.
struct WindowSpec {
  std::string label;  // unique among open windows
  std::string url;    // a page of our own scheme, such as "index.html?tab=..."
  std::string title;
  int width = 1440;
  int height = 900;
  int min_width = 1024;
  int min_height = 640;
  std::optional<int> x;
  std::optional<int> y;
  bool focus = true;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Emits the event `event` with the JSON text `payload_json` to every open window. Any thread
  // (the shell hops to its main thread). Returns false when the emission failed.
  virtual bool emit(const std::string& event, const std::string& payload_json) = 0;

  // Creates a window. Any thread; the shell creates it on its main thread. Fails with the
  // platform's error text.
  virtual util::Status create_window(const WindowSpec& spec) = 0;

  // The per-user application data directory (named by the application identifier). Any thread.
  virtual util::Result<std::filesystem::path> app_data_dir() const = 0;

  // The running program's version, such as "0.1.0".
  virtual std::string version() const = 0;

  // Restarts the process. Any thread; does not return in production.
  virtual void restart() = 0;

  // The managed application state; null before setup registered it. Any thread.
  virtual std::shared_ptr<app::AppState> state() const = 0;

  // Registers the one managed application state (done once, by setup). Main thread.
  virtual void manage(std::shared_ptr<app::AppState> state) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace shell

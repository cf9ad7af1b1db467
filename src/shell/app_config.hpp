#pragma once
// The application configuration (identity, main window, update settings, permission grant),
// compiled in from config/ at build time and never changed while the program runs.

#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "util/result.hpp"

namespace shell {

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order
  std::string public_key;              // Base64 of the minisign public-key file
};

struct Capability {
  std::vector<std::string> windows;      // label patterns; "*" is every window
  std::vector<std::string> permissions;  // such as "core:default", "updater:allow-check"
  bool local = true;                     // granted to our own pages
  bool remote = false;                   // never to remote pages
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::vector<std::string> authors;
  std::string description;
  WindowSpec main_window;
  UpdaterConfig updater;
  Capability capability;
};

// Reads the configuration texts. Fails with a text naming the first missing or malformed
// setting. Pure; any thread.
util::Result<AppConfig> parse_app_config(std::string_view app_json, std::string_view capability_json);

// The configuration compiled into this executable (parsed on every call; `build_app_context` is
// the one caller in production).
util::Result<AppConfig> embedded_app_config();

// Whether `capability` lets the window `label` call the shell operation that needs `permission`.
// "core:default" grants the default core set (application information, events, window queries
// including the full-screen state, and the maximize toggle).
bool permits(const Capability& capability, std::string_view label, std::string_view permission);

}  // namespace shell

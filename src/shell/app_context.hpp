#pragma once
// The application context: the compiled-in configuration together with the embedded front end
// and the shell's own resources (the page interface script, the window icon).

#include <string_view>

#include "shell/app_config.hpp"
#include "shell/asset_table.hpp"
#include "util/result.hpp"

namespace shell {

struct AppContext {
  AppConfig config;
  AssetTable assets;
  std::string_view page_interface_script;  // injected into every page of our scheme
  std::string_view window_icon_png;        // the default window icon (32 x 32 RGBA)
};

// Builds the context from what the build compiled in. Touches nothing shared; any thread (the
// start-up runs it on a thread of its own with an 8 MiB stack). Fails only when the compiled-in
// configuration is malformed, which is a fault of the build.
util::Result<AppContext> build_app_context();

}  // namespace shell

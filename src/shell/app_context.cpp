/*
 * Parses the embedded configuration, then wraps the embedded assets in a table and insists on
 * /index.html, the page AssetTable::resolve falls back to; the first failure is returned as an
 * error text.
 */
#include "shell/app_context.hpp"

namespace shell {
namespace generated {
std::string_view resource_page_interface();
std::string_view resource_window_icon();
}  // namespace generated

util::Result<AppContext> build_app_context() {
  auto config = embedded_app_config();
  if (!config) return util::make_error(config.error());
  AssetTable assets(generated::embedded_assets());
  if (!assets.find("/index.html")) return util::make_error("the embedded front end has no /index.html");
  return AppContext{std::move(*config), assets, generated::resource_page_interface(),
                    generated::resource_window_icon()};
}

}  // namespace shell

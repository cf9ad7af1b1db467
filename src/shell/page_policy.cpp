#include "shell/page_policy.hpp"

namespace shell {
namespace {

// Styles allow inline declarations because the chart kit and React set element styles; no
// inline or remote script runs, nothing may be framed, and the page reaches only its own origin.
constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; worker-src 'self'; media-src 'self'; object-src 'none'; "
    "frame-src 'none'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// A worker runs under the policy served with its own script, not the page's. Scripts are served
// with the strict worker policy, so any script started as a worker stays unable to evaluate text;
// the script runtime compiles user scripts with `new Function`, so its worker alone may evaluate.
constexpr std::string_view kScriptPolicy =
    "default-src 'self'; script-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'";
constexpr std::string_view kScriptWorkerPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-eval'; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'";

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string app_url(std::string_view relative) {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  std::string url(kAppOrigin);
  url += '/';
  url += relative;
  return url;
}

bool is_own_page(std::string_view uri) {
  if (uri.size() <= kAppOrigin.size() || uri.substr(0, kAppOrigin.size()) != kAppOrigin) return false;
  char next = uri[kAppOrigin.size()];
  return next == '/';
}

bool is_script_worker(std::string_view path) {
  return path.substr(0, 20) == "/assets/pine.worker-" && ends_with(path, ".js");
}

std::string_view content_security_policy_for(std::string_view path) {
  if (is_script_worker(path)) return kScriptWorkerPolicy;
  if (ends_with(path, ".html")) return kPagePolicy;
  if (ends_with(path, ".js") || ends_with(path, ".mjs")) return kScriptPolicy;
  return {};
}

}  // namespace shell

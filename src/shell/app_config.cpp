/*
 * Turns two JSON texts into one AppConfig and answers permission questions against the grant it
 * holds. Parsing stops at the first bad required setting, going from identity to the single window
 * to the updater; the capability comes last and its settings are optional. Required texts and
 * integers fail when absent, while lists come back empty, so the caller decides whether empty is
 * acceptable. permits keeps no state and judges only the Capability it is given.
 */
#include "shell/app_config.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace shell {
namespace generated {
std::string_view resource_app_config();
std::string_view resource_capability();
}  // namespace generated

namespace {

using nlohmann::json;

// Operations of the default core set that the shell implements.
constexpr std::array<std::string_view, 4> kCoreDefault = {
    "core:app:allow-version", "core:event:allow-listen", "core:window:allow-is-fullscreen",
    "core:window:allow-toggle-maximize"};

// An absent key and a value of another type give the same error, which names the key.
util::Result<std::string> text_at(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return util::make_error(std::string("configuration: missing text ") + key);
  return it->get<std::string>();
}

// Only JSON integers pass: 1440 is accepted, while 1440.0 and "1440" are reported as missing.
util::Result<int> int_at(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) {
    return util::make_error(std::string("configuration: missing integer ") + key);
  }
  return it->get<int>();
}

// Has no error path for a missing key or a non-array: both give an empty list. Elements that are
// not strings are skipped, so ["a", 1, "b"] yields "a" and "b".
std::vector<std::string> texts_at(const json& obj, const char* key) {
  std::vector<std::string> out;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// Only a trailing * is a wildcard: "main*" matches "main" and "main-2", while "ma*n" matches just
// that literal label.
bool label_matches(std::string_view pattern, std::string_view label) {
  if (pattern == "*") return true;
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    // substr clamps to a label shorter than the prefix, so such a label compares unequal.
    return label.substr(0, pattern.size()) == pattern;
  }
  return pattern == label;
}

}  // namespace

util::Result<AppConfig> parse_app_config(std::string_view app_json, std::string_view capability_json) {
  // The false argument makes a syntax error yield a discarded value instead of an exception, which
  // the checks below turn into an error result.
  json app = json::parse(app_json, nullptr, false);
  json cap = json::parse(capability_json, nullptr, false);
  if (app.is_discarded() || !app.is_object()) return util::make_error("configuration: app.json is not a JSON object");
  if (cap.is_discarded() || !cap.is_object()) return util::make_error("configuration: capability is not a JSON object");

  AppConfig c;
  for (auto [key, field] : {std::pair{"productName", &c.product_name}, std::pair{"version", &c.version},
                            std::pair{"identifier", &c.identifier}}) {
    auto v = text_at(app, key);
    if (!v) return util::make_error(v.error());
    *field = std::move(*v);
  }
  const json pkg = app.value("package", json::object());
  c.package_name = pkg.value("name", "");
  c.authors = texts_at(pkg, "authors");
  c.description = pkg.value("description", "");

  // The copy must stay alive because w refers into it. A missing "app" or "windows" becomes an
  // empty array, which the size check rejects.
  const json windows = app.value("app", json::object()).value("windows", json::array());
  if (!windows.is_array() || windows.size() != 1 || !windows[0].is_object()) {
    return util::make_error("configuration: exactly one window is expected");
  }
  const json& w = windows[0];
  for (auto [key, field] : {std::pair{"label", &c.main_window.label}, std::pair{"url", &c.main_window.url},
                            std::pair{"title", &c.main_window.title}}) {
    auto v = text_at(w, key);
    if (!v) return util::make_error(v.error());
    *field = std::move(*v);
  }
  for (auto [key, field] : {std::pair{"width", &c.main_window.width}, std::pair{"height", &c.main_window.height},
                            std::pair{"minWidth", &c.main_window.min_width},
                            std::pair{"minHeight", &c.main_window.min_height}}) {
    auto v = int_at(w, key);
    if (!v) return util::make_error(v.error());
    *field = *v;
  }
  c.main_window.focus = w.value("focus", true);

  const json updater = app.value("plugins", json::object()).value("updater", json::object());
  c.updater.endpoints = texts_at(updater, "endpoints");
  c.updater.public_key = updater.value("pubkey", "");
  // Missing endpoints arrive here as an empty list, so this check covers both absent and empty
  // settings.
  if (c.updater.endpoints.empty() || c.updater.public_key.empty()) {
    return util::make_error("configuration: the updater needs endpoints and pubkey");
  }

  c.capability.windows = texts_at(cap, "windows");
  c.capability.permissions = texts_at(cap, "permissions");
  c.capability.local = cap.value("local", true);
  c.capability.remote = cap.value("remote", false);
  return c;
}

util::Result<AppConfig> embedded_app_config() {
  return parse_app_config(generated::resource_app_config(), generated::resource_capability());
}

bool permits(const Capability& capability, std::string_view label, std::string_view permission) {
  if (!capability.local) return false;
  bool window_ok = std::any_of(capability.windows.begin(), capability.windows.end(),
                               [&](const std::string& p) { return label_matches(p, label); });
  if (!window_ok) return false;
  for (const std::string& granted : capability.permissions) {
    if (granted == permission) return true;
    // The set name stands for the operations in kCoreDefault only: "core:window:allow-close" is
    // not among them and must be listed by itself.
    if (granted == "core:default" &&
        std::find(kCoreDefault.begin(), kCoreDefault.end(), permission) != kCoreDefault.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace shell

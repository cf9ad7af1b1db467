/*
 * Checks a JSON manifest field by field and copies it into plain structs, stopping at the first
 * problem with a text that names it.
 */
#include "shell/updater/manifest.hpp"

#include <nlohmann/json.hpp>

namespace shell::updater {
namespace {

// Null counts as absent: `"notes": null` passes and leaves `out` empty, while `"notes": 5` fails
// even though the key is optional. An empty string passes as a value.
bool read_text(const nlohmann::json& obj, const char* key, std::string& out, bool required) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

util::Result<ReleaseManifest> parse_release_manifest(std::string_view json_text) {
  auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return util::make_error("更新清单不是有效的 JSON 对象");
  ReleaseManifest m;
  if (!read_text(doc, "version", m.version, true)) return util::make_error("更新清单缺少有效的 version");
  if (!read_text(doc, "notes", m.notes, false)) return util::make_error("更新清单的 notes 不是文本");
  if (!read_text(doc, "pub_date", m.pub_date, false)) return util::make_error("更新清单的 pub_date 不是文本");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return util::make_error("更新清单缺少 platforms");
  // One malformed entry rejects the whole manifest, even when it belongs to a platform other than
  // the running one.
  for (auto& [key, entry] : platforms->items()) {
    PlatformPackage pkg;
    if (!entry.is_object() || !read_text(entry, "url", pkg.url, true) ||
        !read_text(entry, "signature", pkg.signature, true)) {
      return util::make_error("更新清单中平台 " + key + " 的 url 或 signature 无效");
    }
    m.platforms.emplace(key, std::move(pkg));
  }
  return m;
}

// Chosen when compiling, so it names the build's architecture, not the machine's. The spelling
// must match the manifest's keys exactly.
std::string current_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

}  // namespace shell::updater

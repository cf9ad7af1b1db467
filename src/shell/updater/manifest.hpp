#pragma once
// The release manifest that each update endpoint serves ("latest.json").

#include <map>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace shell::updater {

struct PlatformPackage {
  std::string url;        // where the package is downloaded
  std::string signature;  // the package's minisign signature (Base64 of the signature file)
};

struct ReleaseManifest {
  std::string version;
  std::string notes;     // empty when absent
  std::string pub_date;  // empty when absent
  std::map<std::string, PlatformPackage> platforms;  // keyed like "linux-x86_64"
};

// Reads a manifest: `version` (text) and `platforms` (object of {url, signature} texts) are
// required, `notes` and `pub_date` optional; unknown keys are ignored. Fails with a text saying
// what is missing or malformed. Pure; any thread.
util::Result<ReleaseManifest> parse_release_manifest(std::string_view json_text);

// The platform key of the running build, such as "linux-x86_64" or "linux-aarch64".
std::string current_platform_key();

}  // namespace shell::updater

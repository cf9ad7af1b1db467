#pragma once
// Semantic versions of release manifests and of the running program, ordered by semantic-version
// precedence (build metadata ignored, a pre-release ranks below its release).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace shell::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
};

// Parses "1.2.3", "v1.2.3", "1.2.3-beta.2" or "1.2.3+build.7". Fails with a text naming the input
// when it is not a semantic version. Pure; any thread.
util::Result<Version> parse_version(std::string_view text);

// Negative, zero or positive as `a` ranks below, equal to or above `b`.
int compare_versions(const Version& a, const Version& b);

// True only when `candidate` ranks strictly above `current`.
bool is_strictly_newer(const Version& candidate, const Version& current);

}  // namespace shell::updater

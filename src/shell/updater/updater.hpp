#pragma once
// The signed self-update: asks the configured endpoints (in order) for the release manifest,
// offers an update only when its version is strictly newer than the running one, downloads the
// package with progress reports, verifies its minisign signature against the configured public
// key, and only then replaces the executable atomically. Blocking: run on a worker thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater/http_fetch.hpp"
#include "util/result.hpp"

namespace shell::updater {

struct UpdaterOptions {
  std::vector<std::string> endpoints;  // tried in this order
  std::string public_key;              // as configured: Base64 of the minisign public-key file
  std::string current_version;         // the running program's version
  std::string platform_key;            // which manifest entry applies, such as "linux-x86_64"
  std::filesystem::path install_path;  // the executable that an update replaces
  TransferLimits limits;
};

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;
};

// A download event for the page: "Started" (with the content length when the server sent one),
// "Progress" (bytes received since the previous event), "Finished".
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;
  std::uint64_t chunk_length = 0;
};
using DownloadEventSink = std::function<void(const DownloadEvent&)>;

class Updater {
 public:
  explicit Updater(UpdaterOptions options);

  // Asks each endpoint in turn until one answers a readable manifest; a failing endpoint (network,
  // status, body) moves on to the next. Answers none when that manifest's version is not strictly
  // newer, the offer when it is; fails when no endpoint answered, when a version is not a semantic
  // version, or when a newer release has no package for this platform.
  util::Result<std::optional<UpdateOffer>> check() const;

  // Downloads the offer's package beside the executable, reporting events to `sink` (any thread:
  // the calling one), verifies the signature and installs it. Nothing is replaced unless the
  // signature verifies; a failure removes the download and leaves the program as it was.
  util::Status download_and_install(const UpdateOffer& offer, const DownloadEventSink& sink) const;

 private:
  UpdaterOptions options_;
};

}  // namespace shell::updater

#pragma once
// The updater's two HTTP transfers over libcurl: a bounded text fetch (the manifest) and a bounded
// download into a file with progress callbacks (the package). Only http and https are followed.
// Blocking: call from a worker thread, never the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace shell::updater {

struct TransferLimits {
  long connect_timeout_ms = 10'000;
  long total_timeout_ms = 30'000;  // whole transfer; downloads use `download_timeout_ms`
  long download_timeout_ms = 15 * 60'000;
  std::uint64_t max_text_bytes = 1 << 20;
  std::uint64_t max_download_bytes = 512ull << 20;
};

// GETs `url` and answers the body of a 2xx answer. Fails on a transport error, another status, or
// a body above the limit, with a text naming the address.
util::Result<std::string> fetch_text(const std::string& url, const TransferLimits& limits);

struct DownloadCallbacks {
  std::function<void(std::optional<std::uint64_t> content_length)> started;  // once, before data
  std::function<void(std::uint64_t chunk_length)> progress;                  // per received chunk
};

// Downloads `url` into `target` (created or truncated). Fails like `fetch_text`; on failure the
// partly written file is left for the caller to remove.
util::Status download_file(const std::string& url, const std::filesystem::path& target,
                           const TransferLimits& limits, const DownloadCallbacks& callbacks);

}  // namespace shell::updater

#pragma once
// The front end embedded in the executable: every file of the web build, Brotli-compressed at
// build time, keyed by absolute path ("/index.html", "/assets/index-bKZrAZi8.js"). Read-only and
// immutable for the life of the process; any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace shell {

struct AssetEntry {
  const char* path;        // absolute, such as "/index.html"
  const char* data;        // Brotli-compressed content
  std::size_t size;        // compressed size
  std::size_t raw_size;    // decompressed size
};

class AssetTable {
 public:
  // `entries` sorted by path (the generator writes them so) and outliving the table.
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // The entry stored under exactly `path`, or null.
  const AssetEntry* find(std::string_view path) const;

  // The entry that serves a request for `path`: the exact path, else the first that exists of
  // `path` + ".html", `path` + "/index.html" and "/index.html". Null only when the table has none
  // of them (a table without an index page).
  const AssetEntry* resolve(std::string_view path) const;

  // The decompressed content of `entry`. Fails only on a corrupt entry.
  static util::Result<std::string> decompress(const AssetEntry& entry);

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The content type served for a path, by its extension ("text/html" for ".html", "text/javascript" for
// ".js" and ".mjs", and so on; "application/octet-stream" when unknown). Texts are UTF-8.
std::string_view content_type_for(std::string_view path);

namespace generated {
// The table generated from the web build (or the placeholder page when there is none).
std::span<const AssetEntry> embedded_assets();
}  // namespace generated

}  // namespace shell

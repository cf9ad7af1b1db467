/*
 * Looks up embedded files by path, unpacks them and names their content type. resolve builds on
 * find, and the entry it returns can be passed to decompress. Lookups return pointers into the
 * caller's span, so nothing is copied until decompression.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace shell {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // Binary search, so entries must be sorted by byte order of path. lower_bound gives the first
  // entry not below the path, hence the equality check after it.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it == entries_.end() || std::string_view(it->path) != path) return nullptr;
  return &*it;
}

// For "/settings" this tries "/settings", "/settings.html", "/settings/index.html" and finally
// "/index.html".
const AssetEntry* AssetTable::resolve(std::string_view path) const {
  if (const AssetEntry* e = find(path)) return e;
  std::string candidate(path);
  candidate += ".html";
  if (const AssetEntry* e = find(candidate)) return e;
  candidate.assign(path);
  candidate += "/index.html";
  if (const AssetEntry* e = find(candidate)) return e;
  return find("/index.html");
}

util::Result<std::string> AssetTable::decompress(const AssetEntry& entry) {
  std::string out(entry.raw_size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written; content shorter than
  // raw_size is caught by the second check below.
  size_t decoded = out.size();
  auto rc = BrotliDecoderDecompress(entry.size, reinterpret_cast<const uint8_t*>(entry.data), &decoded,
                                    reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.raw_size) {
    return util::make_error(std::string("embedded asset is corrupt: ") + entry.path);
  }
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  // Only the last path segment counts, so "/v1.2/readme" has no extension. Matching is
  // case-sensitive: ".PNG" gets the fallback type.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (ext == e) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace shell

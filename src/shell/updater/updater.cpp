/*
 * Finds a newer release and installs its package, in two separate calls that share only the
 * options. A check walks the endpoints until one manifest can be read, and turns it into an offer
 * holding everything the install needs. The install step takes that offer, streams the package to
 * a staging path, reads it back, verifies it and only then hands the staged path to the installer.
 * Both calls block and report failures as texts in the result.
 */
#include "shell/updater/updater.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/updater/installer.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/version.hpp"

namespace shell::updater {
namespace {

// The last path segment of a URL, without query or fragment.
std::string url_file_name(const std::string& url) {
  // Cutting the query first matters, because a slash inside it would otherwise win the search:
  // "a/app.bin?x=b/c" gives "app.bin", not "c".
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loads the whole file into memory, since the signature check takes the complete content at once.
util::Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return util::make_error("无法读取更新文件: " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  if (!in && !in.eof()) return util::make_error("无法读取更新文件: " + path.string());
  return std::move(out).str();
}

// Coalesces curl's small chunks so the page receives a few hundred events, not thousands.
class ProgressBatcher {
 public:
  // Only a reference to the sink is kept, so the sink must outlive the batcher.
  explicit ProgressBatcher(const DownloadEventSink& sink) : sink_(sink) {}
  // With chunks of 16 KiB, the sixteenth brings the sum to 262144 bytes and sends one event for
  // all of them.
  void add(std::uint64_t n) {
    pending_ += n;
    if (pending_ >= kBatchBytes) flush();
  }
  void flush() {
    if (pending_ == 0) return;
    DownloadEvent e;
    e.kind = DownloadEvent::Kind::Progress;
    e.chunk_length = pending_;
    // Reset before the sink runs, so these bytes are not counted into a later event.
    pending_ = 0;
    sink_(e);
  }

 private:
  static constexpr std::uint64_t kBatchBytes = 256 * 1024;
  const DownloadEventSink& sink_;
  std::uint64_t pending_ = 0;
};

}  // namespace

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {}

util::Result<std::optional<UpdateOffer>> Updater::check() const {
  auto current = parse_version(options_.current_version);
  if (!current) return util::make_error(current.error());
  if (options_.endpoints.empty()) return util::make_error("没有配置更新地址");
  std::string last_error;
  for (const std::string& endpoint : options_.endpoints) {
    auto body = fetch_text(endpoint, options_.limits);
    if (!body) {
      last_error = body.error();
      continue;
    }
    auto manifest = parse_release_manifest(*body);
    if (!manifest) {
      last_error = manifest.error() + ": " + endpoint;
      continue;
    }
    auto offered = parse_version(manifest->version);
    // An unreadable version ends the check, unlike a failed fetch or manifest, which moves on to
    // the next endpoint.
    if (!offered) return util::make_error(offered.error());
    // The first readable manifest decides: when it offers nothing newer, later endpoints are not
    // asked.
    if (!is_strictly_newer(*offered, *current)) return std::optional<UpdateOffer>();
    auto pkg = manifest->platforms.find(options_.platform_key);
    if (pkg == manifest->platforms.end()) {
      return util::make_error("新版本 " + manifest->version + " 没有适用于 " + options_.platform_key + " 的安装包");
    }
    UpdateOffer offer{manifest->version, options_.current_version, manifest->notes,
                      manifest->pub_date, pkg->second.url, pkg->second.signature};
    return std::optional<UpdateOffer>(std::move(offer));
  }
  // Reached only when each endpoint failed; the text is that of the last one tried.
  return util::make_error(last_error);
}

util::Status Updater::download_and_install(const UpdateOffer& offer, const DownloadEventSink& sink) const {
  auto key = parse_minisign_public_key(options_.public_key);
  if (!key) return util::make_error(key.error());
  // Key and target are checked before the download starts, so these failures cost no traffic and
  // leave no staged file.
  if (auto st = check_installable(options_.install_path); !st) return st;

  std::filesystem::path staged = staging_path_for(options_.install_path);
  auto discard = [&](std::string text) {
    std::error_code ec;
    // The error-code overload does not throw, so a failed removal cannot hide the error being
    // reported.
    std::filesystem::remove(staged, ec);
    return util::Status(util::make_error(std::move(text)));
  };
  ProgressBatcher batcher(sink);
  DownloadCallbacks callbacks;
  callbacks.started = [&](std::optional<std::uint64_t> length) {
    DownloadEvent e;
    e.kind = DownloadEvent::Kind::Started;
    e.content_length = length;
    sink(e);
  };
  callbacks.progress = [&](std::uint64_t n) { batcher.add(n); };
  if (auto st = download_file(offer.url, staged, options_.limits, callbacks); !st) return discard(st.error());
  // Sends the remainder below one batch, so the progress lengths add up before Finished goes out.
  batcher.flush();
  DownloadEvent finished;
  finished.kind = DownloadEvent::Kind::Finished;
  // Finished means only that the bytes have arrived; verification and installation follow, and
  // their outcome is the returned status.
  sink(finished);

  auto bytes = read_file(staged);
  if (!bytes) return discard(bytes.error());
  std::string file_name = url_file_name(offer.url);
  auto verified = verify_minisign(*key, offer.signature, *bytes, std::string_view(file_name));
  if (!verified) return discard(verified.error());
  return install_staged(staged, options_.install_path);
}

}  // namespace shell::updater

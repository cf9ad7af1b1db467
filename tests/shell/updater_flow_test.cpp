// The whole update road against a loopback release server: endpoint order, the strictly-newer
// rule, download events, verification before replacement, and the atomic install.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "minisign_signer.hpp"
#include "shell/updater/updater.hpp"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;
using shell_test::MinisignSigner;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Serves one manifest and one package from a thread of its own. The handlers read the public
// fields on each request without a lock, so a test may change them only between requests.
class ReleaseServer {
 public:
  ReleaseServer() {
    // The port is bound before the thread starts, so url() is valid as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++manifest_hits;
      res.status = manifest_status;
      res.set_content(manifest, "application/json");
    });
    server_.Get("/pkg/tivoro-desktop", [this](const httplib::Request&, httplib::Response& res) {
      // A chunked answer carries no Content-Length, which is how a test gets a download of unknown
      // size. The provider writes the whole package in one call and then ends the stream.
      if (!send_length) {
        res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
          sink.write(package.data(), package.size());
          sink.done();
          return true;
        });
        return;
      }
      res.set_content(package, "application/octet-stream");
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the loop runs would be lost and leave the loop running forever.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ReleaseServer() {
    // Stopping makes the listening call return. Joining first would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::string manifest;
  int manifest_status = 200;
  int manifest_hits = 0;
  std::string package;
  bool send_length = true;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A loopback address nothing listens on: a port bound and released without listening.
std::string closed_endpoint() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which asks the system for a free one, and getsockname then reads back
  // which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/latest.json";
}

class UpdaterFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("tivoro-updater-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = dir_ / "tivoro-desktop";
    std::ofstream(target_) << "old program";
    fs::permissions(target_, fs::perms(0755));
    // 700 * 1024 + 11 = 716811 bytes, enough that the body need not arrive in one piece.
    server_.package = std::string(700 * 1024, 'p') + "new program";
    // The signature covers the package as it is now, so a test that changes the package has to
    // publish again.
    publish("0.2.3", signer_.sign(server_.package));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The values are pasted into the JSON without escaping, so they must hold no quotes or
  // backslashes. Base64 signatures and version numbers have none.
  void publish(const std::string& version, const std::string& signature) {
    server_.manifest = R"({"version":")" + version + R"(","notes":"修复","pub_date":"2025-01-02T00:00:00Z",)" +
                       R"("platforms":{"linux-test":{"url":")" + server_.url("/pkg/tivoro-desktop") +
                       R"(","signature":")" + signature + R"("}}})";
  }
  Updater updater(std::vector<std::string> endpoints, const std::string& current = "0.2.2") {
    UpdaterOptions o;
    o.endpoints = std::move(endpoints);
    o.public_key = signer_.public_key_config();
    o.current_version = current;
    // Must equal the platform name written by publish, or a newer release ends in an error instead
    // of an offer.
    o.platform_key = "linux-test";
    o.install_path = target_;
    return Updater(std::move(o));
  }
  // Lists whatever lies beside the program, so a temporary file left in the install folder shows
  // up here.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir_)) {
      if (e.path() != target_) out.push_back(e.path());
    }
    return out;
  }

  MinisignSigner signer_;
  ReleaseServer server_;
  fs::path dir_;
  fs::path target_;
};

TEST_F(UpdaterFlow, OffersOnlyStrictlyNewerVersions) {
  struct Row {
    std::string published;
    std::string running;
    bool offered;
  };
  // An equal or older version gives an empty offer, not an error. 0.3.0-beta.1 is offered because
  // 0.3.0 is above 0.2.2, and the beta suffix ranks it below 0.3.0 only.
  const Row rows[] = {{"0.2.3", "0.2.2", true}, {"0.2.2", "0.2.2", false}, {"0.2.1", "0.2.2", false},
                      {"0.3.0-beta.1", "0.2.2", true}};
  for (const Row& r : rows) {
    publish(r.published, signer_.sign(server_.package));
    auto offer = updater({server_.url("/latest.json")}, r.running).check();
    ASSERT_TRUE(offer) << offer.error();
    // There are two layers: the result says whether the check worked, and the optional inside says
    // whether there is something to install.
    ASSERT_EQ(offer->has_value(), r.offered) << r.published << " over " << r.running;
    if (r.offered) {
      EXPECT_EQ((*offer)->version, r.published);
      EXPECT_EQ((*offer)->current_version, r.running);
      EXPECT_EQ((*offer)->notes, "修复");
    }
  }
}

TEST_F(UpdaterFlow, TriesEndpointsInOrder) {
  // First endpoint unreachable, then answering 500: the second one is used each time.
  auto offer = updater({closed_endpoint(), server_.url("/latest.json")}).check();
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_TRUE(offer->has_value());

  ReleaseServer failing;
  failing.manifest_status = 500;
  offer = updater({failing.url("/latest.json"), server_.url("/latest.json")}).check();
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_TRUE(offer->has_value());
  // One hit shows that the failing server really was asked, and was not asked again before moving
  // on.
  EXPECT_EQ(failing.manifest_hits, 1);

  // A first endpoint that answers stops the search: the mirror is not asked.
  int before = server_.manifest_hits;
  ReleaseServer mirror;
  offer = updater({server_.url("/latest.json"), mirror.url("/latest.json")}).check();
  ASSERT_TRUE(offer);
  EXPECT_EQ(server_.manifest_hits, before + 1);
  EXPECT_EQ(mirror.manifest_hits, 0);

  // Both failing is an error, never "no update".
  failing.manifest = "not json";
  failing.manifest_status = 200;
  EXPECT_FALSE(updater({closed_endpoint(), failing.url("/latest.json")}).check().ok());
}

TEST_F(UpdaterFlow, NewerReleaseWithoutThisPlatformIsAnError) {
  // 9.0.0 is above the running 0.2.2, so the check gets as far as looking up the platform, and the
  // error has to name the missing one.
  server_.manifest = R"({"version":"9.0.0","platforms":{"darwin-aarch64":{"url":"x","signature":"y"}}})";
  auto offer = updater({server_.url("/latest.json")}).check();
  ASSERT_FALSE(offer.ok());
  EXPECT_NE(offer.error().find("linux-test"), std::string::npos);
}

TEST_F(UpdaterFlow, DownloadsVerifiesAndReplacesAtomically) {
  for (bool send_length : {true, false}) {
    // The first pass replaced the program, so the old text is put back. Truncating the file keeps
    // its mode, which the permission check below depends on.
    std::ofstream(target_, std::ios::trunc) << "old program";
    server_.send_length = send_length;
    auto u = updater({server_.url("/latest.json")});
    auto offer = u.check();
    ASSERT_TRUE(offer && offer->has_value());
    std::vector<DownloadEvent> events;
    auto st = u.download_and_install(**offer, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(st) << st.error();

    // Started, at least one Progress and Finished. The loop below skips the first and last event
    // and relies on this.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    EXPECT_EQ(events.front().content_length.has_value(), send_length);
    if (send_length) {
      EXPECT_EQ(*events.front().content_length, server_.package.size());
    }
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
      received += events[i].chunk_length;
    }
    // Each Progress event carries the size of its own piece, not a running total, so the pieces
    // must add up to the package.
    EXPECT_EQ(received, server_.package.size());
    EXPECT_EQ(read_all(target_), server_.package);
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(UpdaterFlow, NothingIsReplacedUnlessTheSignatureVerifies) {
  MinisignSigner stranger;
  MinisignSigner::Options other_file;
  // The signer's own key signs this comment, so the signatures themselves are valid and the
  // refusal has to come from the file name.
  other_file.trusted_comment = "timestamp:1\tfile:something-else";
  const std::string signatures[] = {
      stranger.sign(server_.package),                 // another key
      signer_.sign(server_.package + "tampered"),     // another package
      signer_.sign(server_.package, other_file),      // trusted comment names another file
      "bm90IGEgc2lnbmF0dXJl",                         // not a signature file
  };
  for (const std::string& sig : signatures) {
    publish("0.2.3", sig);
    auto u = updater({server_.url("/latest.json")});
    auto offer = u.check();
    // The check still makes an offer with a bad signature, because verification belongs to the
    // install step.
    ASSERT_TRUE(offer && offer->has_value());
    auto st = u.download_and_install(**offer, [](const DownloadEvent&) {});
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(read_all(target_), "old program");
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(UpdaterFlow, UnwritableInstallDirectoryFailsBeforeDownloading) {
  // Root ignores permission bits, so the folder would stay writable and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any directory";
  // Creating or renaming a file needs write permission on its folder, so the mode of the program
  // itself does not help here.
  fs::permissions(dir_, fs::perms(0555));
  auto u = updater({server_.url("/latest.json")});
  auto offer = u.check();
  ASSERT_TRUE(offer && offer->has_value());
  int events = 0;
  auto st = u.download_and_install(**offer, [&](const DownloadEvent&) { ++events; });
  // Restored before the expectations, since TearDown could not delete the program from a read-only
  // folder.
  fs::permissions(dir_, fs::perms(0755));
  EXPECT_FALSE(st.ok());
  // Not even Started was reported, so the folder was found unwritable before the download began.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(read_all(target_), "old program");
}

}  // namespace
}  // namespace shell::updater

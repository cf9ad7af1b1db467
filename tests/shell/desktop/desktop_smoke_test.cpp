// The real tivoro-desktop under a private Xvfb display with temporary XDG directories, driven by
// its test-build self-check: the main window's size and minimum size, the database in the data
// directory, a rendered (not blank) screen, an invoke round trip with a result and with a
// rejection text, and one event reaching two windows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Child {
  pid_t pid = -1;
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  ~Child() { stop(); }
};

// Starts `argv` with `env` added to this process's environment; output goes to `log`.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
            int extra_fd = -1) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  if (extra_fd >= 0) ::dup2(extra_fd, 3);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

std::string run_capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

bool wait_for_file(const fs::path& path, const Child& app, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return true;
    int status = 0;
    if (::waitpid(app.pid, &status, WNOHANG) == app.pid) return false;  // the program ended early
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class DesktopSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tivoro-desktop-smoke-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"data", "config", "cache", "runtime"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    log_ = root_ / "output.log";
    if (::system("command -v Xvfb >/dev/null && command -v import >/dev/null && command -v convert >/dev/null") != 0) {
      GTEST_SKIP() << "Xvfb and ImageMagick are needed (scripts/bootstrap.sh installs them)";
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    xvfb_.pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {}, log_, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    display_ = ":" + number;
  }
  void TearDown() override {
    app_.stop();
    xvfb_.stop();
    if (!HasFailure()) fs::remove_all(root_);
  }

  std::vector<std::string> environment() const {
    return {"DISPLAY=" + display_,
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "NO_AT_BRIDGE=1",
            "GTK_A11Y=none"};
  }

  fs::path root_;
  fs::path log_;
  std::string display_;
  Child xvfb_;
  Child app_;
};

TEST_F(DesktopSmoke, StartsShowsThePageAndServesInvokeAndEvents) {
  fs::path report_path = root_ / "self-check.json";
  app_.pid = spawn({TIVORO_DESKTOP_EXE, "--self-check=" + report_path.string()}, environment(), log_);
  ASSERT_TRUE(wait_for_file(report_path, app_, std::chrono::seconds(45)))
      << "no self-check report; program output:\n" << run_capture("cat " + log_.string());
  std::ifstream in(report_path);
  json report = json::parse(in, nullptr, false);
  ASSERT_TRUE(report.is_object());

  // The main window opens at 1440 x 900 and cannot be made smaller than 1024 x 640.
  EXPECT_EQ(report["initialSize"], json::array({1440, 900}));
  EXPECT_EQ(report["shrunkSize"], json::array({1024, 640}));
  EXPECT_EQ(report["finalSize"], json::array({1440, 900}));

  // The data directory resolves under XDG_DATA_HOME by the identifier, with the database in it.
  fs::path data_dir = root_ / "data" / "cn.tivoro.desktop";
  EXPECT_EQ(report["dataDir"], data_dir.string());
  EXPECT_TRUE(fs::exists(data_dir / "tivoro.sqlite3")) << run_capture("cat " + log_.string());

  // Invoke: a program command answers its result, an unknown name the shell's rejection text;
  // the shell's own operations answer through the same envelope.
  const json& page = report["pages"]["main"];
  ASSERT_TRUE(page.is_object()) << report.dump(2);
  EXPECT_TRUE(page["config"].is_object()) << page.dump(2);
  if (page["config"].is_object()) EXPECT_EQ(page["config"].value("default_symbol", ""), "300750.SZ");
  EXPECT_EQ(page["unknownError"], "Command no_such_command not found");
  EXPECT_EQ(page["unknownPluginError"], "Command plugin:nothing|here not found");
  EXPECT_EQ(page["version"], "0.2.2");
  EXPECT_EQ(page["fullscreen"], false);
  EXPECT_EQ(page["language"], "zh-CN");
  EXPECT_EQ(page["localStorage"], "kept");
  EXPECT_EQ(page["blocked"], true) << "window.open must be refused";

  // The page opens a detached tab window (960 x 600 at least) under the label it is answered;
  // a storage key of another form is refused before any window opens.
  ASSERT_TRUE(page["detached"].is_string()) << page.dump(2);
  std::string label = page["detached"];
  EXPECT_EQ(label.rfind("tab-win-", 0), 0u);
  EXPECT_EQ(report["detachedWindows"][label], json::array({960, 600})) << report.dump(2);
  EXPECT_EQ(report["detachedWindows"].size(), 1u);
  EXPECT_EQ(page["badKeyError"], "创建独立标签窗口失败: 标签存储键格式无效");

  // One emitted event reaches both windows with its payload intact; labels stay unique.
  EXPECT_EQ(report["peerCreated"], true);
  EXPECT_EQ(report["duplicateLabelError"], "a window with label `self-check-peer` already exists");
  json payload = {{"n", 1}, {"text", "事件"}};
  EXPECT_EQ(report["events"]["main"], payload);
  EXPECT_EQ(report["events"]["self-check-peer"], payload);

  // The screen shows a rendered page, not one flat colour.
  fs::path shot = root_ / "screen.png";
  ASSERT_EQ(::system(("import -display " + display_ + " -window root " + shot.string()).c_str()), 0);
  double deviation = std::atof(
      run_capture("convert " + shot.string() + " -colorspace Gray -format '%[fx:standard_deviation]' info:").c_str());
  EXPECT_GT(deviation, 0.02) << "the screenshot is blank";
}

}  // namespace

// The real tivoro-desktop under a private Xvfb display with temporary XDG directories and the C
// locale, driven by its test-build self-check: the main window's size and minimum size, the
// database in the data directory, an invoke round trip with a result and with a rejection text,
// one event reaching two windows, and the embedded front end itself: no page error in any window,
// the eight seeded watchlist rows, and bars drawn on the chart canvas and on the screen. The
// screenshot, the report and the program's output are kept under the build's test-artifacts.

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
#include <set>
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
            // The C locale is where WebKitGTK would hand the page the language tag "C".
            "LANG=C",
            "LC_ALL=C",
            "LANGUAGE=",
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
  fs::path artifacts = TIVORO_TEST_ARTIFACTS_DIR;
  fs::create_directories(artifacts);
  fs::copy_file(report_path, artifacts / "self-check.json", fs::copy_options::overwrite_existing);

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
  if (page["config"].is_object()) {
    EXPECT_EQ(page["config"].value("default_symbol", ""), "300750.SZ");
  }
  EXPECT_EQ(page["unknownError"], "Command no_such_command not found");
  EXPECT_EQ(page["unknownPluginError"], "Command plugin:nothing|here not found");
  EXPECT_EQ(page["version"], "0.2.2");
  EXPECT_EQ(page["fullscreen"], false);
  EXPECT_EQ(page["language"], "zh-CN");
  EXPECT_EQ(page["localStorage"], "kept");
  EXPECT_EQ(page["blocked"], true) << "window.open must be refused";
  EXPECT_EQ(page["location"], "tivoro://localhost/index.html") << "navigation away from our pages must be refused";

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

  // The real front end, not the placeholder page embedded when web/dist was missing at build time.
  const json& front = report["frontEnd"];
  ASSERT_TRUE(front.is_object()) << "the front-end probe never reported:\n" << report.dump(2);
  ASSERT_FALSE(front.value("placeholder", true))
      << "the program embedded the placeholder page: web/dist was not built (build the tivoro_web target)";
  EXPECT_TRUE(front.value("root", false)) << front.dump(2);

  // No page error in any window from the first page script until 3 s after the chart drew:
  // uncaught errors, unhandled rejections, console errors, blocked content. The peer window's
  // deliberate errors (one of each kind) show that the recorder and WebKit's log both see them.
  std::set<std::string> canaries;
  for (const json& e : report.value("pageErrors", json::array())) {
    if (e.value("text", "").find("self-check-canary") == std::string::npos) {
      ADD_FAILURE() << "page error: " << e.dump(2);
    } else if (e.value("window", "") == "self-check-peer") {
      canaries.insert(e.value("kind", ""));
    }
  }
  EXPECT_EQ(canaries, (std::set<std::string>{"console", "error", "unhandledrejection"})) << report.dump(2);
#ifdef TIVORO_DESKTOP_LOGS_CONSOLE
  std::string logged = run_capture("grep -a 'CONSOLE.*ERROR' " + log_.string());
  EXPECT_NE(logged.find("self-check-canary"), std::string::npos) << "WebKit's console log is not in the output";
  EXPECT_EQ(run_capture("grep -a 'CONSOLE.*ERROR' " + log_.string() + " | grep -v self-check-canary"), "")
      << "WebKit logged page errors";
#endif

  // The watchlist shows the eight seeded rows in order, names included.
  const std::vector<std::pair<std::string, std::string>> seeded = {
      {"300750.SZ", "宁德时代"}, {"600519.SH", "贵州茅台"}, {"002594.SZ", "比亚迪"},   {"601318.SH", "中国平安"},
      {"000001.SZ", "平安银行"}, {"600036.SH", "招商银行"}, {"300059.SZ", "东方财富"}, {"688981.SH", "中芯国际"}};
  const json& rows = front["rows"];
  ASSERT_EQ(rows.size(), seeded.size()) << front.dump(2);
  for (std::size_t i = 0; i < seeded.size(); ++i) {
    EXPECT_EQ(rows[i].value("code", ""), seeded[i].first);
    EXPECT_NE(rows[i].value("text", "").find(seeded[i].second), std::string::npos) << rows[i].dump();
  }

  // The chart drew bars: a chart canvas holds candle-coloured pixels (read back in the page).
  const json& chart = front["chart"];
  EXPECT_TRUE(front.value("drawn", false)) << front.dump(2);
  EXPECT_FALSE(chart.contains("readError")) << chart.dump();
  EXPECT_GT(chart.value("coloured", 0), 200) << chart.dump();

  // The screen shows the main window with the chart: the screenshot is not flat, and its chart
  // region holds saturated (candle) pixels, not only the white background and grey grid.
  fs::path shot = artifacts / "screen.png";
  fs::remove(shot);
  ASSERT_EQ(::system(("import -display " + display_ + " -window root " + shot.string()).c_str()), 0);
  double deviation = std::atof(
      run_capture("convert " + shot.string() + " -colorspace Gray -format '%[fx:standard_deviation]' info:").c_str());
  EXPECT_GT(deviation, 0.02) << "the screenshot is blank";
  ASSERT_TRUE(chart["rect"].is_array() && chart["rect"].size() == 4) << chart.dump();
  std::ostringstream crop;
  crop << chart["rect"][2].get<int>() << "x" << chart["rect"][3].get<int>() << "+" << chart["rect"][0].get<int>() << "+"
       << chart["rect"][1].get<int>();
  double saturated = std::atof(run_capture("convert " + shot.string() + " -crop " + crop.str() +
                                           " +repage -colorspace HSL -channel G -separate -threshold 30% "
                                           "-format '%[fx:mean]' info:")
                                   .c_str());
  EXPECT_GT(saturated, 0.01) << "no bars in the chart region " << crop.str() << " of " << shot;
  fs::copy_file(log_, artifacts / "output.log", fs::copy_options::overwrite_existing);
}

}  // namespace

// The detached tab window: the window asked of the shell for each argument set, unique labels,
// the storage-key check, and the answers of the command through a recording application handle.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "commands/args.hpp"
#include "commands/detached_window.hpp"

namespace commands {
namespace {

// Both parts after the prefix use lowercase letters and digits, and the last has five characters,
// so this key passes the storage-key check and the other tests reach the code behind it.
constexpr const char* kKey = "fuyao_detached_tab_m3x9k2ab_q7z0c";

// The optional values start empty, so a row spells out just what it tests. The title is the last
// parameter here but the second member in the returned braces, so a call that sets a title must
// pass four placeholders before it.
DetachedWindowArgs args(std::optional<double> x = {}, std::optional<double> y = {}, std::optional<double> w = {},
                        std::optional<double> h = {}, std::string title = "300750 宁德时代") {
  return {kKey, std::move(title), x, y, w, h};
}

TEST(DetachedWindow, SizesPositionAndTitle) {
  // Infinity has no int value to convert to. Its row expects the whole position to be dropped,
  // including the valid x of 10.
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    DetachedWindowArgs in;
    int width, height;
    std::optional<int> x, y;
  };
  // Sizes are raised to the minimum, so 500 by 300 becomes 960 by 600. A position needs both
  // coordinates: x 100 alone leaves both empty, while -40 with 120 is kept and moved to 0 and 120.
  const Row rows[] = {
      {"defaults", args(), 1280, 820, {}, {}},
      {"below the minimum", args({}, {}, 500, 300), 960, 600, {}, {}},
      {"given size", args({}, {}, 1360, 860), 1360, 860, {}, {}},
      {"x without y", args(100, {}), 1280, 820, {}, {}},
      {"negative x", args(-40, 120), 1280, 820, 0, 120},
      {"non-finite y", args(10, inf), 1280, 820, {}, {}},
  };
  for (const Row& r : rows) {
    auto spec = plan_detached_window(r.in, 1700000000000);
    ASSERT_TRUE(spec) << r.name << ": " << spec.error();
    EXPECT_EQ(spec->width, r.width) << r.name;
    EXPECT_EQ(spec->height, r.height) << r.name;
    EXPECT_EQ(spec->min_width, 960) << r.name;
    EXPECT_EQ(spec->min_height, 600) << r.name;
    EXPECT_EQ(spec->x, r.x) << r.name;
    EXPECT_EQ(spec->y, r.y) << r.name;
    EXPECT_EQ(spec->url, std::string("index.html?detachedTabKey=") + kKey) << r.name;
  }
  // U+3000 is the ideographic space, so this title is blank and the product title replaces it. The
  // next line shows that a title with text keeps its outer spaces.
  EXPECT_EQ(plan_detached_window(args({}, {}, {}, {}, " \u3000\t"), 1).value().title, kProductTitle);
  EXPECT_EQ(plan_detached_window(args({}, {}, {}, {}, "  keep  "), 2).value().title, "  keep  ");
}

TEST(DetachedWindow, StorageKeyMustHaveThePagesForm) {
  for (const char* good : {kKey, "fuyao_detached_tab_0_00000", "fuyao_detached_tab_zzzzzzzzzzzzz_abcde"}) {
    EXPECT_TRUE(is_tab_storage_key(good)) << good;
  }
  // The key goes into the query of the window's url, where "&x=1" would add a parameter and "#"
  // would start a fragment. Other rows miss by one character: a last part of four or six, or a
  // first part one z longer than the longest accepted above.
  for (const char* bad : {"", "fuyao_detached_tab_", "fuyao_detached_tab_m3x9k2ab", "fuyao_detached_tab_m3x9k2ab_q7z0",
                          "fuyao_detached_tab_m3x9k2ab_q7z0cc", "fuyao_detached_tab_M3X9_q7z0c",
                          "fuyao_detached_tab_m3x9&x=1_q7z0c", "fuyao_detached_tab_m3x9_q7z0c#", "other_m3x9_q7z0c",
                          "fuyao_workspace_tabs_v1", "fuyao_detached_tab_zzzzzzzzzzzzzz_abcde"}) {
    EXPECT_FALSE(is_tab_storage_key(bad)) << bad;
    DetachedWindowArgs a = args();
    a.tab_storage_key = bad;
    auto spec = plan_detached_window(a, 5);
    ASSERT_FALSE(spec.ok()) << bad;
    // rfind with position 0 matches at the start or nowhere, so this tests the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(spec.error().rfind("创建独立标签窗口失败: ", 0), 0u);
  }
}

TEST(DetachedWindow, LabelsStayUniqueWithinOneMillisecond) {
  std::int64_t now = 4102444800000;  // later than any label handed out by the other tests
  EXPECT_EQ(next_detached_window_label(now), "tab-win-4102444800000");
  // The same time again yields the last number plus one. The later time on the next line is
  // already past that, so it is used unchanged.
  EXPECT_EQ(next_detached_window_label(now), "tab-win-4102444800001");
  EXPECT_EQ(next_detached_window_label(now + 10), "tab-win-4102444800010");

  std::set<std::string> labels;
  std::mutex m;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        auto l = next_detached_window_label(now + 20);
        // The lock comes after the label is taken. It protects the set but does not serialise the
        // calls under test.
        std::lock_guard lock(m);
        labels.insert(l);
      }
    });
  }
  for (auto& t : threads) t.join();
  // 8 threads times 100 labels, all asked for the same time. A repeated label would vanish in the
  // set and lower the count.
  EXPECT_EQ(labels.size(), 800u);
}

class RecordingApp : public shell::AppHandle {
 public:
  bool emit(const std::string&, const std::string&) override { return true; }
  util::Status create_window(const shell::WindowSpec& spec) override {
    // A refused window is not recorded, so the size of created counts successes alone.
    if (!refusal.empty()) return util::make_error(refusal);
    created.push_back(spec);
    return util::ok_status();
  }
  util::Result<std::filesystem::path> app_data_dir() const override { return std::filesystem::path("/tmp"); }
  std::string version() const override { return "0.2.2"; }
  void restart() override {}
  std::shared_ptr<app::AppState> state() const override { return nullptr; }
  void manage(std::shared_ptr<app::AppState>) override {}

  std::vector<shell::WindowSpec> created;
  std::string refusal;
};

Reply call_command(const shell::AppHandlePtr& app, const std::string& body) {
  Args a = Args::from_json_text("open_detached_tab_window", body);
  Call call{"open_detached_tab_window", a, nullptr, app};
  return open_detached_tab_window(call);
}

TEST(DetachedWindow, CommandAnswersTheLabelOrTheFailureText) {
  auto app = std::make_shared<RecordingApp>();
  // The command gets the interface pointer, while app refers to the same object and lets the test
  // read created and set refusal.
  shell::AppHandlePtr handle = app;
  auto ok = call_command(handle, std::string(R"({"tabStorageKey":")") + kKey +
                                     R"(","title":"T","x":null,"y":null,"width":1360,"height":860})");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(app->created.size(), 1u);
  // The answer is JSON text, so the label stands in quotes.
  EXPECT_EQ(*ok, "\"" + app->created[0].label + "\"");
  EXPECT_EQ(app->created[0].label.rfind("tab-win-", 0), 0u);
  EXPECT_EQ(app->created[0].width, 1360);

  app->refusal = "a window with label `tab-win-1` already exists";
  auto refused = call_command(handle, std::string(R"({"tabStorageKey":")") + kKey + R"(","title":"T"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "创建独立标签窗口失败: a window with label `tab-win-1` already exists");

  struct Row {
    const char* body;
    const char* error;
  };
  const Row rows[] = {
      {R"({"title":"T"})", "command open_detached_tab_window missing required key tabStorageKey"},
      {R"({"tabStorageKey":"fuyao_detached_tab_a_bcdef"})", "command open_detached_tab_window missing required key title"},
  };
  for (const Row& r : rows) {
    auto answer = call_command(handle, r.body);
    ASSERT_FALSE(answer.ok()) << r.body;
    EXPECT_EQ(answer.error(), r.error);
  }
  auto wrong_type = call_command(handle, R"({"tabStorageKey":"fuyao_detached_tab_a_bcdef","title":"T","x":"10"})");
  ASSERT_FALSE(wrong_type.ok());
  EXPECT_EQ(wrong_type.error().rfind("invalid args `x` for command `open_detached_tab_window`", 0), 0u);
  // Still the one window from the first call: the refusal, the missing keys and the wrong type
  // added none.
  EXPECT_EQ(app->created.size(), 1u);
}

}  // namespace
}  // namespace commands

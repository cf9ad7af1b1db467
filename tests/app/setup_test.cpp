/*
 * Checks application start-up from the data directory to the running background tasks. Preparing
 * the app opens the store, builds the services, registers the state on the handle and then starts
 * the tasks; a failure comes back as a status with a fixed text. The outer setup call turns such a
 * failure into a process exit. Tests replace the services and tasks through the options, so no
 * real client or monitor runs here.
 */
#include "app/setup/setup_app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include "app_fixture.hpp"
#include "providers/health/provider_health.hpp"
#include "test_app_handle.hpp"

namespace {

// Only names the data directory and does not create it, which leaves that to the code under test.
std::shared_ptr<app_test::TestAppHandle> handle_for(const std::filesystem::path& dir) {
  return std::make_shared<app_test::TestAppHandle>(dir / "cn.tivoro.desktop");
}

}  // namespace

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = app_test::make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SetupTest, FirstStartCreatesTheDatabaseAndRegistersTheState) {
  auto handle = handle_for(dir_);
  app::SetupOptions options;
  ASSERT_TRUE(app::prepare_app(handle, options).ok());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "cn.tivoro.desktop" / "tivoro.sqlite3"));
  auto state = handle->state();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->active_symbol.get(), "300750.SZ");
  EXPECT_EQ(state->storage->get_watchlist()->size(), 8u);
}

TEST_F(SetupTest, DefaultSymbolIsUsedAsStoredUnlessBlank) {
  struct Case {
    std::optional<std::string> stored;
    std::string expected;
  };
  // Order matters, since the rows share one store: the row without a value must come first, before
  // any set_kv. The last row shows that blanks are ignored only when testing for an empty setting;
  // the symbol keeps its leading spaces.
  const Case cases[] = {
      {std::nullopt, "300750.SZ"},
      {"   ", "300750.SZ"},
      {"\u3000", "300750.SZ"},
      {"  600519.SH", "  600519.SH"},
  };
  auto opened = storage::Storage::open(dir_ / "db.sqlite3");
  ASSERT_TRUE(opened.ok());
  for (const auto& c : cases) {
    if (c.stored) {
      ASSERT_TRUE((*opened)->set_kv("default_symbol", *c.stored).ok());
    }
    EXPECT_EQ(app::choose_default_symbol(**opened), c.expected);
  }
}

TEST_F(SetupTest, EachTaskStartsOnceAfterTheStateIsRegistered) {
  auto handle = handle_for(dir_);
  std::vector<std::string> order;
  std::mutex order_mutex;
  std::promise<void> all_started;
  std::atomic<int> started{0};
  auto task = [&](std::string name, bool own_thread) {
    // `name` is copied because the parameter is gone once `task` returns. The other captures refer
    // to locals of the test, which waits for all three tasks before it goes on to read them.
    return app::BackgroundTask{name, own_thread, [&, name](shell::AppHandlePtr app) {
                                 EXPECT_NE(app->state(), nullptr);  // registered before the spawns
                                 {
                                   std::lock_guard lock(order_mutex);
                                   order.push_back(name);
                                 }
                                 // Counting comes after the name is pushed, so when the third task
                                 // fulfils the promise, `order` is complete.
                                 if (++started == 3) all_started.set_value();
                               }};
  };
  app::SetupOptions options;
  options.build_services = [&]() -> util::Result<app::Services> {
    // Services are built before the state is registered, so a builder cannot rely on
    // handle->state().
    EXPECT_EQ(handle->state(), nullptr);
    return app::Services{};
  };
  options.background_tasks = {task("monitor", true), task("reconciler", true), task("catalog", false)};
  ASSERT_TRUE(app::prepare_app(handle, options).ok());
  all_started.get_future().wait();
  // The tasks run concurrently and may record their names in any order; sorting leaves only the
  // question of which ones ran.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"catalog", "monitor", "reconciler"}));
}

TEST_F(SetupTest, ProductionOptionsBuildEveryClientAndListTheTasksInStartOrder) {
  const auto options = app::default_setup_options();
  std::vector<std::string> names;
  for (const auto& task : options.background_tasks) names.push_back(task.name);
  EXPECT_EQ(names, (std::vector<std::string>{"market_monitor", "tail_reconciler", "catalog_sync"}));
  ASSERT_TRUE(options.build_services);
  auto services = options.build_services();  // constructors only: no request is sent
  ASSERT_TRUE(services.ok()) << services.error();
  EXPECT_TRUE(services->fuyao && services->tickflow && services->tencent && services->yahoo && services->crypto &&
              services->sina_global);
  ASSERT_NE(services->health, nullptr);
  EXPECT_EQ(services->health->snapshot().size(), 8u);  // empty: only the fixed rows, all available
}

TEST_F(SetupTest, FailuresCarryTheStartUpTexts) {
  {
    // This handle answers the directory lookup with an error, and the start-up code puts its own
    // prefix before that text.
    auto handle = std::make_shared<app_test::TestAppHandle>(util::make_error("no home"));
    auto status = app::prepare_app(handle, {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "failed to resolve app_data_dir: no home");
  }
  {
    auto handle = handle_for(dir_);
    app::SetupOptions options;
    // A service error is passed on without a prefix, and the state stays unregistered.
    options.build_services = []() -> util::Result<app::Services> { return util::make_error("构建 HTTP 客户端失败"); };
    auto status = app::prepare_app(handle, options);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "构建 HTTP 客户端失败");
    EXPECT_EQ(handle->state(), nullptr);
  }
}

TEST_F(SetupTest, UncreatableDataDirectoryEndsTheProcess) {
  // This style runs the test again in a new process instead of continuing in a plain fork, which
  // matters once other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A regular file stands where a parent directory is needed, so creating the directory fails
  // whatever rights the user has.
  std::ofstream(dir_ / "file") << "x";
  auto handle = std::make_shared<app_test::TestAppHandle>(dir_ / "file" / "cn.tivoro.desktop");
  // The pattern is matched against standard error. It is left open at the end because what follows
  // the fixed text may vary with the system.
  EXPECT_EXIT(app::setup_app(handle), ::testing::ExitedWithCode(1),
              "^failed to open sqlite storage: 无法创建数据目录: ");
}

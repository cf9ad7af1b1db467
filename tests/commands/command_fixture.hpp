#pragma once
// Calls commands the way the page does: by name with a JSON argument text, through
// commands::invoke_or_refuse, over a real state on a temporary database. Asynchronous commands
// are awaited through their resolver.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "commands/invoke.hpp"
#include "providers/health/provider_health.hpp"
#include "runtime/testing/fake_clock.hpp"
#include "shell/app_handle.hpp"
#include "storage/storage.hpp"

namespace commands::testing {

// An application handle that records emitted events and holds the managed state.
class RecordingAppHandle : public shell::AppHandle {
 public:
  bool emit(const std::string& event, const std::string& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
    return true;
  }
  util::Status create_window(const shell::WindowSpec&) override { return util::ok_status(); }
  util::Result<std::filesystem::path> app_data_dir() const override { return dir_; }
  std::string version() const override { return "0.1.0"; }
  void restart() override {}
  std::shared_ptr<app::AppState> state() const override { return state_; }
  void manage(std::shared_ptr<app::AppState> state) override { state_ = std::move(state); }

  void set_dir(std::filesystem::path dir) { dir_ = std::move(dir); }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::filesystem::path dir_;
  std::shared_ptr<app::AppState> state_;
};

struct Answer {
  bool ok = false;
  std::string payload;  // the JSON result, or the error text

  bool operator==(const Answer&) const = default;
};

inline void PrintTo(const Answer& answer, std::ostream* os) {
  *os << (answer.ok ? "ok " : "error ") << answer.payload;
}

inline Answer ok(std::string json) { return {true, std::move(json)}; }
inline Answer error(std::string text) { return {false, std::move(text)}; }

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tivoro-commands-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    auto opened = storage::Storage::open(dir_ / "tivoro.sqlite3", clock_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    storage_ = std::shared_ptr<storage::Storage>(std::move(opened).value());
    state_ = std::make_shared<app::AppState>(storage_, "300750.SZ", clock_);
    state_->health = std::make_shared<providers::health::ProviderHealth>(clock_);
    handle_->set_dir(dir_);
    handle_->manage(state_);
  }

  void TearDown() override {
    handle_->manage(nullptr);
    state_.reset();
    storage_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Calls `command` with the JSON argument text `body` and waits for its answer.
  Answer invoke(const std::string& command, const std::string& body = "{}",
                bool body_is_json = true) {
    auto answered = std::make_shared<std::promise<Answer>>();
    auto future = answered->get_future();
    InvokeRequest request;
    request.command = command;
    request.body = body;
    request.body_is_json = body_is_json;
    request.app = handle_;
    request.resolver = runtime::OnceResolver([answered](bool ok, std::string payload) {
      answered->set_value({ok, std::move(payload)});
    });
    invoke_or_refuse(request);
    return future.get();
  }

  // Calls a command that must succeed and gives its JSON result.
  std::string value_of(const std::string& command, const std::string& body = "{}") {
    Answer answer = invoke(command, body);
    EXPECT_TRUE(answer.ok) << command << " " << body << ": " << answer.payload;
    return answer.payload;
  }

  std::shared_ptr<runtime::testing::FakeClock> clock_ =
      std::make_shared<runtime::testing::FakeClock>();
  std::filesystem::path dir_;
  std::shared_ptr<storage::Storage> storage_;
  std::shared_ptr<app::AppState> state_;
  std::shared_ptr<RecordingAppHandle> handle_ = std::make_shared<RecordingAppHandle>();
};

}  // namespace commands::testing

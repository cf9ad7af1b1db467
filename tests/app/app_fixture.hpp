/*
 * Gives each test its own store in a fresh directory, opened on a clock that the test moves by
 * hand, and removes both afterwards.
 */
#pragma once
// An AppState over a store in a temporary directory, with a fake clock.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_state.hpp"
#include "runtime/testing/fake_clock.hpp"

namespace app_test {

inline std::filesystem::path make_temp_dir() {
  // mkdtemp replaces the X characters in place, so the string must be writable and the path is
  // built from it only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-app-XXXXXX").string();
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  return std::filesystem::path(pattern);
}

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    clock_ = std::make_shared<runtime::testing::FakeClock>();
    auto opened = storage::Storage::open(dir_ / "tivoro.sqlite3", clock_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    state_ = std::make_shared<app::AppState>(std::move(opened).value(), "300750.SZ", clock_);
  }
  void TearDown() override {
    // The state is let go before its directory is deleted, since it was built over the database
    // file in there.
    state_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::shared_ptr<runtime::testing::FakeClock> clock_;
  std::shared_ptr<app::AppState> state_;
};

// An unusable cache reads as none and so counts as 0, the same as an empty one.
inline std::size_t cache_size(const app::AppState& state) {
  return state.candle_cache.read([](const app::CandleCacheMap& m) { return m.size(); }).value_or(0);
}

}  // namespace app_test

/*
 * Stands in for the shell's application handle in tests that run without a window system. Members
 * that change after construction sit behind one mutex, and events() returns a copy, so a test may
 * read while other threads still emit. Emitting and creating a window report success whatever they
 * are given. Until manage() has run, state() yields a null pointer.
 */
#pragma once
// A headless application handle for tests: records emitted events and created windows, hands out
// a given data directory, and keeps the managed state. Thread-safe.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_handle.hpp"

namespace app_test {

class TestAppHandle final : public shell::AppHandle {
 public:
  explicit TestAppHandle(util::Result<std::filesystem::path> data_dir) : data_dir_(std::move(data_dir)) {}

  bool emit(const std::string& event, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload_json);
    return true;
  }
  util::Status create_window(const shell::WindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    windows_.push_back(spec.label);
    return util::ok_status();
  }
  // Needs no lock: data_dir_ is set once in the constructor, and a failed Result given there comes
  // back unchanged.
  util::Result<std::filesystem::path> app_data_dir() const override { return data_dir_; }
  std::string version() const override { return "0.1.0"; }
  void restart() override {
    std::lock_guard lock(mutex_);
    ++restarts_;
  }
  std::shared_ptr<app::AppState> state() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void manage(std::shared_ptr<app::AppState> state) override {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }

  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  util::Result<std::filesystem::path> data_dir_;
  std::shared_ptr<app::AppState> state_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::string> windows_;
  int restarts_ = 0;
};

}  // namespace app_test

/*
 * Adapts the application handle to a process without windows, passing events to the hub and
 * holding the shared application state. The hub is kept by reference and must outlive the handle.
 */
#include "harness/harness_app_handle.hpp"

#include <cstdio>
#include <utility>

namespace harness {

HarnessAppHandle::HarnessAppHandle(std::filesystem::path data_dir, std::string version,
                                   EventHub& events)
    : data_dir_(std::move(data_dir)), version_(std::move(version)), events_(events) {}

// Reports success even when no stream is subscribed.
bool HarnessAppHandle::emit(const std::string& event, const std::string& payload_json) {
  events_.emit(event, payload_json);
  return true;
}

util::Status HarnessAppHandle::create_window(const shell::WindowSpec& spec) {
  return util::make_error("the test harness cannot open window " + spec.label);
}

util::Result<std::filesystem::path> HarnessAppHandle::app_data_dir() const { return data_dir_; }

std::string HarnessAppHandle::version() const { return version_; }

void HarnessAppHandle::restart() { std::fprintf(stderr, "harness: restart requested, ignored\n"); }

// Null until manage has been called; the returned copy keeps the state alive after the lock is
// released.
std::shared_ptr<app::AppState> HarnessAppHandle::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void HarnessAppHandle::manage(std::shared_ptr<app::AppState> state) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
}

}  // namespace harness

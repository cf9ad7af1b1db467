#pragma once
// The application handle of the loopback harness: events go to the harness's event streams,
// windows cannot be opened (there is no window system), the data directory is the one given on
// the command line. Thread-safe.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "harness/event_hub.hpp"
#include "shell/app_handle.hpp"

namespace harness {

class HarnessAppHandle : public shell::AppHandle {
 public:
  HarnessAppHandle(std::filesystem::path data_dir, std::string version, EventHub& events);

  bool emit(const std::string& event, const std::string& payload_json) override;
  // Records nothing and fails: the harness has no windows to open.
  util::Status create_window(const shell::WindowSpec& spec) override;
  util::Result<std::filesystem::path> app_data_dir() const override;
  std::string version() const override;
  // The harness does not restart itself; a restart request is logged and ignored.
  void restart() override;
  std::shared_ptr<app::AppState> state() const override;
  void manage(std::shared_ptr<app::AppState> state) override;

 private:
  const std::filesystem::path data_dir_;
  const std::string version_;
  EventHub& events_;
  mutable std::mutex mutex_;
  std::shared_ptr<app::AppState> state_;
};

}  // namespace harness

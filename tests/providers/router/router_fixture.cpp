/*
 * Builds and removes the surroundings of each router test. SetUp opens a store in a new directory,
 * puts it into the application state with the fake clock, points the clients at the fake service
 * and hands the state to the recording handle. Code under test emits through that handle, perhaps
 * from another thread, and tests read copies of the events taken under the mutex.
 */
#include "providers/router/router_fixture.hpp"

#include "fakes/prefixed_clients.hpp"
#include "providers/health/provider_health.hpp"

namespace router_test {

std::vector<models::Candle> as_cn_volume(std::vector<models::Candle> bars) {
  for (auto& b : bars) b.volume *= 100;
  return bars;
}

bool RecordingAppHandle::emit(const std::string& event, const std::string& payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({event, payload_json});
  }
  cv_.notify_all();
  return true;
}

std::vector<RecordedEvent> RecordingAppHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingAppHandle::wait_for_events(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Returns only once the count is reached, so ask for no more events than the code under test is
  // sure to emit.
  cv_.wait(lock, [&] { return events_.size() >= count; });
  return events_;
}

void RouterTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-router-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  clock_ = std::make_shared<runtime::testing::FakeClock>(test_now_ms());
  auto opened = storage::Storage::open(dir_ / "tivoro.sqlite3", clock_);
  ASSERT_TRUE(opened.ok()) << opened.error();
  std::shared_ptr<storage::Storage> storage = std::move(opened).value();
  state_ = std::make_shared<app::AppState>(storage, "300750.SZ", clock_);

  state_->health = std::make_shared<providers::health::ProviderHealth>(clock_);
  fakes::point_clients_at(*state_, service_.base_url(), clock_);

  handle_ = std::make_shared<RecordingAppHandle>();
  handle_->manage(state_);
}

void RouterTest::TearDown() {
  // The handle shares ownership of the state, so both are released before the directory with the
  // database file is deleted.
  handle_.reset();
  state_.reset();
  std::filesystem::remove_all(dir_);
}

void RouterTest::set_setting(const std::string& key, const std::string& value) {
  ASSERT_TRUE(store().set_kv(key, value).ok());
}

}  // namespace router_test

#include "providers/router/router_fixture.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "fakes/prefixed_clients.hpp"
#include "providers/health/provider_health.hpp"

namespace router_test {

std::vector<models::Candle> weekday_bars(int y, int m, int d, std::size_t count, double first_close, double step) {
  std::vector<std::int64_t> days;
  for (std::int64_t day = cal::days_from_civil(y, m, d); days.size() < count; --day) {
    if (cal::weekday(day) < 5) days.push_back(day);
  }
  std::vector<models::Candle> bars;
  double close = first_close;
  for (auto it = days.rbegin(); it != days.rend(); ++it, close += step) {
    const std::int64_t s = cal::local_midnight_seconds(*it, cal::kChinaOffsetSeconds);
    bars.push_back({s, s * 1000, close - 0.5, close + 1, close - 1, close, 1000, 1000 * close});
  }
  return bars;
}

std::vector<models::Candle> as_cn_volume(std::vector<models::Candle> bars) {
  for (auto& b : bars) b.volume *= 100;
  return bars;
}

std::string tickflow_klines_body(const std::vector<models::Candle>& bars) {
  nlohmann::json data = {{"timestamp", nlohmann::json::array()}, {"open", nlohmann::json::array()},
                         {"high", nlohmann::json::array()},      {"low", nlohmann::json::array()},
                         {"close", nlohmann::json::array()},     {"volume", nlohmann::json::array()},
                         {"amount", nlohmann::json::array()}};
  for (const auto& b : bars) {
    data["timestamp"].push_back(b.date_ms);
    data["open"].push_back(b.open);
    data["high"].push_back(b.high);
    data["low"].push_back(b.low);
    data["close"].push_back(b.close);
    data["volume"].push_back(b.volume);
    data["amount"].push_back(b.turnover);
  }
  return nlohmann::json({{"data", data}}).dump();
}

std::string tencent_daily_body(const std::string& tencent_code, const std::string& member,
                               const std::vector<models::Candle>& bars) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& b : bars) {
    const cal::CivilDate date = cal::civil_from_days(*cal::china_day_of_ms(b.date_ms));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year), date.month, date.day);
    rows.push_back({text, b.open, b.close, b.high, b.low, b.volume});
  }
  return nlohmann::json({{"data", {{tencent_code, {{member, rows}}}}}}).dump();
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
  cv_.wait(lock, [&] { return events_.size() >= count; });
  return events_;
}

void RouterTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-router-XXXXXX").string();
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
  handle_.reset();
  state_.reset();
  std::filesystem::remove_all(dir_);
}

void RouterTest::set_setting(const std::string& key, const std::string& value) {
  ASSERT_TRUE(store().set_kv(key, value).ok());
}

}  // namespace router_test

#pragma once
// A real AppState over a temporary SQLite store, real service clients pointed at one loopback fake
// service (each client under its own path prefix), a fake clock, and an application handle that
// records emitted events.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "fakes/fake_service.hpp"
#include "fakes/quote_bodies.hpp"
#include "models/candle.hpp"
#include "providers/calendar.hpp"
#include "runtime/testing/fake_clock.hpp"
#include "shell/app_handle.hpp"

namespace models {
// Short failure output for bars in assertions.
inline void PrintTo(const Candle& c, std::ostream* os) {
  *os << "{t=" << c.time << " o=" << c.open << " h=" << c.high << " l=" << c.low << " c=" << c.close
      << " v=" << c.volume << "}";
}
}  // namespace models

namespace router_test {

namespace cal = providers::calendar;

using fakes::china_day_ms;
using fakes::tencent_daily_body;
using fakes::tickflow_klines_body;
using fakes::weekday_bars;

// The fake clock's day: Wednesday 6 March 2024, 10:00 China time.
inline constexpr int kYear = 2024, kMonth = 3, kDay = 6;
inline std::int64_t test_now_ms() { return china_day_ms(kYear, kMonth, kDay) + 10 * 3600 * 1000; }

// The bars as TickFlow answers them for an A-share code (volume in shares, ×100).
std::vector<models::Candle> as_cn_volume(std::vector<models::Candle> bars);

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class RecordingAppHandle final : public shell::AppHandle {
 public:
  bool emit(const std::string& event, const std::string& payload_json) override;
  util::Status create_window(const shell::WindowSpec&) override { return util::ok_status(); }
  util::Result<std::filesystem::path> app_data_dir() const override { return std::filesystem::temp_directory_path(); }
  std::string version() const override { return "0.1.0"; }
  void restart() override {}
  std::shared_ptr<app::AppState> state() const override { return state_; }
  void manage(std::shared_ptr<app::AppState> state) override { state_ = std::move(state); }

  std::vector<RecordedEvent> events() const;
  // Blocks until at least `count` events arrived (a background task emits them).
  std::vector<RecordedEvent> wait_for_events(std::size_t count) const;

 private:
  std::shared_ptr<app::AppState> state_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
};

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  app::AppState& state() { return *state_; }
  storage::Storage& store() { return *state_->storage; }
  void set_setting(const std::string& key, const std::string& value);
  // Requests that reached the fake service under `path` (exact path).
  std::size_t hits(std::string_view path) const { return service_.requests_to(path).size(); }

  fakes::FakeService service_;
  std::shared_ptr<runtime::testing::FakeClock> clock_;
  std::filesystem::path dir_;
  std::shared_ptr<app::AppState> state_;
  std::shared_ptr<RecordingAppHandle> handle_;
};

// Paths of the services as the fake sees them.
inline constexpr const char* kTickflowKlines = "/tickflow/v1/klines";
inline constexpr const char* kTickflowBatch = "/tickflow/v1/klines/batch";
inline constexpr const char* kTencentKline = "/tk/appstock/app/fqkline/get";
inline constexpr const char* kTencentQuotePrefix = "/tq/";
inline constexpr const char* kSinaMinute = "/sm/cn/api/json_v2.php/CN_MarketDataService.getKLineData";
inline constexpr const char* kBinanceKlines = "/binance/api/v3/klines";
inline constexpr const char* kBinanceTicker = "/binance/api/v3/ticker/24hr";
inline constexpr const char* kOkxCandles = "/okx/api/v5/market/candles";
inline constexpr const char* kOkxTicker = "/okx/api/v5/market/ticker";
inline constexpr const char* kSinaHqPrefix = "/sinahq/";
inline constexpr const char* kSinaForexDaily = "/sinafx/forex/api/jsonp.php/var/NewForexService.getDayKLine";
inline constexpr const char* kSinaForexMinute = "/sinafx/forex/api/jsonp.php/var/NewForexService.getMinKLine";
inline constexpr const char* kSinaFuturesDaily =
    "/sinafut/futures/api/jsonp.php/var/GlobalFuturesService.getGlobalFuturesDailyKLine";

}  // namespace router_test

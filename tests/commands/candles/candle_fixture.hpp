#pragma once
// The candle, paging and snapshot commands over a real state whose service clients all point at
// one loopback fake service (each client under its own path prefix), with the fake clock set to
// Wednesday 6 March 2024, 10:00 China time. Commands are called through the dispatch (invoke) or
// as functions.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_fixture.hpp"
#include "fakes/fake_service.hpp"
#include "fakes/quote_bodies.hpp"
#include "models/candle.hpp"
#include "models/snapshot.hpp"

namespace candles_test {

using fakes::china_day_ms;
using fakes::tickflow_klines_body;
using fakes::weekday_bars;

inline std::int64_t test_now_ms() { return china_day_ms(2024, 3, 6) + 10 * 3600 * 1000; }

// `count` bars `step_s` seconds apart from `start_s`; closes start at `first_close`, step 1.
std::vector<models::Candle> spaced_bars(std::int64_t start_s, std::int64_t step_s, std::size_t count,
                                        double first_close);

std::vector<std::int64_t> dates_of(const std::vector<models::Candle>& bars);
std::vector<models::Candle> candles_of(const nlohmann::json& list);

// Bodies in each service's wire format (TickFlow's from fakes).
std::string binance_klines_body(const std::vector<models::Candle>& bars);
// Tencent daily K-lines of whatever code is asked (forward-adjusted member).
fakes::Handler tencent_daily_for(std::vector<models::Candle> bars);

// Opens once; every wait before that blocks. Counts the threads that reached it.
class Gate {
 public:
  void open();
  void pass();                          // counts, then waits for open()
  void wait_for_arrivals(std::size_t count);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  std::size_t arrivals_ = 0;
};

// A count that tests wait on.
class Counter {
 public:
  void add();
  void wait_for(std::size_t count);
  std::size_t value();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t value_ = 0;
};

inline constexpr const char* kTickflowKlines = "/tickflow/v1/klines";
inline constexpr const char* kTencentKline = "/tk/appstock/app/fqkline/get";
inline constexpr const char* kTencentQuotePrefix = "/tq/";
inline constexpr const char* kBinanceKlines = "/binance/api/v3/klines";

class CandleCommandTest : public commands::testing::CommandTest {
 protected:
  void SetUp() override;

  nlohmann::json json_of(const std::string& command, const std::string& body);
  // Stores a quote in the live-snapshot cache, stamped now.
  void store_quote(const models::Snapshot& quote);

  fakes::FakeService service_;
};

}  // namespace candles_test

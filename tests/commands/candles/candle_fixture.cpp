/*
 * Builds the bars, reply bodies and thread signals that the candle tests share. The body makers
 * turn bars into what a service would send, and candles_of turns a command's JSON answer back into
 * bars, so a test can compare both ends. Gate and Counter let a test wait until threads have
 * reached a known point.
 */
#include "commands/candles/candle_fixture.hpp"

#include "app/app_state.hpp"
#include "fakes/prefixed_clients.hpp"

namespace candles_test {

std::vector<models::Candle> spaced_bars(std::int64_t start_s, std::int64_t step_s, std::size_t count,
                                        double first_close) {
  std::vector<models::Candle> bars;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t s = start_s + static_cast<std::int64_t>(i) * step_s;
    const double close = first_close + static_cast<double>(i);
    // With first_close 100, the bar at i = 2 closes at 102, opens at 101.5, spans 101 to 103 and
    // has a turnover of 1020.
    bars.push_back({s, s * 1000, close - 0.5, close + 1, close - 1, close, 10, 10 * close});
  }
  return bars;
}

std::vector<std::int64_t> dates_of(const std::vector<models::Candle>& bars) {
  std::vector<std::int64_t> out;
  for (const auto& b : bars) out.push_back(b.date_ms);
  return out;
}

std::vector<models::Candle> candles_of(const nlohmann::json& list) {
  std::vector<models::Candle> out;
  for (const auto& c : list) {
    out.push_back({c["time"].get<std::int64_t>(), c["date_ms"].get<std::int64_t>(), c["open"].get<double>(),
                   c["high"].get<double>(), c["low"].get<double>(), c["close"].get<double>(),
                   c["volume"].get<double>(), c["turnover"].get<double>()});
  }
  return out;
}

std::string binance_klines_body(const std::vector<models::Candle>& bars) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& b : bars) {
    // Times are sent as numbers, but prices and volumes as strings with six decimals: 9.5 becomes
    // "9.500000".
    rows.push_back({b.date_ms, std::to_string(b.open), std::to_string(b.high), std::to_string(b.low),
                    std::to_string(b.close), std::to_string(b.volume), b.date_ms + 1, std::to_string(b.turnover)});
  }
  return rows.dump();
}

fakes::Handler tencent_daily_for(std::vector<models::Candle> bars) {
  return [bars](const fakes::RecordedRequest& request) {
    std::string param;
    for (const auto& [k, v] : request.query_pairs()) {
      if (k == "param") param = v;
    }
    // The code is the part of the parameter before the first comma, or the whole of it when there
    // is no comma.
    return fakes::Reply::json(fakes::tencent_daily_body(param.substr(0, param.find(',')), "qfqday", bars));
  };
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  cv_.notify_all();
}

void Gate::pass() {
  std::unique_lock lock(mutex_);
  ++arrivals_;
  // Passers and the waiting test share one condition variable, so notify_one could wake another
  // passer and leave the test asleep.
  cv_.notify_all();
  cv_.wait(lock, [this] { return open_; });
}

void Gate::wait_for_arrivals(std::size_t count) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return arrivals_ >= count; });
}

void Counter::add() {
  {
    std::lock_guard lock(mutex_);
    ++value_;
  }
  cv_.notify_all();
}

void Counter::wait_for(std::size_t count) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return value_ >= count; });
}

std::size_t Counter::value() {
  std::lock_guard lock(mutex_);
  return value_;
}

void CandleCommandTest::SetUp() {
  // The date is set before the base fixture starts, so its set-up already sees the test's time.
  clock_->set_wall_ms(test_now_ms());
  CommandTest::SetUp();
  fakes::point_clients_at(*state_, service_.base_url(), clock_);
}

nlohmann::json CandleCommandTest::json_of(const std::string& command, const std::string& body) {
  const std::string text = value_of(command, body);
  // Parsing does not throw: malformed text gives a discarded value.
  return nlohmann::json::parse(text, nullptr, false);
}

void CandleCommandTest::store_quote(const models::Snapshot& quote) {
  state_->cache_live_snapshots({quote}, {quote.thscode});
}

}  // namespace candles_test

#pragma once
// Candle builders for the drawing-analytics tests.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/arg_reader.hpp"
#include "models/candle.hpp"

namespace drawing_analytics_test {

inline models::Candle bar(std::int64_t time, double open, double high, double low, double close,
                          double volume) {
  return {time, time * 1000, open, high, low, close, volume, 0};
}

// A bar traded at one price: it lands whole in the bin of that price.
inline models::Candle at_price(std::int64_t time, double price, double volume) {
  return bar(time, price, price, price, price, volume);
}

// The profile fixture shared with the page's own profile code: candles, requests, expected.
inline nlohmann::ordered_json load_profile_fixture() {
  std::ifstream in(std::string(TIVORO_FIXTURES_DIR) + "/drawing_analytics/profile_batch.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::ordered_json::parse(text.str());
}

// The fixture's candles, read with the candle reader of the commands.
inline std::vector<models::Candle> profile_fixture_candles(const nlohmann::ordered_json& fixture) {
  std::vector<models::Candle> candles;
  for (const auto& value : fixture["candles"]) {
    auto candle = models::read_candle(nlohmann::json::parse(value.dump()));
    if (candle.ok()) candles.push_back(*candle);
  }
  return candles;
}

}  // namespace drawing_analytics_test

#pragma once
// A live quote.

#include <cstdint>
#include <optional>
#include <string>

namespace models {

struct Snapshot {
  std::string thscode;
  std::string ticker;
  double last_price = 0;
  double price_change = 0;
  double price_change_ratio_pct = 0;  // percent
  double open_price = 0;
  double high_price = 0;
  double low_price = 0;
  double prev_price = 0;
  double volume = 0;
  double turnover = 0;
  std::optional<std::int64_t> timestamp;  // milliseconds; absent when the source gave none
};

}  // namespace models

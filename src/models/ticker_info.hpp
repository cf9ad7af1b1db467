#pragma once
// Search and catalogue entries, and watchlist rows.

#include <string>

namespace models {

struct TickerInfo {
  std::string thscode;
  std::string ticker;
  std::string name;
  std::string exchange;
  std::string asset_type;
  std::string currency;
};

struct WatchlistItem {
  std::string thscode;
  std::string ticker;
  std::string name;
  std::string exchange;
  std::string asset_type;
};

}  // namespace models

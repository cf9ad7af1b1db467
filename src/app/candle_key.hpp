#pragma once
// The key of the memory candle cache and of the in-flight table: (thscode, timeframe, adjust),
// compared byte for byte (callers normalise before they build one).

#include <cstddef>
#include <functional>
#include <string>

namespace app {

struct CandleKey {
  std::string thscode;
  std::string timeframe;
  std::string adjust;

  bool operator==(const CandleKey&) const = default;
};

struct CandleKeyHash {
  std::size_t operator()(const CandleKey& key) const {
    std::hash<std::string> h;
    std::size_t seed = h(key.thscode);
    seed ^= h(key.timeframe) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= h(key.adjust) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};

}  // namespace app

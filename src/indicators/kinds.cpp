/*
 * Copies the candle columns that the kinds compute from and joins the family tables into one
 * table, which lookups by name scan in order.
 */
#include "indicators/kinds.hpp"

namespace indicators {

Bars::Bars(Candles list) : candles(list), close(list.size()), high(list.size()), low(list.size()) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    close[i] = list[i].close;
    high[i] = list[i].high;
    low[i] = list[i].low;
  }
}

std::span<const KindEntry> all_kinds() {
  // Built on the first call and kept for the program's life, so the returned span and pointers
  // stay valid.
  static const std::vector<KindEntry> kinds = [] {
    std::vector<KindEntry> all;
    for (auto family : {moving_average_kinds(), band_kinds(), trend_overlay_kinds(),
                        price_structure_kinds(), momentum_kinds(), volume_kinds(),
                        volatility_kinds(), range_oscillator_kinds(), squeeze_kinds()}) {
      all.insert(all.end(), family.begin(), family.end());
    }
    return all;
  }();
  return kinds;
}

const KindEntry* find_kind(std::string_view name) {
  // Rejects by length; a longer kind name needs this limit raised.
  if (name.size() < 2 || name.size() > 10) return nullptr;
  for (const KindEntry& kind : all_kinds()) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

}  // namespace indicators

#pragma once
// The table of indicator kinds. Each kind is two steps: its value vectors (the arithmetic), then
// its drawable series (labels, colours, rounding, points). The engine runs both; benchmarks and
// tests may run the first alone. Pure functions; any thread.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "indicators/primitives.hpp"
#include "indicators/types.hpp"
#include "models/candle.hpp"

namespace indicators {

// The candles of one call with the three columns copied once and shared by all requests.
// Borrows `candles`, which must outlive it.
struct Bars {
  Candles candles;
  Series close, high, low;

  explicit Bars(Candles list);
  std::size_t size() const { return candles.size(); }
};

// The request's up and down colour texts, used as given.
struct Colours {
  std::string_view up;
  std::string_view down;
};

// The value vectors of one kind, in the kind's own order (aligned with the candles unless the
// kind says otherwise).
struct KindValues {
  std::vector<Series> lines;
};

// The given vectors moved in as the lines, in order. A braced list of Series would copy each
// million-bar vector once more.
template <typename... S>
KindValues lines_of(S&&... lines) {
  KindValues values;
  values.lines.reserve(sizeof...(S));
  (values.lines.push_back(std::forward<S>(lines)), ...);
  return values;
}

struct KindEntry {
  std::string_view name;
  KindValues (*values)(const Bars& bars, const Params& params);
  std::vector<IndicatorSeries> (*build)(const Bars& bars, const Params& params, const Colours& colours,
                                        const KindValues& values);
};

// Every kind, grouped by family. Not-found is nullptr (also for texts of the wrong case).
std::span<const KindEntry> all_kinds();
const KindEntry* find_kind(std::string_view name);

// The family tables, one per source file.
std::span<const KindEntry> moving_average_kinds();
std::span<const KindEntry> band_kinds();
std::span<const KindEntry> trend_overlay_kinds();
std::span<const KindEntry> price_structure_kinds();
std::span<const KindEntry> momentum_kinds();
std::span<const KindEntry> volume_kinds();
std::span<const KindEntry> volatility_kinds();
std::span<const KindEntry> range_oscillator_kinds();
std::span<const KindEntry> squeeze_kinds();

}  // namespace indicators

/*
 * Holds the steps the compute commands share around their own work: reading the series key and
 * cut, finding the candles, narrowing them to the replay window and wording a worker failure.
 */
#include "commands/compute_frame.hpp"

#include <algorithm>

#include "app/app_state.hpp"

namespace commands::compute {

util::Result<SeriesKey> read_series_key(const Args& args) {
  SeriesKey key;
  // The pairs are copies, but each carries a pointer to a field of key, so writing through it
  // fills the result.
  for (auto [name, field] : {std::pair{"thscode", &key.thscode}, std::pair{"timeframe", &key.timeframe},
                             std::pair{"adjust", &key.adjust}}) {
    auto text = args.text(name);
    if (!text) return error_of(text);
    *field = std::move(text).value();
  }
  return key;
}

util::Result<std::optional<std::size_t>> read_cutoff(const Args& args) {
  return args.optional_index("cutoffIndex");
}

util::Result<models::CandleSeries> resolve_series(const Call& call, const SeriesKey& key) {
  return call.state->resolve_candles_for_compute(key.thscode, key.timeframe, key.adjust);
}

std::span<const models::Candle> compute_window(const std::vector<models::Candle>& series,
                                               std::optional<std::size_t> cutoff) {
  std::span<const models::Candle> all(series);
  if (!cutoff || all.empty()) return all;
  // With 5 candles, a cutoff of 2 gives 3 candles and a cutoff of 9 gives min(9, 4) + 1 = 5. The
  // empty case must leave earlier, since size() - 1 would wrap around; clamping before the + 1
  // also keeps a huge cutoff from overflowing.
  return all.first(std::min(*cutoff, all.size() - 1) + 1);
}

util::Error worker_failure(std::string_view prefix, std::string_view description) {
  std::string text(prefix);
  text.append(description);
  return util::make_error(std::move(text));
}

}  // namespace commands::compute

// transform_candles: the worker and the command body.
#include <utility>

#include "commands/compute_commands.hpp"
#include "models/json_forms.hpp"
#include "providers/heikin_ashi.hpp"

namespace commands {

// The result owns its candles in both branches, so it stays valid after the series behind the
// window is released. The style is compared exactly: "Heikin_Ashi" gets the plain copy, not an
// error.
std::vector<models::Candle> run_transform_worker(const models::CandleSeries& series,
                                                 std::optional<std::size_t> cutoff,
                                                 const std::string& style) {
  const std::span<const models::Candle> window = compute::compute_window(*series, cutoff);
  if (style == "heikin_ashi") return providers::to_heikin_ashi(window);
  return std::vector<models::Candle>(window.begin(), window.end());
}

Reply transform_candles(Call& call) {
  auto key = compute::read_series_key(call.args);
  if (!key) return error_of(key);
  auto style = call.args.text("style");
  if (!style) return error_of(style);
  // The last argument is checked before the lookup, so a bad call costs no candle resolution.
  auto cutoff = compute::read_cutoff(call.args);
  if (!cutoff) return error_of(cutoff);

  auto series = compute::resolve_series(call, *key);
  if (!series) return error_of(series);
  // Must precede the worker, which dereferences the series unconditionally.
  if (!*series || (*series)->empty()) return std::string("[]");

  // Blocks this task until the job is done; the closure owns everything the job reads.
  auto candles = compute::run_worker<std::vector<models::Candle>>(
      compute::kTransformWorkerFailure,
      [series = std::move(series).value(), cutoff = *cutoff, style = std::move(style).value()] {
        return run_transform_worker(series, cutoff, style);
      });
  if (!candles) return error_of(candles);
  // The JSON is written here, back on the waiting task, after the worker's error has been ruled
  // out.
  models::JsonWriter writer(128);
  models::write_json(writer, *candles);
  return std::move(writer).take();
}

}  // namespace commands

#pragma once
// The compute commands: native indicators, drawing analytics and candle transforms over the
// series of one symbol, timeframe and adjustment, up to the replay cut (compute_frame.hpp).
// Each body runs on an async-pool task, moves its computation onto the blocking pool, waits for
// it and answers compact JSON. Failures answered: the argument error naming the first bad
// argument (nothing else runs), the candle lookup's text unchanged, or the command's
// worker-failure text. Empty series and empty request lists answer "[]" without a worker.

#include <optional>
#include <string>
#include <vector>

#include "commands/call.hpp"
#include "commands/compute_frame.hpp"
#include "drawing_analytics/types.hpp"
#include "indicators/types.hpp"
#include "models/candle.hpp"

namespace commands {

// --- compute_indicators ----------------------------------------------------------------------

struct ComputeIndicatorsArgs {
  compute::SeriesKey key;
  std::vector<indicators::IndicatorRequest> requests;
  std::string up_color;
  std::string down_color;
  std::optional<std::vector<models::Candle>> candles;  // replaces the lookup when non-empty
  std::optional<std::size_t> cutoff;
};

// Reads thscode, timeframe, adjust, requests, upColor, downColor, candles, cutoffIndex in this
// order. A request is an object with "id", "kind", "pane" and "params" (numbers only) or the
// array [id, kind, pane, params]; a candle is an object with the eight candle keys or the array
// of those eight values in order, "time" and "date_ms" integers.
util::Result<ComputeIndicatorsArgs> read_compute_indicators_args(const Args& args);

// The blocking worker: the engine's results over the compute window of `series`.
std::vector<indicators::IndicatorResult> run_indicator_worker(
    const models::CandleSeries& series, std::optional<std::size_t> cutoff,
    const std::vector<indicators::IndicatorRequest>& requests, const std::string& up_color,
    const std::string& down_color);

// The command: the list of IndicatorResult as JSON (engine order = request order).
Reply compute_indicators(Call& call);

// --- compute_drawing_analytics ---------------------------------------------------------------

// The blocking worker: the analytics of every request over the compute window of `series`.
std::vector<drawing_analytics::DrawingAnalyticsResult> run_drawing_analytics_worker(
    const models::CandleSeries& series, std::optional<std::size_t> cutoff,
    const std::vector<drawing_analytics::DrawingAnalyticsRequest>& requests);

// The command: thscode, timeframe, adjust, requests, cutoffIndex; an empty request list answers
// "[]" before any candle lookup.
Reply compute_drawing_analytics(Call& call);

// --- transform_candles -----------------------------------------------------------------------

// The blocking worker: the Heikin-Ashi form of the compute window when `style` is exactly
// "heikin_ashi", else a copy of the window.
std::vector<models::Candle> run_transform_worker(const models::CandleSeries& series,
                                                 std::optional<std::size_t> cutoff,
                                                 const std::string& style);

// The command: thscode, timeframe, adjust, style, cutoffIndex; answers a candle list.
Reply transform_candles(Call& call);

}  // namespace commands

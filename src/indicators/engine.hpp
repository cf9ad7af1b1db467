#pragma once
// The native indicator engine: 54 built-in kinds computed over a candle list.
//
// Entry points for the compute command:
//   auto results = indicators::compute_indicators(candles, requests, up_color, down_color);
//   std::string json = indicators::write_results_json(results);     // indicators/json_io.hpp
// Requests come from the page's JSON through indicators::parse_requests (indicators/json_io.hpp).
//
// Contract: a pure function of its arguments; it keeps no state, takes no lock and may run on any
// thread, several calls at once. It never fails: an unknown kind, or inputs too short for a kind,
// answer empty series lists or series without points. Work is bounded by the candle count times
// a kind's window, whatever the parameters (an absurd period allocates and loops no more than the
// candle count allows). The caller owns every argument; the results own their texts.

#include <span>
#include <string_view>
#include <vector>

#include "indicators/kinds.hpp"
#include "indicators/types.hpp"
#include "models/candle.hpp"

namespace indicators {

// One result per request in request order; an empty candle list gives an empty list. Candles must
// be in ascending time. `up_color` and `down_color` are used as given for the colours that depend
// on a bar's direction.
std::vector<IndicatorResult> compute_indicators(std::span<const models::Candle> candles,
                                                std::span<const IndicatorRequest> requests,
                                                std::string_view up_color, std::string_view down_color);

// The series of one request over prepared bars (empty for an unknown kind).
std::vector<IndicatorSeries> compute_indicator(const Bars& bars, const IndicatorRequest& request,
                                               const Colours& colours);

}  // namespace indicators

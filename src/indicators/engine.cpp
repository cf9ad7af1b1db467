/*
 * Runs indicator requests over one candle list. The candles are turned into bars once and shared
 * by all requests; for each, the kind's values function computes the numbers and its build
 * function then makes the drawable series from them.
 */
#include "indicators/engine.hpp"

namespace indicators {

std::vector<IndicatorSeries> compute_indicator(const Bars& bars, const IndicatorRequest& request,
                                               const Colours& colours) {
  const KindEntry* kind = find_kind(request.kind);
  if (kind == nullptr || bars.size() == 0) return {};
  const KindValues values = kind->values(bars, request.params);
  return kind->build(bars, request.params, colours, values);
}

std::vector<IndicatorResult> compute_indicators(std::span<const models::Candle> candles,
                                                std::span<const IndicatorRequest> requests,
                                                std::string_view up_color, std::string_view down_color) {
  std::vector<IndicatorResult> results;
  // Without candles there are no results at all, whereas with candles an unknown kind still gets
  // its entry, with an empty series list.
  if (candles.empty()) return results;
  const Bars bars(candles);
  const Colours colours{up_color, down_color};
  results.reserve(requests.size());
  for (const IndicatorRequest& request : requests) {
    results.push_back(IndicatorResult{request.id, request.kind, request.pane,
                                      compute_indicator(bars, request, colours)});
  }
  return results;
}

}  // namespace indicators

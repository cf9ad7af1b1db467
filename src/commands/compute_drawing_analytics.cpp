// compute_drawing_analytics: the worker and the command body.
#include <utility>

#include "commands/compute_commands.hpp"
#include "drawing_analytics/batch.hpp"
#include "drawing_analytics/json_io.hpp"

namespace commands {

// Dereferences the series without a test, so it must not be null; the command body checks that
// before posting the job. The window is a view into the series, which has to stay alive until the
// batch returns.
std::vector<drawing_analytics::DrawingAnalyticsResult> run_drawing_analytics_worker(
    const models::CandleSeries& series, std::optional<std::size_t> cutoff,
    const std::vector<drawing_analytics::DrawingAnalyticsRequest>& requests) {
  return drawing_analytics::compute_drawing_analytics_batch(compute::compute_window(*series, cutoff),
                                                            requests);
}

Reply compute_drawing_analytics(Call& call) {
  using drawing_analytics::DrawingAnalyticsRequest;
  using drawing_analytics::DrawingAnalyticsResult;
  auto key = compute::read_series_key(call.args);
  if (!key) return error_of(key);
  auto requests = call.args.list<DrawingAnalyticsRequest>("requests", drawing_analytics::read_request);
  if (!requests) return error_of(requests);
  // The cutoff is read before the empty-list shortcut, so a malformed cutoffIndex is still
  // reported when there are no requests.
  auto cutoff = compute::read_cutoff(call.args);
  if (!cutoff) return error_of(cutoff);
  // No drawing to analyse costs no candle lookup.
  if (requests->empty()) return std::string("[]");

  auto series = compute::resolve_series(call, *key);
  if (!series) return error_of(series);
  // A null pointer and an empty list count alike as no data.
  if (!*series || (*series)->empty()) return std::string("[]");

  // The closure takes over the series, cutoff and requests, so the job on the other thread borrows
  // nothing from this stack frame.
  auto results = compute::run_worker<std::vector<DrawingAnalyticsResult>>(
      compute::kDrawingAnalyticsWorkerFailure,
      [series = std::move(series).value(), cutoff = *cutoff, requests = std::move(requests).value()] {
        return run_drawing_analytics_worker(series, cutoff, requests);
      });
  if (!results) return error_of(results);
  return drawing_analytics::write_results_json(*results);
}

}  // namespace commands

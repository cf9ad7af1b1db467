#pragma once
// The frame shared by the compute commands (indicators, drawing analytics, candle transforms):
// the series key and replay cut arguments, the candle lookup, the compute window, and the hop of
// the computation onto the blocking pool with each command's worker-failure text.
//
//   auto key = compute::read_series_key(call.args);              // thscode, timeframe, adjust
//   ...own arguments...
//   auto cutoff = compute::read_cutoff(call.args);
//   auto series = compute::resolve_series(call, *key);            // resolution text unchanged
//   auto done = compute::run_worker<Out>(compute::kTransformWorkerFailure, [=] { ... });
//
// Everything here is called from the command's async-pool task; the worker runs on
// runtime::blocking_pool() and the task waits for it without holding any lock.

#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "commands/call.hpp"
#include "models/candle.hpp"
#include "runtime/thread_pool.hpp"

namespace commands::compute {

// Texts of a worker that did not complete normally; the failure's description follows.
inline constexpr std::string_view kIndicatorWorkerFailure = "指标计算线程异常: ";
inline constexpr std::string_view kDrawingAnalyticsWorkerFailure = "画线数值计算线程异常: ";
inline constexpr std::string_view kTransformWorkerFailure = "异构 K 线转换线程异常: ";

// The three texts that name a series, passed on exactly as the page sent them.
struct SeriesKey {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
};

// Reads `thscode`, `timeframe` and `adjust` in that order; the first failure is the call's error.
util::Result<SeriesKey> read_series_key(const Args& args);

// Reads the optional `cutoffIndex`: absent or null is none; otherwise a non-negative JSON integer
// without fraction or exponent.
util::Result<std::optional<std::size_t>> read_cutoff(const Args& args);

// The series of the key through the compute lookup of the application state (memory, stored
// bars, demo bars); its failure text unchanged.
util::Result<models::CandleSeries> resolve_series(const Call& call, const SeriesKey& key);

// The compute window: the first min(cutoff, size - 1) + 1 candles, or all of them without a
// cut. A view into `series`; empty only for an empty series.
std::span<const models::Candle> compute_window(const std::vector<models::Candle>& series,
                                               std::optional<std::size_t> cutoff);

// The error of a worker that did not complete normally: `prefix` followed by `description`.
util::Error worker_failure(std::string_view prefix, std::string_view description);

// Runs `job` on `pool` (the blocking pool unless given) and waits for its value. A job that
// throws, is refused by a pool that is shutting down, or is dropped without running fails with
// `failure_prefix` followed by a description of what happened. `job` is moved into the pool.
template <typename T, typename Job>
util::Result<T> run_worker(std::string_view failure_prefix, Job job,
                           runtime::ThreadPool& pool = runtime::blocking_pool()) {
  auto outcome = std::make_shared<std::promise<T>>();
  std::future<T> answer = outcome->get_future();
  auto shared_job = std::make_shared<Job>(std::move(job));
  const bool posted = pool.post([outcome, shared_job] {
    try {
      outcome->set_value((*shared_job)());
    } catch (...) {
      outcome->set_exception(std::current_exception());
    }
  });
  if (!posted) return worker_failure(failure_prefix, "the blocking pool is shutting down");
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return worker_failure(failure_prefix, "the worker ended without an answer");
  } catch (const std::exception& failure) {
    return worker_failure(failure_prefix, std::string("the worker failed: ") + failure.what());
  } catch (...) {
    return worker_failure(failure_prefix, "the worker failed");
  }
}

}  // namespace commands::compute

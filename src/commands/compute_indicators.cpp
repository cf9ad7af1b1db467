// compute_indicators: the request and candle readers, the worker and the command body.
#include <utility>

#include "commands/compute_commands.hpp"
#include "indicators/engine.hpp"
#include "indicators/json_io.hpp"
#include "models/arg_reader.hpp"

namespace commands {

namespace {

// The readers index arrays by fixed positions, so these lengths are checked before any element is
// touched.
constexpr std::size_t kRequestArrayLength = 4;
constexpr std::size_t kCandleArrayLength = 8;

std::string wrong_length(std::size_t found, std::size_t expected) {
  return "invalid length " + std::to_string(found) + ", expected an array of " +
         std::to_string(expected) + " values";
}

// A request: the engine's object form, or [id, kind, pane, params] read as that object.
util::Result<indicators::IndicatorRequest> read_indicator_request(const nlohmann::json& value) {
  if (value.is_array()) {
    if (value.size() != kRequestArrayLength) {
      return util::make_error(wrong_length(value.size(), kRequestArrayLength));
    }
    // Rebuilding the array as an object sends both forms through the same parser, so field checks
    // and error texts cannot drift apart. For example, ["a", "ma", "main", {}] becomes an object
    // with id "a", kind "ma", pane "main" and empty params.
    return indicators::parse_request(nlohmann::json{
        {"id", value[0]}, {"kind", value[1]}, {"pane", value[2]}, {"params", value[3]}});
  }
  if (!value.is_object()) {
    return util::make_error(models::invalid_type_message(value, "struct IndicatorRequest"));
  }
  return indicators::parse_request(value);
}

// The eight values of a candle given as an array, read with the object form's rules.
util::Result<models::Candle> read_candle_array(const nlohmann::json& value) {
  if (value.size() != kCandleArrayLength) {
    return util::make_error(wrong_length(value.size(), kCandleArrayLength));
  }
  models::Candle candle;
  // Reads one integer slot and reports failure instead of converting. The unsigned case comes
  // first because the JSON library also counts unsigned values as integers: 9223372036854775808 is
  // one above INT64_MAX and would turn negative in a signed read, so it is refused. A value
  // written as 1.0 is a float and is refused too.
  auto integer = [&](std::size_t at, std::int64_t& out) -> bool {
    const nlohmann::json& v = value[at];
    if (v.is_number_unsigned()) {
      if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
      out = static_cast<std::int64_t>(v.get<std::uint64_t>());
      return true;
    }
    if (!v.is_number_integer()) return false;
    out = v.get<std::int64_t>();
    return true;
  };
  if (!integer(0, candle.time)) return util::make_error(models::invalid_type_message(value[0], "i64"));
  if (!integer(1, candle.date_ms)) return util::make_error(models::invalid_type_message(value[1], "i64"));
  // The order of these pointers is the order of the array's values from position 2 on; swapping
  // two would silently swap fields.
  double* prices[] = {&candle.open, &candle.high, &candle.low, &candle.close, &candle.volume,
                      &candle.turnover};
  // Slot i is read from position i + 2, behind the two integers: i = 0 fills open from value[2]
  // and i = 5 fills turnover from value[7]. Whole numbers are accepted here and widened to double,
  // whereas null or a string fails with the offending value named.
  for (std::size_t i = 0; i < 6; ++i) {
    const nlohmann::json& v = value[i + 2];
    if (!v.is_number()) return util::make_error(models::invalid_type_message(v, "f64"));
    *prices[i] = v.get<double>();
  }
  return candle;
}

// Chooses the reader by JSON shape; anything that is not an array, including a bare number, goes
// to the object reader, which decides on the error.
util::Result<models::Candle> read_compute_candle(const nlohmann::json& value) {
  if (value.is_array()) return read_candle_array(value);
  return models::read_candle(value);
}

}  // namespace

// Stops at the first argument that fails, so the order of the blocks decides which error the page
// sees when several are bad. A partly filled result is dropped on failure.
util::Result<ComputeIndicatorsArgs> read_compute_indicators_args(const Args& args) {
  ComputeIndicatorsArgs read;
  auto key = compute::read_series_key(args);
  if (!key) return error_of(key);
  read.key = std::move(key).value();
  auto requests = args.list<indicators::IndicatorRequest>("requests", read_indicator_request);
  if (!requests) return error_of(requests);
  read.requests = std::move(requests).value();
  auto up = args.text("upColor");
  if (!up) return error_of(up);
  read.up_color = std::move(up).value();
  auto down = args.text("downColor");
  if (!down) return error_of(down);
  read.down_color = std::move(down).value();
  auto candles = args.optional_list<models::Candle>("candles", read_compute_candle);
  if (!candles) return error_of(candles);
  read.candles = std::move(candles).value();
  auto cutoff = compute::read_cutoff(args);
  if (!cutoff) return error_of(cutoff);
  read.cutoff = *cutoff;
  return read;
}

// Needs a non-null series, which the command body ensures before it posts the job. The window
// passed on is a view, so the series must outlive the call.
std::vector<indicators::IndicatorResult> run_indicator_worker(
    const models::CandleSeries& series, std::optional<std::size_t> cutoff,
    const std::vector<indicators::IndicatorRequest>& requests, const std::string& up_color,
    const std::string& down_color) {
  return indicators::compute_indicators(compute::compute_window(*series, cutoff), requests,
                                        up_color, down_color);
}

Reply compute_indicators(Call& call) {
  auto args = read_compute_indicators_args(call.args);
  if (!args) return error_of(args);
  ComputeIndicatorsArgs& in = *args;

  models::CandleSeries series;
  // An empty candle list is treated like an absent one and falls through to the lookup by key.
  if (in.candles && !in.candles->empty()) {
    // The page's own bars, used as sent: moved into the shared list, never cached.
    series = std::make_shared<const std::vector<models::Candle>>(std::move(*in.candles));
  } else {
    auto resolved = compute::resolve_series(call, in.key);
    if (!resolved) return error_of(resolved);
    series = std::move(resolved).value();
  }
  // Requests are tested only after the series is resolved, so a failed lookup is reported even
  // when there is nothing to compute. The null test has to come first, because the worker
  // dereferences the pointer.
  if (!series || series->empty() || in.requests.empty()) return std::string("[]");

  // The job holds its own reference to the series and takes the requests and colours by move, so
  // in.requests and both colours are spent from here on.
  auto results = compute::run_worker<std::vector<indicators::IndicatorResult>>(
      compute::kIndicatorWorkerFailure,
      [series, cutoff = in.cutoff, requests = std::move(in.requests),
       up = std::move(in.up_color), down = std::move(in.down_color)] {
        return run_indicator_worker(series, cutoff, requests, up, down);
      });
  if (!results) return error_of(results);
  return indicators::write_results_json(*results);
}

}  // namespace commands

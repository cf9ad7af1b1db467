/*
 * Turns TickFlow response bodies into typed records, accepting only the expected shape. Each
 * public parser gives read_body a lambda; read_body decodes the text, insists on an object at the
 * top and runs the lambda over it. The small readers report a bad value by throwing Fault, which
 * read_body turns into an error result, so one bad value discards the whole body and no
 * half-filled record gets out. No state is shared between calls.
 */
#include "providers/tickflow/wire.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "net/json_body.hpp"

namespace providers::tickflow {
namespace {

using nlohmann::json;

// A reading fault: the cause text of an unreadable body.
struct Fault {
  std::string cause;
};

// Leaves a reader from any nesting depth. Call it only from code running under read_body, the one
// place that catches Fault; elsewhere the exception would escape the Result interface.
[[noreturn]] void fail(std::string cause) { throw Fault{std::move(cause)}; }

// Hands its argument back so that the check can be used inside an expression, as read_body does
// with the root.
const json& require_object(const json& value, std::string_view what) {
  if (!value.is_object()) fail("expected an object for " + std::string(what));
  return value;
}

// A null pointer means the key is absent; a key holding JSON null gives a valid pointer to a null
// value, so each caller decides whether the two count as the same. The pointer refers into
// `object` and lives no longer than it.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::int64_t read_i64(const json& value, std::string_view what) {
  // nlohmann also reports unsigned values as integers, so this branch must come first:
  // 9223372036854775808 is refused here instead of wrapping to a negative number.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail("integer out of range in " + std::string(what));
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  // Negative integers arrive here and pass; a number written as 1.0 is a float and fails.
  if (!value.is_number_integer()) fail("expected an integer in " + std::string(what));
  return value.get<std::int64_t>();
}

// Only an absent key gives an empty column. A null column, or a null among its numbers, fails the
// body, so positions never shift against the other columns.
std::vector<double> read_numbers(const json& object, const char* key) {
  std::vector<double> out;
  const json* array = member(object, key);
  if (array == nullptr) return out;
  if (!array->is_array()) fail(std::string("expected an array for `") + key + "`");
  out.reserve(array->size());
  for (const auto& element : *array) {
    if (!element.is_number()) fail(std::string("expected a number in `") + key + "`");
    out.push_back(element.get<double>());
  }
  return out;
}

// Column lengths are not compared: three timestamps beside two closes are accepted, and whoever
// joins the columns into rows must stop at the shortest.
KlineData read_kline_data(const json& value) {
  require_object(value, "kline data");
  KlineData data;
  if (const json* stamps = member(value, "timestamp")) {
    if (!stamps->is_array()) fail("expected an array for `timestamp`");
    data.timestamp.reserve(stamps->size());
    for (const auto& element : *stamps) data.timestamp.push_back(read_i64(element, "`timestamp`"));
  }
  data.open = read_numbers(value, "open");
  data.high = read_numbers(value, "high");
  data.low = read_numbers(value, "low");
  data.close = read_numbers(value, "close");
  data.volume = read_numbers(value, "volume");
  data.amount = read_numbers(value, "amount");
  return data;
}

std::string read_string(const json& value, std::string_view what) {
  if (!value.is_string()) fail("expected a string for " + std::string(what));
  return value.get<std::string>();
}

std::string required_string(const json& object, const char* key) {
  const json* value = member(object, key);
  if (value == nullptr) fail(std::string("missing field `") + key + "`");
  return read_string(*value, std::string("`") + key + "`");
}

// The empty default covers absence only; an explicit null reaches read_string and fails.
std::string optional_string(const json& object, const char* key) {
  const json* value = member(object, key);
  return value == nullptr ? std::string() : read_string(*value, std::string("`") + key + "`");
}

// Decodes the body and runs `read` over its top-level object.
template <typename T, typename Read>
util::Result<T> read_body(std::string_view body, Read read) {
  auto value = net::parse_json_body(body, net::DuplicateKeys::kReject);
  if (!value) return util::make_error(value.error());
  try {
    // The decoded document dies when this function returns, so `read` must copy out what it keeps;
    // a record holding pointers into the JSON would dangle.
    return read(require_object(*value, "the response"));
  } catch (const Fault& fault) {
    return util::make_error(fault.cause);
  }
}

}  // namespace

util::Result<SingleKlineResponse> parse_single_kline_response(std::string_view body) {
  return read_body<SingleKlineResponse>(body, [](const json& root) {
    SingleKlineResponse response;
    // Null counts as absent for `data` and `message`, while inside `data` the column rules apply.
    // An empty object still sets `data`, with all its columns empty.
    if (const json* data = member(root, "data"); data != nullptr && !data->is_null()) {
      response.data = read_kline_data(*data);
    }
    if (const json* message = member(root, "message"); message != nullptr && !message->is_null()) {
      response.message = read_string(*message, "`message`");
    }
    return response;
  });
}

util::Result<BatchKlineResponse> parse_batch_kline_response(std::string_view body) {
  return read_body<BatchKlineResponse>(body, [](const json& root) {
    BatchKlineResponse response;
    const json* data = member(root, "data");
    if (data == nullptr || data->is_null()) return response;
    require_object(*data, "`data`");
    // Engaged before the loop so that an empty `data` object gives an empty map, distinct from the
    // unset value returned above.
    auto& entries = response.data.emplace();
    // One unreadable code fails the whole batch. The map orders entries by code text, not by their
    // place in the body.
    for (const auto& [code, bars] : data->items()) entries.emplace(code, read_kline_data(bars));
    return response;
  });
}

util::Result<std::vector<ExchangeSummary>> parse_exchanges_response(std::string_view body) {
  return read_body<std::vector<ExchangeSummary>>(body, [](const json& root) {
    const json* data = member(root, "data");
    if (data == nullptr) fail("missing field `data`");
    if (!data->is_array()) fail("expected an array for `data`");
    std::vector<ExchangeSummary> summaries;
    for (const auto& row : *data) {
      require_object(row, "an exchange summary");
      ExchangeSummary summary;
      summary.exchange = required_string(row, "exchange");
      const json* count = member(row, "count");
      if (count == nullptr) fail("missing field `count`");
      // Negative counts and floats such as 5.0 both fail this test, so the conversion below cannot
      // change the value.
      if (!count->is_number_unsigned()) fail("expected an unsigned integer for `count`");
      summary.count = count->get<std::uint64_t>();
      summaries.push_back(std::move(summary));
    }
    return summaries;
  });
}

util::Result<std::vector<RawInstrument>> parse_instruments_response(std::string_view body) {
  return read_body<std::vector<RawInstrument>>(body, [](const json& root) {
    std::vector<RawInstrument> instruments;
    const json* data = member(root, "data");
    if (data == nullptr) return instruments;
    // Only a missing `data` is an empty list; a null one fails here.
    if (!data->is_array()) fail("expected an array for `data`");
    instruments.reserve(data->size());
    for (const auto& row : *data) {
      require_object(row, "an instrument");
      RawInstrument instrument;
      instrument.symbol = required_string(row, "symbol");
      instrument.exchange = required_string(row, "exchange");
      instrument.code = required_string(row, "code");
      instrument.name = optional_string(row, "name");
      instrument.type = optional_string(row, "type");
      instruments.push_back(std::move(instrument));
    }
    return instruments;
  });
}

}  // namespace providers::tickflow

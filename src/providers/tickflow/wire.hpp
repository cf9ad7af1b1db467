#pragma once
// The JSON records of the TickFlow service and their strict readers. A body is readable only
// when it has exactly the documented shape: a value of the wrong type (null inside an array
// included), a missing required key, a key named twice in any object, or text after the value
// makes the whole body unreadable. Unknown keys are ignored. Pure and thread-safe; the error text
// is the cause (English), safe to put into a message.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace providers::tickflow {

// Bars of one code, column by column (absent columns are empty; lengths may differ).
struct KlineData {
  std::vector<std::int64_t> timestamp;  // epoch milliseconds
  std::vector<double> open;
  std::vector<double> high;
  std::vector<double> low;
  std::vector<double> close;
  std::vector<double> volume;
  std::vector<double> amount;  // turnover
};

struct SingleKlineResponse {
  std::optional<KlineData> data;
  std::optional<std::string> message;
};

struct BatchKlineResponse {
  // Code as the service keyed it → its bars; none when `data` was absent or null.
  std::optional<std::map<std::string, KlineData, std::less<>>> data;
};

struct ExchangeSummary {
  std::string exchange;
  std::uint64_t count = 0;
};

struct RawInstrument {
  std::string symbol;
  std::string exchange;
  std::string code;
  std::string name;  // empty when absent
  std::string type;  // empty when absent
};

util::Result<SingleKlineResponse> parse_single_kline_response(std::string_view body);
util::Result<BatchKlineResponse> parse_batch_kline_response(std::string_view body);
// `data` is required.
util::Result<std::vector<ExchangeSummary>> parse_exchanges_response(std::string_view body);
// An absent `data` is an empty list.
util::Result<std::vector<RawInstrument>> parse_instruments_response(std::string_view body);

}  // namespace providers::tickflow

#pragma once
// load_more_candles: pages a chart back in time. It fetches the history that ends before
// `before_ms` (crypto pairs from the exchanges, stock and other codes from the daily service chain
// with its health gating), merges it with the series held for the key, caches the result under
// the key and answers the whole series with the number of bars gained and whether older bars may
// still exist.
//
// The held series is the one the compute commands resolve; under an intraday timeframe only the
// intraday bars held in memory count, so stored daily or demo bars never enter an intraday series.
// Forex and metal codes, intraday stock timeframes and pages at or before the market's bound
// fetch nothing and answer the held series with 0 and false.
//
// Threads: an async-pool task; blocks on the network. Takes no lock of its own; storage, health and
// the caches lock for their own operations only. Two calls for one key both fetch; the later
// finisher's list stays cached.
//
// Failures: only storage texts (reading "fuyao_api_key" or "data_source_policy", merging into the
// unified daily series). Service failures write a standard-error line and move to the next service.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/call.hpp"
#include "models/candle.hpp"
#include "models/json_writer.hpp"
#include "util/result.hpp"

namespace app {
struct AppState;
}

namespace commands {

// 1990-12-01T00:00:00Z: A-share history starts no earlier; every other market's bound is 0.
inline constexpr std::int64_t kEarliestCnPagingMs = 660'009'600'000;
inline constexpr std::size_t kCryptoPageSize = 1000;
// A crypto page of at least this many bars lets `has_more` be true.
inline constexpr std::size_t kFullCryptoPage = 100;

struct LoadMoreCandlesResponse {
  std::vector<models::Candle> candles;  // the whole series after paging, oldest first
  std::uint64_t added_count = 0;        // candles.size() minus the held length, 0 when not longer
  bool has_more = false;
};

// {"candles":[...],"added_count":n,"has_more":b}
void write_json(models::JsonWriter& w, const LoadMoreCandlesResponse& response);

// The paging operation; the three texts are used exactly as received.
util::Result<LoadMoreCandlesResponse> load_more_candles(app::AppState& state, const std::string& thscode,
                                                        const std::string& timeframe, const std::string& adjust,
                                                        std::int64_t before_ms);

// The command: reads thscode, timeframe, adjust and beforeMs (a JSON integer), in this order.
Reply load_more_candles(Call& call);

}  // namespace commands

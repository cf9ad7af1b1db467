#pragma once
// The live quote as used on a candle response: the merge with its `live_merged` flag, and the
// ex-dividend check of forward-adjusted daily series. Pure, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"

namespace providers::router {

inline constexpr std::string_view kExDividendNotice =
    "检测到除权除息或复权因子变动，历史前复权价与今日实时价可能存在短暂偏差";

struct LiveOverlay {
  std::vector<models::Candle> candles;
  bool live_merged = false;
};

// Merges `snapshot` into `candles` (never for "backward"). `live_merged` is true when the merge
// changed the series, or when it did not but the last bar's China date already reaches the quote's
// China date. `now_ms` dates quotes without a usable timestamp.
LiveOverlay apply_live_snapshot(std::vector<models::Candle> candles, const std::optional<models::Snapshot>& snapshot,
                                std::string_view timeframe, std::string_view adjust, std::int64_t now_ms);

// True for a "forward" series whose last close differs from the quote's previous close by more than
// 0.5 % when the quote is 1 to 10 China days after the last bar.
bool detect_ex_dividend_mismatch(const std::vector<models::Candle>& candles, const models::Snapshot& snapshot,
                                 std::string_view adjust, std::int64_t now_ms);

// The note with the ex-dividend notice appended (joined by "；") when a quote is given and the check
// holds; otherwise the note unchanged.
std::optional<std::string> combine_ex_dividend_note(std::optional<std::string> note,
                                                    const std::vector<models::Candle>& candles,
                                                    const std::optional<models::Snapshot>& snapshot,
                                                    std::string_view adjust, std::int64_t now_ms);

}  // namespace providers::router

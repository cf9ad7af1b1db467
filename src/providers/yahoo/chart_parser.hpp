#pragma once
// Readers of the Yahoo chart answer ("/v8/finance/chart/<symbol>"): a live quote from its meta
// object, daily bars and intraday bars. Pure and thread-safe. Error texts are the user-facing
// Chinese texts of the Yahoo client.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "util/result.hpp"

namespace providers::yahoo {

// The quote of `thscode` from "/chart/result/0/meta"; `now_ms` stamps it when the meta carries
// no usable "regularMarketTime".
util::Result<models::Snapshot> parse_yahoo_snapshot(const nlohmann::json& value,
                                                    std::string_view thscode, std::int64_t now_ms);
// The same over the raw body ("解析 Yahoo 快照 JSON 失败: " when it is not JSON).
util::Result<models::Snapshot> parse_yahoo_snapshot_text(std::string_view body,
                                                         std::string_view thscode,
                                                         std::int64_t now_ms);

// Daily bars stamped at midnight UTC+8 of their exchange-local date, ascending, one per date;
// with adjust "forward" prices are scaled by adjclose / close.
util::Result<std::vector<models::Candle>> parse_yahoo_chart_candles(const nlohmann::json& value,
                                                                    std::string_view adjust);
util::Result<std::vector<models::Candle>> parse_yahoo_chart_candles_text(std::string_view body,
                                                                         std::string_view adjust);

// Intraday bars keeping the service's times, ascending, one per stamp.
util::Result<std::vector<models::Candle>> parse_yahoo_intraday_candles(const nlohmann::json& value);
util::Result<std::vector<models::Candle>> parse_yahoo_intraday_candles_text(std::string_view body);

// The value at `path` ("/a/0/b": object keys, array indices), or null when any step is missing.
const nlohmann::json* json_at(const nlohmann::json& value, std::string_view path);

}  // namespace providers::yahoo

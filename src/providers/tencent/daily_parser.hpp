#pragma once
// The answers of the Tencent adjusted daily K-line service and of the Sina A-share minute K-line
// service. Pure and thread-safe. Error texts are the user-facing Chinese texts of these services.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/candle.hpp"
#include "util/result.hpp"

namespace providers::tencent {

// Daily bars of `tencent_code` from a K-line answer: the row array picked by `adjust_word`
// ("qfq", "hfq" or empty), falling back to "day". Bars ascending by `date_ms`, one per date (the
// first row wins); volume ×100 when `scale_volume` (A-share codes). Fails with the "腾讯日K"
// texts when the code, its rows or any valid row are missing.
util::Result<std::vector<models::Candle>> parse_tencent_daily_json(const nlohmann::json& value,
                                                                   std::string_view tencent_code,
                                                                   std::string_view adjust_word,
                                                                   bool scale_volume);

// The same over the raw body, failing with "解析腾讯日K JSON 失败: " when it is not JSON.
util::Result<std::vector<models::Candle>> parse_tencent_daily_text(std::string_view body,
                                                                   std::string_view tencent_code,
                                                                   std::string_view adjust_word,
                                                                   bool scale_volume);

// Minute bars from a Sina K-line answer (a JSON array of row objects) of bars `scale_minutes`
// long, each stamped at its start (its "day" time, UTC+8, minus one scale). Fails with
// "解析 A 股分钟 K 线失败: " when the body is not a JSON array and with "A 股分钟 K 线返回空数据"
// when no row is usable.
util::Result<std::vector<models::Candle>> parse_sina_minute_text(std::string_view body,
                                                                 int scale_minutes);

}  // namespace providers::tencent

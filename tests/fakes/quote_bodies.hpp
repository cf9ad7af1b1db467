#pragma once
// Bar lists and answer bodies in the quote services' wire formats, for suites that serve them from
// a fake service. Pure, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "models/candle.hpp"

namespace fakes {

// 00:00 China time of a date, in epoch milliseconds: the stamp of a daily bar.
std::int64_t china_day_ms(int y, int m, int d);

// `count` weekday daily bars ending on the China date (y, m, d), oldest first; closes start at
// `first_close` and rise by `step`; open close-0.5, high close+1, low close-1, volume 1000,
// turnover 1000 × close.
std::vector<models::Candle> weekday_bars(int y, int m, int d, std::size_t count, double first_close,
                                         double step = 1);

// TickFlow K-lines: {"data":{"timestamp":[date_ms…],"open":[…],…,"amount":[turnover…]}}.
std::string tickflow_klines_body(const std::vector<models::Candle>& bars);

// Tencent daily K-lines of `tencent_code` under `member` ("qfqday", "day", …): rows of
// ["YYYY-MM-DD" (China date), open, close, high, low, volume].
std::string tencent_daily_body(const std::string& tencent_code, const std::string& member,
                               const std::vector<models::Candle>& bars);

}  // namespace fakes

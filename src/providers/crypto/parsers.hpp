#pragma once
// Readers of the Binance and OKX market-data answers: K-line arrays and 24-hour tickers. Pure
// functions over the body text; safe from any thread. Failures are the client's Chinese texts;
// a decoder's description inside them is cleaned of control characters and cut to about 200
// characters.

#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "util/result.hpp"

namespace providers::crypto {

// Binance /api/v3/klines: a JSON array of arrays (anything else fails with
// "解析 Binance K 线失败: ..."). Rows of at least 8 elements become bars: [0] the open time as an
// integer JSON number, [1..5] open, high, low, close, volume and [7] the turnover as numbers or
// numeric texts (anything unreadable or non-finite reads 0). Rows without a positive open time or
// close are dropped. Ascending by time, the first of equal stamps kept.
util::Result<std::vector<models::Candle>> parse_binance_klines(std::string_view body);

// OKX /api/v5/market/candles and history-candles: an object whose "data" is an array of arrays
// of at least 7 elements: [0] the start as a text of decimal digits (optional sign), [1..5] as for
// Binance and [7], when present, the turnover. A body that is not JSON fails with
// "解析 OKX K 线失败: ..."; one without a "data" array with "OKX 返回空数据". An empty "data" is a
// success with no bars. Ascending, the first of equal stamps kept.
util::Result<std::vector<models::Candle>> parse_okx_klines(std::string_view body);

// Binance /api/v3/ticker/24hr: a JSON array of 24-hour entries (anything else fails with
// "解析 Binance 快照失败: ..."), one snapshot per entry in answer order. Entries without a
// non-empty `symbol` or with a `lastPrice` that is not a positive finite number are skipped.
util::Result<std::vector<models::Snapshot>> parse_binance_tickers(std::string_view body);

// OKX /api/v5/market/ticker: the first element of "data" as the snapshot of `binance_pair`
// (which gives thscode and ticker). Not JSON: "解析 OKX 快照失败: ..."; no non-empty "data"
// array, or a last price that is not a positive finite number: "OKX 返回空快照" (an empty
// answer, never a quote at price 0).
util::Result<models::Snapshot> parse_okx_ticker(std::string_view body, std::string_view binance_pair);

}  // namespace providers::crypto

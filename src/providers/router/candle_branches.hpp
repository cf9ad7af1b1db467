#pragma once
// The branches of candle routing that come before the daily path: crypto, forex and metals,
// A-share minute lines and Yahoo intraday lines. Internal to the router.

#include <optional>
#include <string>
#include <vector>

#include "models/candle.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/timeframe.hpp"

namespace providers::router::detail {

struct CandleContext {
  app::AppState& state;
  const CandleRequest& request;
  IntradayBase base;
};

// Builds the answer and puts a copy of its bars in the memory candle cache.
models::CandleResponse respond(const CandleContext& ctx, std::string source, std::optional<std::string> note,
                               bool live_merged, std::vector<models::Candle> candles);

// Each branch answers, or gives up with none so the next source is tried.
std::optional<models::CandleResponse> crypto_branch(const CandleContext& ctx);
std::optional<models::CandleResponse> sina_global_branch(const CandleContext& ctx);
std::optional<models::CandleResponse> cn_minute_branch(const CandleContext& ctx);
std::optional<models::CandleResponse> yahoo_intraday_branch(const CandleContext& ctx);

}  // namespace providers::router::detail

#pragma once
// Reader of the Yahoo search answer ("/v1/finance/search"): A-share (Shanghai, Shenzhen), Hong
// Kong and US listings of stocks, ETFs and indices, mapped back to thscodes. Pure, thread-safe,
// never fails (other hits are dropped; a malformed answer gives an empty list).

#include <vector>

#include <nlohmann/json.hpp>

#include "models/ticker_info.hpp"

namespace providers::yahoo {

std::vector<models::TickerInfo> parse_yahoo_search_results(const nlohmann::json& value);

}  // namespace providers::yahoo

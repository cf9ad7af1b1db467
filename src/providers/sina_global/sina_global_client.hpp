#pragma once
// Client of the Sina global quote services for the catalogue instruments (forex, dollar index,
// metals, oil, gas, copper): the real-time list, forex minute lines, forex daily lines and
// global-futures daily lines.
//
// Threads: immutable after construction; any number of fetches may run at once from pool
// threads (calls block on the network, never call them on the main thread). The only shared state
// touched is the ProviderHealth passed in, through its own lock.
//
// Failures are Chinese texts naming the service and the step (request, HTTP status, reading,
// parsing, no usable data), with the cause after ": ". Health is recorded under "sina_global"
// without a scope: the real-time list records status failures and an answer without quotes; the
// minute lines record status failures only; the daily lines record every request, status, body
// and parse failure. Codes outside the catalogue, unsupported timeframes and empty daily answers
// are never recorded. Nothing is retried here.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "net/http_client.hpp"
#include "providers/health/provider_health.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace providers::sina_global {

struct SinaGlobalOptions {
  std::string realtime_base = "https://hq.sinajs.cn";                   // "/list=..."
  std::string forex_kline_base = "https://vip.stock.finance.sina.com.cn";  // "/forex/api/..."
  std::string futures_kline_base = "https://stock2.finance.sina.com.cn";   // "/futures/api/..."
  std::string referer = "https://finance.sina.com.cn/";
  std::chrono::milliseconds request_timeout{10000};
  // Wall clock of the real-time snapshots' stamps.
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
};

class SinaGlobalClient {
 public:
  explicit SinaGlobalClient(SinaGlobalOptions options = {});

  // Live quotes of the catalogue codes among `thscodes` (others are ignored), one request for all,
  // in the order of the answer's lines. No catalogue code: an empty list, without a request.
  util::Result<std::vector<models::Snapshot>> fetch_snapshots(std::span<const std::string> thscodes,
                                                              health::ProviderHealth& health) const;

  // Minute bars of a forex row for the base timeframe "5m", "15m", "30m" or "60m"; `limit` is
  // clamped to 50..1000. Metal and futures rows are refused (daily lines only). Ascending.
  util::Result<std::vector<models::Candle>> fetch_minute_candles(std::string_view thscode, std::string_view timeframe,
                                                                 std::size_t limit,
                                                                 health::ProviderHealth& health) const;

  // Daily bars of any catalogue row: forex rows from the forex daily endpoint, the others from the
  // global-futures one (spot gold and silver share the COMEX series). Ascending.
  util::Result<std::vector<models::Candle>> fetch_daily_candles(std::string_view thscode,
                                                                health::ProviderHealth& health) const;

 private:
  SinaGlobalOptions options_;
  net::HttpClient http_;
};

}  // namespace providers::sina_global

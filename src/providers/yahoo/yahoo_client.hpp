#pragma once
// Client of the public Yahoo chart and search endpoints: live quotes of Hong Kong and US codes,
// daily history, intraday bars and ticker search.
//
// Threads: one client is shared read-only; every method may be called from any thread at once
// and blocks the caller (pool threads only). `fetch_snapshots` runs up to six requests at once on
// threads of its own. Nothing is logged or recorded in provider health here. Failures are Chinese
// error texts naming the step, the cause after ": ".

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "models/ticker_info.hpp"
#include "net/http_client.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace providers::yahoo {

struct YahooOptions {
  // Scheme and host; the chart endpoint is <base>/v8/finance/chart/<symbol>, the search endpoint
  // <base>/v1/finance/search.
  std::string base_url = "https://query1.finance.yahoo.com";
  std::chrono::milliseconds request_timeout{8000};
  std::chrono::milliseconds connect_timeout{3000};
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
};

class YahooFinanceClient {
 public:
  explicit YahooFinanceClient(YahooOptions options = {});

  // The Yahoo symbol of a thscode: SH → ".SS", SZ/BJ kept, HK → ".HK" (a five-digit code starting
  // with "0" loses that "0"), US → the code with "." replaced by "-"; none for anything else.
  static std::optional<std::string> to_yahoo_symbol(std::string_view thscode);

  // Quotes in groups of six concurrent requests; the successes in request order. Fails only
  // when no quote came back: with the last error, or "Yahoo 快照未返回有效数据" when no code had
  // a Yahoo symbol.
  util::Result<std::vector<models::Snapshot>> fetch_snapshots(
      const std::vector<std::string>& thscodes) const;

  // One chart request for the quote of `thscode` under `yahoo_symbol`.
  util::Result<models::Snapshot> fetch_snapshot(std::string_view yahoo_symbol,
                                                std::string_view thscode) const;

  // Daily bars, ascending, of `span_years` (0 counts as 1, above 20 as 20) up to `end_ms` (or
  // now, whichever is earlier).
  util::Result<std::vector<models::Candle>> fetch_daily_candles(std::string_view thscode,
                                                                std::string_view adjust,
                                                                std::optional<std::int64_t> end_ms,
                                                                int span_years) const;

  // Intraday bars of "1m", "5m", "15m", "30m" or "60m", ascending.
  util::Result<std::vector<models::Candle>> fetch_intraday_candles(std::string_view thscode,
                                                                   std::string_view timeframe) const;

  // Up to 15 search hits mapped to thscodes (service order); a blank query answers an empty list
  // without a request.
  util::Result<std::vector<models::TickerInfo>> search_tickers(std::string_view query) const;

 private:
  std::string chart_url(std::string_view yahoo_symbol) const;

  YahooOptions options_;
  net::HttpClient http_;
};

}  // namespace providers::yahoo

#pragma once
// Client of the public Tencent quote services (real-time quotes of A-share, fund and Hong Kong
// codes; adjusted daily K-lines) and of Sina's A-share minute K-lines, which share its HTTP client
// and its code mapping.
//
// Threads: one client is shared read-only by every task; every method may be called from any
// thread at once and blocks the caller for its requests (call it from pool threads). Nothing is
// logged or recorded in provider health here. Failures are Chinese error texts naming the service
// and the failed step, the cause after ": ".

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "net/http_client.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace providers::tencent {

struct TencentOptions {
  // Real-time quotes: <quote_base_url>/q=<code>,<code>...
  std::string quote_base_url = "https://qt.gtimg.cn";
  // Adjusted daily K-lines: <kline_base_url>/appstock/app/fqkline/get?param=...
  std::string kline_base_url = "https://web.ifzq.gtimg.cn";
  std::string referer = "https://gu.qq.com/";
  // Sina A-share minute K-lines: <sina_base_url>/cn/api/json_v2.php/...getKLineData?...
  std::string sina_base_url = "https://quotes.sina.cn";
  std::string sina_referer = "https://finance.sina.com.cn/";
  std::chrono::milliseconds request_timeout{7000};
  std::chrono::milliseconds connect_timeout{3000};
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
};

class TencentQuoteClient {
 public:
  explicit TencentQuoteClient(TencentOptions options = {});

  // "sh"/"sz"/"bj"/"hk" + code for SH/SZ/BJ/HK thscodes (trimmed, upper-cased; Hong Kong codes of
  // fewer than five digits zero-padded); none for any other code.
  static std::optional<std::string> to_tencent_code(std::string_view thscode);

  // Live quotes, one per distinct Tencent code, in answer order, 60 codes per request. A list
  // without any Tencent code answers an empty list without a request. Fails when a request fails
  // (earlier chunks are dropped) or when no line gave a snapshot ("腾讯实时行情未返回有效数据").
  util::Result<std::vector<models::Snapshot>> fetch_snapshots(
      const std::vector<std::string>& thscodes) const;

  // Daily bars, ascending `date_ms`, `bar_count` clamped to 60..1000, up to the China date of
  // `end_ms` when given. adjust: "forward" → qfq, "backward" → hfq, else unadjusted.
  util::Result<std::vector<models::Candle>> fetch_daily_candles(std::string_view thscode,
                                                                std::string_view adjust,
                                                                std::optional<std::int64_t> end_ms,
                                                                int bar_count) const;

  // A-share minute bars from Sina ("5m", "15m", "30m", "60m"), ascending `date_ms`, `bar_count`
  // clamped to 50..1000. Provider id "sina_cn_minute".
  util::Result<std::vector<models::Candle>> fetch_cn_minute_candles(std::string_view thscode,
                                                                    std::string_view timeframe,
                                                                    int bar_count) const;

 private:
  TencentOptions options_;
  net::HttpClient http_;
};

}  // namespace providers::tencent

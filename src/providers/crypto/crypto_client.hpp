#pragma once
// Client of the crypto exchanges' public market data: Binance first, OKX as the backup, for
// candles and live quotes of pairs written as thscodes ending ".CRYPTO".
//
// Threads: immutable after construction; any number of calls may run at once from pool threads
// (calls block on the network, never call them on the main thread). The only shared state touched
// is the ProviderHealth passed in, through its own lock.
//
// Failures are Chinese texts naming the exchange and the step, with the cause after ": ". Only
// fetch_candles and fetch_snapshots record health, without a scope: candles under "binance" and
// "okx", quotes under "binance" only; a Binance answer with no usable row is neither a success nor
// a failure. Nothing is retried besides the one fallback to OKX. Every value from the caller goes
// into the URLs form-encoded.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "net/http_client.hpp"
#include "providers/health/provider_health.hpp"
#include "util/result.hpp"

namespace providers::crypto {

struct CryptoOptions {
  std::string binance_base = "https://api.binance.com";
  std::string okx_base = "https://www.okx.com";
  std::chrono::milliseconds request_timeout{10000};
};

class CryptoClient {
 public:
  explicit CryptoClient(CryptoOptions options = {});

  // Ascending candles of `thscode` for `timeframe` (see crypto_interval), `wanted` clamped to
  // 10..1000, ending before `end_ms` when given. Binance first unless "binance" is cooling down;
  // on a Binance failure (recorded, with one standard-error line) or an empty answer, OKX with at
  // most 300 bars, whose outcome is recorded and returned (an empty OKX list is a success).
  util::Result<std::vector<models::Candle>> fetch_candles(std::string_view thscode, std::string_view timeframe,
                                                          std::size_t wanted, std::optional<std::int64_t> end_ms,
                                                          health::ProviderHealth& health) const;

  // One Binance K-line request (interval word, count and optional end time as given).
  util::Result<std::vector<models::Candle>> fetch_binance_klines(std::string_view thscode, std::string_view interval,
                                                                 std::size_t count,
                                                                 std::optional<std::int64_t> end_ms) const;

  // One OKX K-line request: "candles", or "history-candles" with "after" when an end is given.
  util::Result<std::vector<models::Candle>> fetch_okx_klines(std::string_view thscode, std::string_view bar,
                                                             std::size_t count,
                                                             std::optional<std::int64_t> end_ms) const;

  // Live quotes: one Binance request for all codes unless "binance" is cooling down. A non-empty
  // Binance answer is returned as it is (missing pairs stay missing). Otherwise every code is
  // asked of OKX in turn, failures dropped; no quote at all fails with "加密货币实时快照拉取失败".
  // An empty list gives an empty list without a request.
  util::Result<std::vector<models::Snapshot>> fetch_snapshots(std::span<const std::string> thscodes,
                                                              health::ProviderHealth& health) const;

  // The Binance 24-hour quotes of all codes in one request, in Binance's order.
  util::Result<std::vector<models::Snapshot>> fetch_binance_snapshots(std::span<const std::string> thscodes) const;

  // The OKX quote of one code; a last price that is not positive is an empty answer (an error).
  util::Result<models::Snapshot> fetch_okx_snapshot(std::string_view thscode) const;

 private:
  CryptoOptions options_;
  net::HttpClient http_;
};

}  // namespace providers::crypto

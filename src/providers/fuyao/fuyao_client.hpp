#pragma once
// Client of the keyed Fuyao data service (A-share and fund data). The client holds no key: every
// call is given the user's trimmed key, which travels only in the request header "X-api-key"
// (a key with control characters is refused before anything is sent).
//
// Threads: one client is shared read-only by every task; calls may run on any thread at once and
// block the caller (network and retry waits), so they belong on pool threads. Nothing is logged
// or recorded in provider health here; every failure is the Chinese error text of `get_json`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/candle.hpp"
#include "models/snapshot.hpp"
#include "models/ticker_info.hpp"
#include "net/http_client.hpp"
#include "providers/fuyao/wire.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace providers::fuyao {

struct FuyaoOptions {
  // Scheme and host, no path and no trailing slash; endpoint paths start with "/api/".
  std::string base_url = "https://api.fuyao-data.cn";
  // Whole request, from sending until the body has been read.
  std::chrono::milliseconds request_timeout{15000};
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
  // Waits between attempts after rate limiting.
  std::shared_ptr<runtime::Sleeper> sleeper = runtime::system_sleeper();
};

class FuyaoClient {
 public:
  explicit FuyaoClient(FuyaoOptions options = {});

  // One GET of base + `path` with `query` (form-encoded, in order) and the key header; after
  // HTTP 429 or reply code 4001 it waits attempt × 600 ms and tries again, three requests at
  // most. `read_payload` turns the reply's non-null `data` into the caller's payload (its error
  // text makes the reply unreadable); it runs on every parsed reply, failures included, so a
  // failure reply with a malformed `data` is unreadable too.
  template <typename Payload>
  util::Result<Payload> get_json(
      std::string_view key, std::string_view path, const net::QueryPairs& query,
      const std::function<util::Result<Payload>(const nlohmann::json&)>& read_payload) const;

  // Up to 25 A-share, index and fund entries matching `query` (service order; rows without a
  // thscode skipped).
  util::Result<std::vector<models::TickerInfo>> search_tickers(std::string_view key,
                                                               std::string_view query) const;

  // Success when the search endpoint answers at all.
  util::Status test_connection(std::string_view key) const;

  // Snapshots of A-share codes (one request) and fund codes (a second), A-share rows first. Fails
  // only when nothing came back and a request failed (the fund request's error wins).
  util::Result<std::vector<models::Snapshot>> fetch_snapshots(
      std::string_view key, const std::vector<std::string>& thscodes) const;

  // Daily bars in [start_ms, end_ms] by the service, ascending `date_ms`, one per stamp (first
  // wins); empty without a request when start_ms >= end_ms. adjust "forward", "backward" and
  // "none" are sent as they are, anything else as "forward".
  util::Result<std::vector<models::Candle>> fetch_daily_candles_range(std::string_view key,
                                                                      std::string_view thscode,
                                                                      std::string_view adjust,
                                                                      std::int64_t start_ms,
                                                                      std::int64_t end_ms) const;

  // The latest `span_years` × 365 days (span clamped to 1..9) up to now.
  util::Result<std::vector<models::Candle>> fetch_daily_candles(std::string_view key,
                                                                std::string_view thscode,
                                                                std::string_view adjust,
                                                                int span_years = 9) const;

 private:
  // The request loop of get_json; `read_data` sees every parsed reply's non-null `data`.
  util::Status request(std::string_view key, std::string_view path, const net::QueryPairs& query,
                       const std::function<util::Status(const nlohmann::json&)>& read_data) const;

  FuyaoOptions options_;
  net::HttpClient http_;
};

// True for a fund code: suffix "OF"; a Shanghai code ("SH"/"SSE") starting with "5"; a Shenzhen
// code ("SZ"/"SZSE") starting with "15", "16" or "18" (trimmed, upper-cased).
bool is_fund_thscode(std::string_view thscode);

// Snapshots of one reply's rows, in order; rows without a thscode are dropped, absent numbers
// are 0, `timestamp` is the reply's stamp. Never fails.
std::vector<models::Snapshot> convert_fuyao_snapshots(const ItemsContainer<RawSnapshot>& items);

template <typename Payload>
util::Result<Payload> FuyaoClient::get_json(
    std::string_view key, std::string_view path, const net::QueryPairs& query,
    const std::function<util::Result<Payload>(const nlohmann::json&)>& read_payload) const {
  std::optional<Payload> payload;
  const util::Status status =
      request(key, path, query, [&](const nlohmann::json& data) -> util::Status {
        auto read = read_payload(data);
        if (!read) return util::make_error(read.error());
        payload = std::move(*read);
        return util::ok_status();
      });
  if (!status) return util::make_error(status.error());
  return std::move(*payload);
}

}  // namespace providers::fuyao

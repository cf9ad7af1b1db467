#pragma once
// Client of the free TickFlow quote service (no key): daily K-lines of A-shares, funds, Hong Kong
// and US stocks, an end-of-day batch of several codes, the exchanges and their instrument lists.
//
// Threads: one client is shared by reference between tasks; every method may run on any thread
// at once and blocks the caller for its requests, which it sends one after another (except the
// catalogue loads, which ask the exchange groups in parallel). Nothing is recorded in provider
// health here; only the catalogue operations log (their failed groups). Failures are Chinese
// error texts naming the service and the step; texts quoted from the service are cut and
// stripped of control characters.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/candle.hpp"
#include "models/connection_test.hpp"
#include "models/snapshot.hpp"
#include "models/ticker_info.hpp"
#include "net/http_client.hpp"
#include "providers/tickflow/catalog.hpp"
#include "providers/tickflow/wire.hpp"
#include "runtime/clock.hpp"
#include "util/result.hpp"

namespace providers::tickflow {

struct TickFlowOptions {
  // The free API base, ending in "/v1"; requests go to <base>/klines, <base>/klines/batch,
  // <base>/exchanges and <base>/exchanges/<group>/instruments.
  std::string base_url = "https://free-api.tickflow.cn/v1";
  std::chrono::milliseconds request_timeout{25000};
  std::chrono::milliseconds connect_timeout{8000};
  std::shared_ptr<runtime::Clock> clock = runtime::system_clock();
  // Waits between the two attempts of an instrument list.
  std::shared_ptr<runtime::Sleeper> sleeper = runtime::system_sleeper();
};

// The outcome of one exchange group's instrument list.
struct ExchangeInstruments {
  std::string group;
  util::Result<std::vector<RawInstrument>> instruments;
};

class TickFlowClient {
 public:
  explicit TickFlowClient(TickFlowOptions options = {});

  // Daily bars of `thscode` (sent as given), ascending `time`; `count` clamped to 1..10000;
  // adjust "none" and "backward" are sent as they are, anything else as "forward"; `end_ms`
  // bounds the newest bar when given. An empty list is a success.
  util::Result<std::vector<models::Candle>> fetch_klines(std::string_view thscode,
                                                         std::string_view adjust, std::int64_t count,
                                                         std::optional<std::int64_t> end_ms) const;

  // End-of-day quotes from the last two daily bars of each code, 60 codes per request, in the
  // order of `thscodes`; codes without data are missing. The first failing request fails the
  // whole call (no partial list).
  util::Result<std::vector<models::Snapshot>> fetch_eod_snapshots(
      const std::vector<std::string>& thscodes) const;

  // <base>/exchanges/<group>/instruments (the group percent-encoded).
  std::string instruments_url(std::string_view group) const;

  // The instrument list of one exchange group ("SH", "SZ", "BJ", "HK", "US"): up to two
  // attempts 350 ms apart (an empty list counts as a failure); the second attempt's error when
  // both fail.
  ExchangeInstruments fetch_exchange_instruments(std::string_view group) const;

  // Probe of <base>/exchanges; never fails, every outcome is a result with its latency.
  models::ConnectionTestResult test_connection() const;

  const TickFlowOptions& options() const { return options_; }

  // --- instrument catalogue (catalog.cpp; locking rules in catalog.hpp) ---------------------
  // Fills the in-memory catalogue where a group is missing or a day old: one request per such
  // group, all at once, under the catalogue sync lock. Fails only when the catalogue still holds
  // no list afterwards (the last group's error, or "TickFlow 标的目录为空"); each failed group
  // writes "tickflow catalog <group> load failed: <text>" to standard error.
  util::Status ensure_catalog_loaded() const;

  // Refreshes the groups of the local catalogue table stored more than a day ago (or never),
  // holding the catalogue sync lock throughout, and puts the fetched lists into the in-memory
  // catalogue too. Returns the number of entries written; fails only when nothing was written and
  // a group failed (its text; each failed group writes "tickflow background catalog sync <group>
  // failed: <text>" to standard error).
  util::Result<std::uint64_t> sync_catalog_to_storage(storage::Storage& storage) const;

  // The catalogue entries matching `query`, best first, at most `limit` (loading on demand; the
  // load's error is returned unchanged). A blank query answers the featured list without a
  // request; with no US list loaded, the featured US stocks join the candidates.
  util::Result<std::vector<models::TickerInfo>> search_tickers(std::string_view query, std::size_t limit) const;

 private:
  TickFlowOptions options_;
  net::HttpClient http_;
  // Shared by copies of the client; internally synchronised.
  std::shared_ptr<CatalogStore> catalog_ = std::make_shared<CatalogStore>();
};

// Candles from columnar bars: rows up to the shortest of timestamp/open/high/low/close, dropping
// rows with a non-finite open, high or low or a close that is not finite and above 0; volume ×100
// for A-share codes; ascending `time`, the first of each second kept.
std::vector<models::Candle> kline_data_to_candles(std::string_view code, const KlineData& data);

// True when the code, trimmed and ASCII-upper-cased, ends with ".SH", ".SZ" or ".BJ".
bool is_cn_symbol(std::string_view code);

// "etf", "index", "bond" by the instrument type's words, else "hk-stock"/"us-stock"/"a-share"
// by the exchange group.
std::string map_asset_type(std::string_view group, std::string_view type);

// "SSE", "SZSE", "BSE", "HKEX", "US" for the exact groups, "OTHER" otherwise.
std::string map_exchange_name(std::string_view group);

}  // namespace providers::tickflow

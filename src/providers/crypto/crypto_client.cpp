/*
 * Fetches candles and quotes over HTTP, trying Binance first and falling back to OKX. The public
 * fetch_candles and fetch_snapshots choose the exchange and report outcomes to the health object.
 * The single-exchange methods beneath them translate the code, build the query, fetch the body
 * through one shared helper and hand it to the matching parser. Errors travel upwards as finished
 * texts, so the upper layer only records, prints or drops them.
 */
#include "providers/crypto/crypto_client.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "net/remote_text.hpp"
#include "providers/crypto/listings.hpp"
#include "providers/crypto/parsers.hpp"

namespace providers::crypto {
namespace {

constexpr const char* kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";
constexpr std::string_view kBinance = "binance";
constexpr std::string_view kOkx = "okx";

// The error texts of one request's steps; reading failures share the decoding text.
struct StepTexts {
  const char* request;  // sending failed
  const char* status;   // status outside 200..299
  const char* decode;   // the body could not be read or decoded
};

// The decode texts match the prefixes the parsers put on their own failures, so an unreadable body
// and an undecodable one report the same step. Change them together with the parsers.
constexpr StepTexts kBinanceKlineTexts{"Binance K 线请求失败", "Binance K 线 HTTP", "解析 Binance K 线失败"};
constexpr StepTexts kOkxKlineTexts{"OKX K 线请求失败", "OKX K 线 HTTP", "解析 OKX K 线失败"};
constexpr StepTexts kBinanceTickerTexts{"Binance 快照请求失败", "Binance 快照 HTTP", "解析 Binance 快照失败"};
constexpr StepTexts kOkxTickerTexts{"OKX 快照请求失败", "OKX 快照 HTTP", "解析 OKX 快照失败"};

// The body of a GET, or the error text of the step that failed.
util::Result<std::string> get_body(const net::HttpClient& http, const std::string& url, const net::QueryPairs& query,
                                   const StepTexts& texts) {
  // The checks run from the outside in: no response, then a bad status, then a broken body. A 500
  // whose body also failed to arrive is therefore reported by its status. Causes taken from the
  // HTTP layer are clipped before they enter a message.
  auto response = http.get(url, query);
  if (!response.ok()) return util::make_error(std::string(texts.request) + ": " + net::clip_remote_text(response.error()));
  if (!response->is_success()) {
    return util::make_error(std::string(texts.status) + " " + std::to_string(response->status));
  }
  if (response->body_error) {
    return util::make_error(std::string(texts.decode) + ": " + net::clip_remote_text(*response->body_error));
  }
  return std::move(response->body);
}

// `start` must come from the same health clock, because readings of different clocks cannot be
// subtracted meaningfully.
std::uint64_t latency_since(const health::ProviderHealth& health, std::chrono::steady_clock::time_point start) {
  return health::elapsed_ms(health.clock().now_mono() - start);
}

// One line on standard error in a single write, so lines of concurrent calls do not interleave.
void write_failover_line(std::string_view interval, std::string_view thscode, std::string_view error) {
  // The code comes from the caller, so it is clipped too: a line break inside it would split the
  // log line.
  std::string line = "binance " + std::string(interval) + " klines failed for " + net::clip_remote_text(thscode) +
                     ", trying OKX: " + std::string(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

// The timeout is read from options_, not from the moved-from parameter. This works because
// options_ is declared before http_ and is therefore initialised first.
CryptoClient::CryptoClient(CryptoOptions options)
    : options_(std::move(options)),
      http_(net::HttpOptions{.user_agent = kUserAgent, .request_timeout = options_.request_timeout}) {}

util::Result<std::vector<models::Candle>> CryptoClient::fetch_candles(std::string_view thscode,
                                                                      std::string_view timeframe, std::size_t wanted,
                                                                      std::optional<std::int64_t> end_ms,
                                                                      health::ProviderHealth& health) const {
  // A request for 0 bars asks for 10, and one for 5000 asks for 1000.
  const std::size_t count = std::clamp<std::size_t>(wanted, 10, 1000);
  const CryptoInterval interval = crypto_interval(timeframe);

  // While Binance is cooling down the block is skipped whole, so nothing is recorded for it and
  // OKX is asked directly.
  if (health.is_available(kBinance)) {
    const auto start = health.clock().now_mono();
    auto bars = fetch_binance_klines(thscode, interval.binance, count, end_ms);
    // An empty but successful answer falls through to OKX without touching Binance's health: the
    // service did reply, it just had no usable bars for this pair.
    if (bars.ok() && !bars->empty()) {
      health.record_success(kBinance, latency_since(health, start));
      return bars;
    }
    if (!bars.ok()) {
      health.record_failure(kBinance, bars.error());
      write_failover_line(interval.binance, thscode, bars.error());
    }
  }

  // The clock is read again so that OKX's latency leaves out the time spent on Binance. OKX's own
  // availability is not consulted, as there is no further source to turn to.
  const auto start = health.clock().now_mono();
  // A request for 1000 bars shrinks to 300 here, so a caller can get fewer bars from the fallback
  // than from Binance.
  auto bars = fetch_okx_klines(thscode, interval.okx, std::min<std::size_t>(count, 300), end_ms);
  if (bars.ok()) {
    health.record_success(kOkx, latency_since(health, start));
  } else {
    health.record_failure(kOkx, bars.error());
  }
  return bars;
}

util::Result<std::vector<models::Candle>> CryptoClient::fetch_binance_klines(std::string_view thscode,
                                                                             std::string_view interval,
                                                                             std::size_t count,
                                                                             std::optional<std::int64_t> end_ms) const {
  net::QueryPairs query = {{"symbol", to_binance_pair(thscode)},
                           {"interval", std::string(interval)},
                           {"limit", std::to_string(count)}};
  if (end_ms) query.emplace_back("endTime", std::to_string(*end_ms));
  auto body = get_body(http_, options_.binance_base + "/api/v3/klines", query, kBinanceKlineTexts);
  if (!body.ok()) return util::make_error(body.error());
  return parse_binance_klines(*body);
}

util::Result<std::vector<models::Candle>> CryptoClient::fetch_okx_klines(std::string_view thscode,
                                                                         std::string_view bar, std::size_t count,
                                                                         std::optional<std::int64_t> end_ms) const {
  // The endpoint and the "after" parameter below both hinge on `end_ms` and must stay paired.
  // Despite its name, "after" pages back to bars older than the stamp.
  const char* endpoint = end_ms ? "/api/v5/market/history-candles" : "/api/v5/market/candles";
  net::QueryPairs query = {{"instId", to_okx_inst_id(thscode)}, {"bar", std::string(bar)}, {"limit", std::to_string(count)}};
  if (end_ms) query.emplace_back("after", std::to_string(*end_ms));
  auto body = get_body(http_, options_.okx_base + endpoint, query, kOkxKlineTexts);
  if (!body.ok()) return util::make_error(body.error());
  return parse_okx_klines(*body);
}

util::Result<std::vector<models::Snapshot>> CryptoClient::fetch_snapshots(std::span<const std::string> thscodes,
                                                                          health::ProviderHealth& health) const {
  // Without this return an empty list would send an empty symbol array and, with no quote
  // collected, could end in the failure text.
  if (thscodes.empty()) return std::vector<models::Snapshot>{};
  if (health.is_available(kBinance)) {
    const auto start = health.clock().now_mono();
    auto snapshots = fetch_binance_snapshots(thscodes);
    if (snapshots.ok() && !snapshots->empty()) {
      health.record_success(kBinance, latency_since(health, start));
      return snapshots;
    }
    if (!snapshots.ok()) health.record_failure(kBinance, snapshots.error());
  }

  // Codes are asked one after another, so the worst case grows with the list, each request having
  // its own timeout. The cause of a dropped failure is not kept, and no OKX outcome is recorded.
  std::vector<models::Snapshot> kept;
  for (const std::string& code : thscodes) {
    auto snapshot = fetch_okx_snapshot(code);
    if (snapshot.ok()) kept.push_back(std::move(snapshot.value()));
  }
  if (kept.empty()) return util::make_error("加密货币实时快照拉取失败");
  return kept;
}

util::Result<std::vector<models::Snapshot>> CryptoClient::fetch_binance_snapshots(
    std::span<const std::string> thscodes) const {
  // Binance takes the symbols as a JSON array in one parameter, such as ["BTCUSDT","ETHUSDT"]. The
  // replace handler turns invalid UTF-8 in a code into U+FFFD, where the default handler would
  // throw.
  nlohmann::json pairs = nlohmann::json::array();
  for (const std::string& code : thscodes) pairs.push_back(to_binance_pair(code));
  const std::string symbols = pairs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto body = get_body(http_, options_.binance_base + "/api/v3/ticker/24hr", {{"symbols", symbols}},
                       kBinanceTickerTexts);
  if (!body.ok()) return util::make_error(body.error());
  return parse_binance_tickers(*body);
}

util::Result<models::Snapshot> CryptoClient::fetch_okx_snapshot(std::string_view thscode) const {
  auto body = get_body(http_, options_.okx_base + "/api/v5/market/ticker", {{"instId", to_okx_inst_id(thscode)}},
                       kOkxTickerTexts);
  if (!body.ok()) return util::make_error(body.error());
  // The request uses the OKX id ("BTC-USDT") but the snapshot is labelled with the Binance pair
  // ("BTCUSDT"), so callers see the same ticker whichever exchange answered.
  return parse_okx_ticker(*body, to_binance_pair(thscode));
}

}  // namespace providers::crypto

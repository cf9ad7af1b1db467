/*
 * Sends keyed GET requests to the data service and converts its replies into the application's
 * tickers, snapshots and candles. The public calls choose a path and query and go through get_json
 * to request, which owns the retry loop, checks the reply in stages and words the errors. Row
 * readers run inside that loop; the conversion to models, with defaults and row filtering, happens
 * after it has succeeded. is_fund_thscode decides whether a code goes to the fund or the A-share
 * endpoints. Calls change no member of the client, so waiting and retry state live in each call.
 */
#include "providers/fuyao/fuyao_client.hpp"

#include <algorithm>

#include "net/remote_text.hpp"
#include "providers/bar_text.hpp"
#include "providers/exchange.hpp"
#include "util/text.hpp"

namespace providers::fuyao {
namespace {

// Counts requests, not repeats, and HTTP 429 and reply code 4001 share the one budget.
constexpr int kMaxAttempts = 3;
constexpr char kSearchPath[] = "/api/meta/tickers/search";

net::HttpOptions http_options(const FuyaoOptions& options) {
  net::HttpOptions http;
  http.user_agent = "TiVoro-Desktop/0.1.0";
  http.request_timeout = options.request_timeout;
  return http;
}

// "300750.SZ" gives "300750"; without a dot, find returns npos and the whole code is kept.
std::string ticker_of(std::string_view code) { return std::string(code.substr(0, code.find('.'))); }

std::string join(const std::vector<std::string>& codes) {
  std::string out;
  for (const auto& code : codes) {
    if (!out.empty()) out.push_back(',');
    out += code;
  }
  return out;
}

// Adapts a reader of one row to the reader of a whole list that get_json expects. The function
// pointer is captured by value, so the result stays valid after this call returns.
template <typename Row>
std::function<util::Result<ItemsContainer<Row>>(const nlohmann::json&)> items_of(
    util::Result<Row> (*read_row)(const nlohmann::json&)) {
  return [read_row](const nlohmann::json& data) {
    return read_items<Row>(data, std::function<util::Result<Row>(const nlohmann::json&)>(read_row));
  };
}

}  // namespace

// http_ is built from options_, not from the moved-from parameter. This depends on options_ being
// declared before http_ in the class, because members are initialised in declaration order.
FuyaoClient::FuyaoClient(FuyaoOptions options)
    : options_(std::move(options)), http_(http_options(options_)) {}

// The checks run from the outside in: transport, HTTP status, body, envelope, data, reply code.
// The first failure decides the error text, so a reply with a bad HTTP status is reported by that
// status and its body is not parsed.
util::Status FuyaoClient::request(
    std::string_view key, std::string_view path, const net::QueryPairs& query,
    const std::function<util::Status(const nlohmann::json&)>& read_data) const {
  const std::string url = options_.base_url + std::string(path);
  // The loop has no bound of its own; it ends because both retry branches are closed on the third
  // attempt and every other path returns.
  for (int attempt = 1;; ++attempt) {
    const auto response = http_.get(url, query, {{"X-api-key", std::string(key)}});
    // A transport failure is returned at once; only rate limiting is retried.
    if (!response) return util::make_error("网络请求失败: " + response.error());
    if (response->status == 429 && attempt < kMaxAttempts) {
      // Waits 600 ms after the first attempt and 1200 ms after the second, so at most 1.8 seconds
      // in total. A third 429 falls through to the HTTP error below.
      options_.sleeper->sleep_for(std::chrono::milliseconds(600 * attempt));
      continue;
    }
    if (!response->is_success()) {
      return util::make_error("扶摇 API 返回 HTTP " + std::to_string(response->status));
    }
    if (response->body_error) return util::make_error("解析响应 JSON 失败: " + *response->body_error);
    auto envelope = parse_envelope(response->body);
    if (!envelope) return util::make_error("解析响应 JSON 失败: " + envelope.error());
    // The data is read before the reply code is judged, so `read_data` may run again on a retry
    // and must tolerate that; the one in get_json simply overwrites its payload. Null data is
    // skipped here and judged with the code below.
    if (!envelope->data.is_null()) {
      const util::Status read = read_data(envelope->data);
      if (!read) return util::make_error("解析响应 JSON 失败: " + read.error());
    }
    const std::int32_t code = envelope->code;
    if (code == 4001 && attempt < kMaxAttempts) {
      options_.sleeper->sleep_for(std::chrono::milliseconds(600 * attempt));
      continue;
    }
    if (code == 0) {
      // Success must imply that `read_data` has run: get_json dereferences its payload after an ok
      // status, and with null data that payload would be empty.
      if (envelope->data.is_null()) return util::make_error("扶摇 API 返回空 data 字段");
      return util::ok_status();
    }
    // Only reached for a non-zero code, including 4001 once the attempts are used up.
    const std::string message =
        envelope->message ? net::clip_remote_text(*envelope->message) : "未知业务错误";
    switch (code) {
      case 4001:
        return util::make_error("触发扶摇 API 频率限制 (code=4001): " + message);
      case 2003:
        return util::make_error("API Key 无权访问此接口 (code=2003): " + message);
      case 2001:
        return util::make_error("API Key 无效或缺失 (code=2001): " + message);
      default:
        return util::make_error("扶摇 API 错误 (code=" + std::to_string(code) + "): " + message);
    }
  }
}

util::Result<std::vector<models::TickerInfo>> FuyaoClient::search_tickers(std::string_view key,
                                                                          std::string_view query) const {
  auto items = get_json<ItemsContainer<RawTicker>>(
      key, kSearchPath,
      {{"q", std::string(query)}, {"asset_type", "a-share,a-share-index,fund-etf,fund-lof"}, {"limit", "25"}},
      items_of(&read_raw_ticker));
  if (!items) return util::make_error(items.error());
  std::vector<models::TickerInfo> entries;
  entries.reserve(items->item.size());
  for (auto& row : items->item) {
    if (!row.thscode) continue;
    models::TickerInfo info;
    info.thscode = std::move(*row.thscode);
    // The order of the defaults matters: the ticker can come from the code and the name from the
    // ticker. The code is read from `info` because the row's own string has been moved out.
    info.ticker = row.ticker ? std::move(*row.ticker) : ticker_of(info.thscode);
    info.name = row.name ? std::move(*row.name) : info.ticker;
    info.exchange = providers::format_exchange(
        row.exchange ? std::optional<std::string_view>(*row.exchange) : std::nullopt, info.thscode);
    info.asset_type = row.asset_type ? std::move(*row.asset_type) : "a-share";
    info.currency = row.currency ? std::move(*row.currency) : "CNY";
    entries.push_back(std::move(info));
  }
  return entries;
}

// Takes the same path as a search, so the key meets the same checks and errors; the rows are read
// and then discarded.
util::Status FuyaoClient::test_connection(std::string_view key) const {
  auto items = get_json<ItemsContainer<RawTicker>>(key, kSearchPath, {{"q", "300750"}, {"limit", "1"}},
                                                   items_of(&read_raw_ticker));
  if (!items) return util::make_error(items.error());
  return util::ok_status();
}

util::Result<std::vector<models::Snapshot>> FuyaoClient::fetch_snapshots(
    std::string_view key, const std::vector<std::string>& thscodes) const {
  std::vector<std::string> shares;
  std::vector<std::string> funds;
  // Each list keeps the caller's order. The two kinds need separate requests, as their paths and
  // query names differ.
  for (const auto& code : thscodes) (is_fund_thscode(code) ? funds : shares).push_back(code);

  std::vector<models::Snapshot> snapshots;
  std::optional<std::string> last_error;
  const auto fetch = [&](const char* path, const char* query_key, const std::vector<std::string>& codes) {
    // With no codes of a kind its request is not sent, so an empty input gives an empty success.
    if (codes.empty()) return;
    auto items = get_json<ItemsContainer<RawSnapshot>>(key, path, {{query_key, join(codes)}},
                                                       items_of(&read_raw_snapshot));
    if (!items) {
      // The fund request runs second, so its error replaces one from the A-share request. Any
      // snapshot at all hides both errors from the caller.
      last_error = items.error();
      return;
    }
    auto converted = convert_fuyao_snapshots(*items);
    snapshots.insert(snapshots.end(), std::make_move_iterator(converted.begin()),
                     std::make_move_iterator(converted.end()));
  };
  fetch("/api/a-share/prices/snapshot", "thscodes", shares);
  fetch("/api/fund/market/snapshot", "thscode", funds);
  if (snapshots.empty() && last_error) return util::make_error(std::move(*last_error));
  return snapshots;
}

util::Result<std::vector<models::Candle>> FuyaoClient::fetch_daily_candles_range(
    std::string_view key, std::string_view thscode, std::string_view adjust, std::int64_t start_ms,
    std::int64_t end_ms) const {
  std::vector<models::Candle> candles;
  if (start_ms >= end_ms) return candles;
  const char* adjust_word = adjust == "backward" ? "backward" : adjust == "none" ? "none" : "forward";
  const char* path = is_fund_thscode(thscode) ? "/api/fund/market/historical"
                                              : "/api/a-share/prices/historical";
  auto items = get_json<ItemsContainer<RawCandle>>(key, path,
                                                   {{"thscode", std::string(thscode)},
                                                    {"interval", "1d"},
                                                    {"start", std::to_string(start_ms)},
                                                    {"end", std::to_string(end_ms)},
                                                    {"adjust", adjust_word}},
                                                   items_of(&read_raw_candle));
  if (!items) return util::make_error(items.error());
  candles.reserve(items->item.size());
  for (const auto& row : items->item) {
    // A bar needs all four prices, while a missing volume or turnover becomes 0 below.
    if (!row.open_price || !row.high_price || !row.low_price || !row.close_price) continue;
    // Written as a negated comparison so that NaN is rejected along with zero and negative prices.
    if (!(*row.open_price > 0) || !(*row.close_price > 0)) continue;
    models::Candle candle;
    candle.date_ms = row.date_ms;
    candle.time = row.date_ms / 1000;  // truncates toward zero
    candle.open = *row.open_price;
    candle.high = *row.high_price;
    candle.low = *row.low_price;
    candle.close = *row.close_price;
    candle.volume = row.volume.value_or(0.0);
    candle.turnover = row.turnover.value_or(0.0);
    candles.push_back(candle);
  }
  bar_text::sort_unique_by_date(candles);
  return candles;
}

util::Result<std::vector<models::Candle>> FuyaoClient::fetch_daily_candles(std::string_view key,
                                                                           std::string_view thscode,
                                                                           std::string_view adjust,
                                                                           int span_years) const {
  // Held in 64 bits because nine years are 283,824,000,000 ms, beyond a 32-bit integer. The lower
  // clamp keeps the start before the end, so the range call does not return early; leap days are
  // not counted.
  const std::int64_t years = std::clamp(span_years, 1, 9);
  const std::int64_t end_ms = options_.clock->now_ms();
  return fetch_daily_candles_range(key, thscode, adjust, end_ms - years * 365 * 86'400'000, end_ms);
}

// "510300.SH" and "159915.SZ" are funds, "600000.SH" is not. A code without a dot is never a fund
// and so takes the A-share endpoints.
bool is_fund_thscode(std::string_view thscode) {
  const std::string code = util::ascii_upper(util::trim(thscode));
  const std::size_t dot = code.find('.');
  if (dot == std::string::npos) return false;
  const std::string_view number = std::string_view(code).substr(0, dot);
  const std::string_view suffix = std::string_view(code).substr(dot + 1);
  if (suffix == "OF") return true;
  // The empty test comes first because front() on an empty view is undefined; ".SH" gives false.
  if (suffix == "SH" || suffix == "SSE") return !number.empty() && number.front() == '5';
  if (suffix == "SZ" || suffix == "SZSE") {
    return number.size() >= 2 && (number.substr(0, 2) == "15" || number.substr(0, 2) == "16" ||
                                  number.substr(0, 2) == "18");
  }
  return false;
}

std::vector<models::Snapshot> convert_fuyao_snapshots(const ItemsContainer<RawSnapshot>& items) {
  std::vector<models::Snapshot> snapshots;
  snapshots.reserve(items.item.size());
  for (const auto& row : items.item) {
    if (!row.thscode) continue;
    models::Snapshot snapshot;
    snapshot.thscode = *row.thscode;
    snapshot.ticker = row.ticker ? *row.ticker : ticker_of(*row.thscode);
    // Absent numbers become 0 from here on, so a reader of the snapshot cannot tell a missing
    // figure from a delivered zero.
    snapshot.last_price = row.last_price.value_or(0.0);
    snapshot.price_change = row.price_change.value_or(0.0);
    snapshot.price_change_ratio_pct = row.price_change_ratio_pct.value_or(0.0);
    snapshot.open_price = row.open_price.value_or(0.0);
    snapshot.high_price = row.high_price.value_or(0.0);
    snapshot.low_price = row.low_price.value_or(0.0);
    snapshot.prev_price = row.prev_price.value_or(0.0);
    snapshot.volume = row.volume.value_or(0.0);
    snapshot.turnover = row.turnover.value_or(0.0);
    snapshot.timestamp = items.timestamp;
    snapshots.push_back(std::move(snapshot));
  }
  return snapshots;
}

}  // namespace providers::fuyao

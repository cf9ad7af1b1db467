/*
 * Sends the TickFlow requests and turns the answers into candles, snapshots, instrument rows and a
 * connection report. A request is checked in a fixed order (transport error, HTTP status,
 * unreadable body, parse error), and the message names the step that failed. Daily bars and batch
 * snapshots both pass through kline_data_to_candles, whose sorted, duplicate-free output lets the
 * snapshot code take the last two bars as current and previous. The catalogue load calls
 * fetch_exchange_instruments and labels the rows with the two mapping functions at the end.
 */
#include "providers/tickflow/tickflow_client.hpp"

#include <algorithm>
#include <cmath>

#include "net/remote_text.hpp"
#include "util/text.hpp"

namespace providers::tickflow {
namespace {

// Largest number of codes joined into one batch request.
constexpr std::size_t kBatchChunk = 60;

net::HttpOptions http_options(const TickFlowOptions& options) {
  net::HttpOptions http;
  http.user_agent = "tivoro-desktop/0.1";
  http.request_timeout = options.request_timeout;
  http.connect_timeout = options.connect_timeout;
  return http;
}

// The body of an error answer as it may appear in a message (empty when it could not be read).
std::string error_body(const net::HttpResponse& response) {
  return response.body_error ? std::string() : net::clip_remote_text(response.body);
}

std::string ticker_of(std::string_view code) { return std::string(code.substr(0, code.find('.'))); }

// Joins the half-open range [begin, end) with commas: for A, B, C with begin 1 and end 3 the
// result is "B,C".
std::string join(const std::vector<std::string>& codes, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    if (i != begin) out.push_back(',');
    out += codes[i];
  }
  return out;
}

}  // namespace

// `http_` is built from the member `options_`, since the parameter has been moved from by then.
// Members are initialised in declaration order, so `options_` must stay declared before `http_`.
TickFlowClient::TickFlowClient(TickFlowOptions options)
    : options_(std::move(options)), http_(http_options(options_)) {}

util::Result<std::vector<models::Candle>> TickFlowClient::fetch_klines(
    std::string_view thscode, std::string_view adjust, std::int64_t count,
    std::optional<std::int64_t> end_ms) const {
  // Any word other than "none" and "backward", an empty one included, asks for forward adjustment.
  const char* adjust_word = adjust == "none" ? "none" : adjust == "backward" ? "backward" : "forward";
  // `count` is forced into 1..10000, so 0 asks for one bar and 20,000 for 10,000.
  net::QueryPairs query = {{"symbol", std::string(thscode)},
                           {"period", "1d"},
                           {"count", std::to_string(std::clamp<std::int64_t>(count, 1, 10000))},
                           {"adjust", adjust_word}};
  if (end_ms) query.emplace_back("end_time", std::to_string(*end_ms));

  const auto response = http_.get(options_.base_url + "/klines", query);
  if (!response) return util::make_error("TickFlow K线请求失败: " + response.error());
  if (!response->is_success()) {
    return util::make_error("TickFlow K线 HTTP " + std::to_string(response->status) + ": " +
                            error_body(*response));
  }
  if (response->body_error) {
    return util::make_error("解析 TickFlow K线 JSON 失败: " + *response->body_error);
  }
  auto parsed = parse_single_kline_response(response->body);
  if (!parsed) return util::make_error("解析 TickFlow K线 JSON 失败: " + parsed.error());
  // An answer can parse and still carry no data. The service's own message is then preferred,
  // clipped because it is remote text; otherwise the error names the code.
  if (!parsed->data) {
    if (parsed->message) return util::make_error(net::clip_remote_text(*parsed->message));
    return util::make_error("TickFlow 未返回 " + std::string(thscode) + " K线数据");
  }
  // Bars that fail the checks are dropped, so success with an empty list is possible.
  return kline_data_to_candles(thscode, *parsed->data);
}

util::Result<std::vector<models::Snapshot>> TickFlowClient::fetch_eod_snapshots(
    const std::vector<std::string>& thscodes) const {
  std::vector<models::Snapshot> snapshots;
  // 130 codes are sent as 0..59, 60..119 and 120..129. An error in a later chunk returns at once
  // and discards the snapshots gathered so far; a chunk without data is passed over.
  for (std::size_t begin = 0; begin < thscodes.size(); begin += kBatchChunk) {
    const std::size_t end = std::min(thscodes.size(), begin + kBatchChunk);
    const auto response = http_.get(options_.base_url + "/klines/batch",
                                    {{"symbols", join(thscodes, begin, end)},
                                     {"period", "1d"},
                                     {"count", "2"},
                                     {"adjust", "forward"}});
    if (!response) return util::make_error("TickFlow 批量收盘行情请求失败: " + response.error());
    if (!response->is_success()) {
      return util::make_error("TickFlow 批量收盘行情 HTTP " + std::to_string(response->status) +
                              ": " + error_body(*response));
    }
    if (response->body_error) {
      return util::make_error("解析 TickFlow 批量收盘行情失败: " + *response->body_error);
    }
    auto parsed = parse_batch_kline_response(response->body);
    if (!parsed) return util::make_error("解析 TickFlow 批量收盘行情失败: " + parsed.error());
    if (!parsed->data || parsed->data->empty()) continue;

    // Walks the requested codes rather than the answer, so snapshots follow the caller's order.
    // Codes the service left out are skipped, and a code given twice yields two snapshots.
    for (std::size_t i = begin; i < end; ++i) {
      const std::string& code = thscodes[i];
      const auto entry = parsed->data->find(code);
      if (entry == parsed->data->end()) continue;
      const auto bars = kline_data_to_candles(code, entry->second);
      if (bars.empty()) continue;
      const models::Candle& last = bars.back();
      // The previous bar's close is the reference; with a single bar the day's open takes its
      // place. Closes of 10 and 10.5 give a change of 0.5 and a ratio of 5 percent.
      const double prev = bars.size() >= 2 ? bars[bars.size() - 2].close : last.open;
      models::Snapshot snapshot;
      snapshot.thscode = code;
      snapshot.ticker = ticker_of(code);
      snapshot.last_price = last.close;
      snapshot.prev_price = prev;
      snapshot.price_change = last.close - prev;
      // Guards the division: `prev` may be an open price, which kline_data_to_candles requires to
      // be finite but not positive.
      snapshot.price_change_ratio_pct =
          std::abs(prev) > 1e-9 ? snapshot.price_change / prev * 100.0 : 0.0;
      snapshot.open_price = last.open;
      snapshot.high_price = last.high;
      snapshot.low_price = last.low;
      snapshot.volume = last.volume;
      snapshot.turnover = last.turnover;
      snapshot.timestamp = last.date_ms;
      snapshots.push_back(std::move(snapshot));
    }
  }
  return snapshots;
}

std::string TickFlowClient::instruments_url(std::string_view group) const {
  // The group is encoded as one path segment, so a slash in it cannot change the path.
  return options_.base_url + "/exchanges/" + net::encode_path_segment(group) + "/instruments";
}

ExchangeInstruments TickFlowClient::fetch_exchange_instruments(std::string_view group) const {
  const std::string name(group);
  const std::string url = instruments_url(group);
  // One complete request as a closure, so that both tries go through identical checks.
  const auto attempt = [&]() -> util::Result<std::vector<RawInstrument>> {
    const auto response = http_.get(url);
    if (!response) return util::make_error("拉取 " + name + " 标的列表失败: " + response.error());
    if (!response->is_success()) {
      return util::make_error("拉取 " + name + " 标的列表 HTTP " + std::to_string(response->status));
    }
    if (response->body_error) {
      return util::make_error("解析 " + name + " 标的列表失败: " + *response->body_error);
    }
    auto rows = parse_instruments_response(response->body);
    if (!rows) return util::make_error("解析 " + name + " 标的列表失败: " + rows.error());
    // An empty list counts as a failure, which makes it eligible for the second try and keeps it
    // from reaching the catalogue as a valid result.
    if (rows->empty()) return util::make_error(name + " 标的列表返回为空");
    return rows;
  };
  auto first = attempt();
  if (first) return {name, std::move(first)};
  // Whatever the first failure was, there is one more try after 350 ms, and its outcome is final.
  // The pause blocks the calling thread; the catalogue load gives each group its own thread, so
  // other groups are not delayed.
  options_.sleeper->sleep_for(std::chrono::milliseconds(350));
  return {name, attempt()};
}

models::ConnectionTestResult TickFlowClient::test_connection() const {
  const auto started = options_.clock->now_mono();
  const auto response = http_.get(options_.base_url + "/exchanges");
  models::ConnectionTestResult result;
  if (!response) {
    // Without a response there is no measured head latency, so the elapsed time is taken from the
    // clock and kept at 0 or above before the unsigned cast.
    result.latency_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(options_.clock->now_mono() - started)
               .count()));
    result.message = "连接 TickFlow 免费接口失败: " + response.error();
    return result;
  }
  // Set before the status check, so an HTTP error or an unreadable answer still reports its
  // latency.
  result.latency_ms = static_cast<std::uint64_t>(response->head_latency.count());
  if (!response->is_success()) {
    result.message = "TickFlow HTTP " + std::to_string(response->status) + ": " + error_body(*response);
    return result;
  }
  // A body that could not be read is turned into a failed result, so it shares the message of a
  // parse failure below.
  auto summaries = response->body_error
                       ? util::Result<std::vector<ExchangeSummary>>(util::make_error(*response->body_error))
                       : parse_exchanges_response(response->body);
  if (!summaries) {
    result.message = "解析 TickFlow 响应失败: " + summaries.error();
    return result;
  }
  std::uint64_t total = 0;
  std::string list;
  for (const auto& summary : *summaries) {
    total += summary.count;
    if (!list.empty()) list += " / ";
    // Counts of 5 for SH and 7 for SZ give "SH(5) / SZ(7)" and a total of 12. Exchange names come
    // from the service and are clipped to keep the message short.
    list += net::clip_remote_text(summary.exchange, 40) + "(" + std::to_string(summary.count) + ")";
  }
  // Reached after every check has passed; the earlier returns leave `ok` at its default.
  result.ok = true;
  result.message = "TickFlow 免费接口连通正常，共 " + std::to_string(total) + " 标的 [" + list + "]";
  return result;
}

std::vector<models::Candle> kline_data_to_candles(std::string_view code, const KlineData& data) {
  // Volumes of .SH, .SZ and .BJ codes are scaled by 100: a reported 12 becomes 1,200 for
  // "600000.SH" and stays 12 for a Hong Kong code. The turnover is not scaled.
  const double multiplier = is_cn_symbol(code) ? 100.0 : 1.0;
  // The columns are parallel arrays that may differ in length, so the shortest of the five
  // required ones sets the number of bars. Volume and amount are optional and read as 0 past their
  // end.
  const std::size_t n = std::min({data.timestamp.size(), data.open.size(), data.high.size(),
                                  data.low.size(), data.close.size()});
  std::vector<models::Candle> candles;
  candles.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double close = data.close[i];
    // Drops a bar with a non-finite price or a close that is not positive; a bad volume or amount
    // merely becomes 0 further down.
    if (!std::isfinite(data.open[i]) || !std::isfinite(data.high[i]) || !std::isfinite(data.low[i]) ||
        !std::isfinite(close) || !(close > 0)) {
      continue;
    }
    const double volume = i < data.volume.size() ? data.volume[i] : 0.0;
    const double amount = i < data.amount.size() ? data.amount[i] : 0.0;
    models::Candle candle;
    candle.time = data.timestamp[i] / 1000;  // truncates toward zero
    candle.date_ms = data.timestamp[i];
    candle.open = data.open[i];
    candle.high = data.high[i];
    candle.low = data.low[i];
    candle.close = close;
    candle.volume = std::isfinite(volume) && volume >= 0 ? volume * multiplier : 0.0;
    candle.turnover = std::isfinite(amount) && amount >= 0 ? amount : 0.0;
    candles.push_back(candle);
  }
  // std::unique removes neighbours only, so sorting must come first. Because the sort is stable,
  // the bar the service sent first survives among those with equal time. Equality is in whole
  // seconds: stamps of 1,000 and 1,999 ms count as one bar.
  std::stable_sort(candles.begin(), candles.end(),
                   [](const models::Candle& a, const models::Candle& b) { return a.time < b.time; });
  candles.erase(std::unique(candles.begin(), candles.end(),
                            [](const models::Candle& a, const models::Candle& b) { return a.time == b.time; }),
                candles.end());
  return candles;
}

bool is_cn_symbol(std::string_view code) {
  // Spaces and letter case do not matter, so " 600000.sh " is accepted; a code without a suffix is
  // not.
  const std::string normalized = util::ascii_upper(util::trim(code));
  return util::ends_with(normalized, ".SH") || util::ends_with(normalized, ".SZ") ||
         util::ends_with(normalized, ".BJ");
}

std::string map_asset_type(std::string_view group, std::string_view type) {
  const std::string lowered = util::ascii_lower(type);
  // Words in the type win over the group, and their order matters: a type such as "index-etf" is
  // "etf" because that test comes first. The group decides just when none of the words occurs.
  if (lowered.find("etf") != std::string::npos) return "etf";
  if (lowered.find("index") != std::string::npos) return "index";
  if (lowered.find("bond") != std::string::npos || lowered.find("cb") != std::string::npos) return "bond";
  if (group == "HK") return "hk-stock";
  if (group == "US") return "us-stock";
  return "a-share";
}

std::string map_exchange_name(std::string_view group) {
  // The comparison is case-sensitive, so "sh" falls through to "OTHER".
  if (group == "SH") return "SSE";
  if (group == "SZ") return "SZSE";
  if (group == "BJ") return "BSE";
  if (group == "HK") return "HKEX";
  if (group == "US") return "US";
  return "OTHER";
}

}  // namespace providers::tickflow

/*
 * Fetches quotes, candles and search hits over HTTP and hands the bodies to the chart and search
 * parsers. The quote and candle paths first translate the thscode into a Yahoo symbol, which
 * becomes the last segment of the chart URL. Responses are checked in a fixed order: transport
 * failure, HTTP status, body error, then parsing, so an error text names the first step that
 * failed. Snapshots for several codes fan out to short-lived threads, while the other requests run
 * on the caller's thread. The methods share just the options and the HTTP client, and change
 * neither.
 */
#include "providers/yahoo/yahoo_client.hpp"

#include <algorithm>
#include <future>
#include <system_error>

#include "net/json_body.hpp"
#include "providers/yahoo/chart_parser.hpp"
#include "providers/yahoo/search_parser.hpp"
#include "util/text.hpp"

namespace providers::yahoo {
namespace {

// Upper bound on the snapshot threads, and so on the requests, that one fetch_snapshots call has
// running at once.
constexpr std::size_t kSnapshotGroup = 6;
// 365 days of 86,400 seconds. Leap days are not counted, so a 20-year span starts about five days
// later than the same calendar date 20 years earlier.
constexpr std::int64_t kYearSeconds = 31'536'000;

net::HttpOptions http_options(const YahooOptions& options) {
  net::HttpOptions http;
  http.user_agent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36";
  http.request_timeout = options.request_timeout;
  http.connect_timeout = options.connect_timeout;
  return http;
}

struct IntradayQuery {
  const char* interval;
  const char* range;
};

// Pairs a bar size with the fixed look-back sent along with it, so callers cannot choose the
// range. The match is case-sensitive, and an unknown timeframe gives nullopt, which the caller
// reports before sending a request.
std::optional<IntradayQuery> intraday_query(std::string_view timeframe) {
  if (timeframe == "1m") return IntradayQuery{"1m", "5d"};
  if (timeframe == "5m") return IntradayQuery{"5m", "1mo"};
  if (timeframe == "15m") return IntradayQuery{"15m", "60d"};
  if (timeframe == "30m") return IntradayQuery{"30m", "60d"};
  if (timeframe == "60m") return IntradayQuery{"60m", "6mo"};
  return std::nullopt;
}

}  // namespace

// `http_` is built from `options_`, not from the moved-from parameter. This relies on `options_`
// being declared before `http_` in the class, since members are initialised in declaration order.
YahooFinanceClient::YahooFinanceClient(YahooOptions options)
    : options_(std::move(options)), http_(http_options(options_)) {}

std::optional<std::string> YahooFinanceClient::to_yahoo_symbol(std::string_view thscode) {
  const std::string normalized = util::ascii_upper(util::trim(thscode));
  // The last dot separates the market, because a US code may hold dots itself: " brk.b.us "
  // becomes BRK.B.US, splits into BRK.B and US, and ends as BRK-B.
  const std::size_t dot = normalized.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string code = normalized.substr(0, dot);
  const std::string_view suffix = std::string_view(normalized).substr(dot + 1);
  // Rejects inputs such as ".US" and "AAPL."; the suffix checks below can then count on a code
  // that is not empty.
  if (code.empty() || suffix.size() != 2) return std::nullopt;
  if (suffix == "SH") return code + ".SS";
  if (suffix == "SZ") return code + ".SZ";
  if (suffix == "BJ") return code + ".BJ";
  if (suffix == "HK") {
    const bool digits = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Just one zero is dropped: 00700 becomes 0700 and 09988 becomes 9988, while 80700 keeps its
    // five digits. The search parser pads back to five.
    if (code.size() == 5 && digits && code.front() == '0') code.erase(0, 1);
    return code + ".HK";
  }
  if (suffix == "US") {
    std::replace(code.begin(), code.end(), '.', '-');
    return code;
  }
  return std::nullopt;
}

// The symbol is encoded as a single path segment, so special characters in it cannot change the
// structure of the URL.
std::string YahooFinanceClient::chart_url(std::string_view yahoo_symbol) const {
  return options_.base_url + "/v8/finance/chart/" + net::encode_path_segment(yahoo_symbol);
}

util::Result<std::vector<models::Snapshot>> YahooFinanceClient::fetch_snapshots(
    const std::vector<std::string>& thscodes) const {
  std::vector<models::Snapshot> snapshots;
  // An empty request is a success with an empty list, unlike a request whose codes all fail.
  if (thscodes.empty()) return snapshots;
  std::optional<std::string> last_error;
  // A group is collected completely before the next one starts, so one slow request delays the
  // following group. Codes without a Yahoo symbol still use up a place in their group: 14 codes
  // make groups of 6, 6 and 2 whatever they hold.
  for (std::size_t begin = 0; begin < thscodes.size(); begin += kSnapshotGroup) {
    const std::size_t end = std::min(thscodes.size(), begin + kSnapshotGroup);
    std::vector<std::future<util::Result<models::Snapshot>>> tasks;
    for (std::size_t i = begin; i < end; ++i) {
      auto symbol = to_yahoo_symbol(thscodes[i]);
      if (!symbol) continue;
      // std::async throws when no thread can be started. Catching it here loses that one code; the
      // tasks already launched and the remaining codes go on.
      try {
        // The task owns copies of both strings. It borrows `this`, which is sound because the
        // group's futures are waited for before this method returns.
        tasks.push_back(std::async(std::launch::async,
                                   [this, symbol = std::move(*symbol), thscode = thscodes[i]] {
                                     return fetch_snapshot(symbol, thscode);
                                   }));
      } catch (const std::system_error& error) {
        last_error = std::string("Yahoo 快照任务未能启动: ") + error.what();
      }
    }
    // Collecting in launch order, not in order of completion, is what keeps the snapshots in
    // request order.
    for (auto& task : tasks) {
      try {
        // get() rethrows an exception that escaped the task, so it is turned into an error text
        // like the other failures.
        auto snapshot = task.get();
        if (snapshot) {
          snapshots.push_back(std::move(*snapshot));
        } else {
          last_error = snapshot.error();
        }
      } catch (const std::exception& error) {
        last_error = std::string("Yahoo 快照任务异常结束: ") + error.what();
      }
    }
  }
  // One quote is enough for success; the errors of the other codes are then dropped.
  if (!snapshots.empty()) return snapshots;
  if (last_error) return util::make_error(std::move(*last_error));
  return util::make_error("Yahoo 快照未返回有效数据");
}

util::Result<models::Snapshot> YahooFinanceClient::fetch_snapshot(std::string_view yahoo_symbol,
                                                                  std::string_view thscode) const {
  const auto response = http_.get(chart_url(yahoo_symbol), {{"range", "2d"}, {"interval", "1d"}});
  if (!response) return util::make_error("Yahoo 快照请求失败: " + response.error());
  if (!response->is_success()) {
    return util::make_error("Yahoo 快照 HTTP " + std::to_string(response->status));
  }
  if (response->body_error) return util::make_error("解析 Yahoo 快照 JSON 失败: " + *response->body_error);
  // The clock is read after the response has arrived, so the time passed to the parser is not the
  // time of sending.
  return parse_yahoo_snapshot_text(response->body, thscode, options_.clock->now_ms());
}

util::Result<std::vector<models::Candle>> YahooFinanceClient::fetch_daily_candles(
    std::string_view thscode, std::string_view adjust, std::optional<std::int64_t> end_ms,
    int span_years) const {
  const auto symbol = to_yahoo_symbol(thscode);
  if (!symbol) return util::make_error("Yahoo 不支持该标的: " + std::string(thscode));
  const std::int64_t now_s = options_.clock->now_ms() / 1000;
  // Yahoo takes seconds while callers pass milliseconds. An end in the future is cut back to now.
  const std::int64_t period2 = end_ms ? std::min(*end_ms / 1000, now_s) : now_s;
  // Zero and negative spans become 1 and a span of 50 becomes 20, which bounds the size of the
  // request.
  const std::int64_t years = std::clamp(span_years, 1, 20);
  // The start never goes below the epoch: an end at 63,072,000 (two years in) with a span of 20
  // years starts at 0.
  const std::int64_t period1 = std::max<std::int64_t>(0, period2 - kYearSeconds * years);

  const auto response = http_.get(chart_url(*symbol), {{"period1", std::to_string(period1)},
                                                       {"period2", std::to_string(period2)},
                                                       {"interval", "1d"},
                                                       {"includePrePost", "false"}});
  if (!response) return util::make_error("Yahoo 日K请求失败: " + response.error());
  if (!response->is_success()) return util::make_error("Yahoo 日K HTTP " + std::to_string(response->status));
  if (response->body_error) return util::make_error("解析 Yahoo 日K JSON 失败: " + *response->body_error);
  return parse_yahoo_chart_candles_text(response->body, adjust);
}

util::Result<std::vector<models::Candle>> YahooFinanceClient::fetch_intraday_candles(
    std::string_view thscode, std::string_view timeframe) const {
  const auto symbol = to_yahoo_symbol(thscode);
  if (!symbol) return util::make_error("Yahoo 分钟线不支持该标的: " + std::string(thscode));
  // Checked before the request, so an unsupported timeframe costs no network call.
  const auto query = intraday_query(timeframe);
  if (!query) return util::make_error("Yahoo 分钟线不支持周期: " + std::string(timeframe));

  const auto response = http_.get(chart_url(*symbol), {{"range", query->range},
                                                       {"interval", query->interval},
                                                       {"includePrePost", "false"}});
  if (!response) return util::make_error("Yahoo 分钟K请求失败: " + response.error());
  if (!response->is_success()) return util::make_error("Yahoo 分钟K HTTP " + std::to_string(response->status));
  if (response->body_error) return util::make_error("解析 Yahoo 分钟K JSON 失败: " + *response->body_error);
  return parse_yahoo_intraday_candles_text(response->body);
}

util::Result<std::vector<models::TickerInfo>> YahooFinanceClient::search_tickers(
    std::string_view query) const {
  const std::string_view trimmed = util::trim(query);
  if (trimmed.empty()) return std::vector<models::TickerInfo>{};
  const auto response = http_.get(options_.base_url + "/v1/finance/search",
                                  {{"q", std::string(trimmed)},
                                   {"quotesCount", "15"},
                                   {"newsCount", "0"},
                                   {"listsCount", "0"}});
  if (!response) return util::make_error("Yahoo 搜索请求失败: " + response.error());
  if (!response->is_success()) return util::make_error("Yahoo 搜索 HTTP " + std::to_string(response->status));
  if (response->body_error) return util::make_error("解析 Yahoo 搜索 JSON 失败: " + *response->body_error);
  // The search parser takes a JSON value, not text, so the body is parsed here and a syntax error
  // can still be reported.
  auto value = net::parse_json_body(response->body);
  if (!value) return util::make_error("解析 Yahoo 搜索 JSON 失败: " + value.error());
  // Valid JSON of an unexpected shape is a success with an empty list, not an error.
  return parse_yahoo_search_results(*value);
}

}  // namespace providers::yahoo

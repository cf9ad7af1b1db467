/*
 * Runs three kinds of quote fetch along one path: a catalogue lookup, one GET through get_body, a
 * parser, and then a health record. get_body turns a transport error, a bad status or an
 * unreadable body into a BodyOutcome and never touches health itself, so each fetch decides which
 * failures to record. The catalogue row supplies the symbol to send and, for daily lines, the
 * endpoint. Bad arguments are turned away before the clock is read, so they cost no request and
 * leave health as it was.
 */
#include "providers/sina_global/sina_global_client.hpp"

#include <algorithm>

#include "net/remote_text.hpp"
#include "net/url.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "providers/sina_global/parsers.hpp"
#include "providers/timeframe.hpp"

namespace providers::sina_global {
namespace {

constexpr std::string_view kProvider = "sina_global";
constexpr const char* kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";

// The error texts of one endpoint's request steps.
struct StepTexts {
  const char* request;  // sending failed
  const char* status;   // status outside 200..299
  const char* read;     // the body could not be read
};

constexpr StepTexts kRealtimeTexts{"新浪外汇/黄金实时请求失败", "新浪外汇/黄金实时 HTTP", "读取新浪外汇/黄金实时响应失败"};
constexpr StepTexts kMinuteTexts{"新浪外汇分钟线请求失败", "新浪外汇分钟线 HTTP", "读取新浪外汇分钟线失败"};
constexpr StepTexts kForexDailyTexts{"新浪外汇日线请求失败", "新浪外汇日线 HTTP", "读取新浪外汇日线失败"};
constexpr StepTexts kFuturesDailyTexts{"新浪贵金属日线请求失败", "新浪贵金属日线 HTTP", "读取新浪贵金属日线失败"};

enum class FailedStep { kNone, kRequest, kStatus, kRead };

// Body and error text share one field, so `failed` has to be tested before `text` goes to a
// parser.
struct BodyOutcome {
  FailedStep failed = FailedStep::kNone;
  std::string text;  // the body, or the error text
};

std::string with_cause(const char* what, std::string_view cause) {
  return std::string(what) + ": " + net::clip_remote_text(cause);
}

// Checks run in the order the request proceeds. The status is looked at before body_error, so a
// 503 whose body also broke off is reported as "... HTTP 503" and not as a read failure.
BodyOutcome get_body(const net::HttpClient& http, const std::string& url, const net::QueryPairs& query,
                     const std::string& referer, const StepTexts& texts) {
  // Kept non-const so that the body can be moved out below instead of copied.
  auto response = http.get(url, query, {{"Referer", referer}});
  if (!response.ok()) return {FailedStep::kRequest, with_cause(texts.request, response.error())};
  if (!response->is_success()) {
    return {FailedStep::kStatus, std::string(texts.status) + " " + std::to_string(response->status)};
  }
  if (response->body_error) return {FailedStep::kRead, with_cause(texts.read, *response->body_error)};
  return {FailedStep::kNone, std::move(response->body)};
}

// `start` must come from the same health clock's now_mono(), because readings of different clocks
// cannot be subtracted. options_.clock only stamps snapshots and plays no part here.
std::uint64_t latency_since(const health::ProviderHealth& health, std::chrono::steady_clock::time_point start) {
  return health::elapsed_ms(health.clock().now_mono() - start);
}

std::string unsupported_code_text(std::string_view thscode) {
  return "不支持的外汇/贵金属标的: " + net::clip_remote_text(thscode);
}

}  // namespace

// options_ is declared before http_ in the class, so it is already filled when the timeout is read
// from it. Swapping the two members would read an uninitialised value.
SinaGlobalClient::SinaGlobalClient(SinaGlobalOptions options)
    : options_(std::move(options)),
      http_(net::HttpOptions{.user_agent = kUserAgent, .request_timeout = options_.request_timeout}) {}

util::Result<std::vector<models::Snapshot>> SinaGlobalClient::fetch_snapshots(std::span<const std::string> thscodes,
                                                                              health::ProviderHealth& health) const {
  // Serves twice: it filters out duplicates while the URL is built, and it later lets the parser
  // map each answered symbol back to its instrument.
  HqSymbolMap rows;
  std::string symbols;
  for (const std::string& code : thscodes) {
    const GlobalInstrument* row = find_instrument(code);
    // emplace reports false for a symbol already present, so each symbol is requested once. If two
    // codes share an hq_symbol, the first one given keeps the entry.
    if (row == nullptr || !rows.emplace(std::string(row->hq_symbol), row).second) continue;
    if (!symbols.empty()) symbols.push_back(',');
    // Symbols are encoded one at a time, which leaves the commas between them as plain separators.
    symbols += net::encode_path_segment(row->hq_symbol);
  }
  if (rows.empty()) return std::vector<models::Snapshot>{};

  const auto start = health.clock().now_mono();
  BodyOutcome outcome = get_body(http_, options_.realtime_base + "/list=" + symbols, {}, options_.referer,
                                 kRealtimeTexts);
  // Recording comes before the next line, which moves the text away.
  if (outcome.failed == FailedStep::kStatus) health.record_failure(kProvider, outcome.text);
  if (outcome.failed != FailedStep::kNone) return util::make_error(std::move(outcome.text));

  std::vector<models::Snapshot> snapshots = parse_sina_hq_response(outcome.text, rows, options_.clock->now_ms());
  // Only a wholly empty result counts as a failure. If three symbols were asked for and one came
  // back, the fetch succeeds and returns that one.
  if (snapshots.empty()) {
    std::string error = "新浪外汇/黄金实时接口未返回有效数据";
    health.record_failure(kProvider, error);
    return util::make_error(std::move(error));
  }
  health.record_success(kProvider, latency_since(health, start));
  return snapshots;
}

util::Result<std::vector<models::Candle>> SinaGlobalClient::fetch_minute_candles(
    std::string_view thscode, std::string_view timeframe, std::size_t limit, health::ProviderHealth& health) const {
  const GlobalInstrument* row = find_instrument(thscode);
  if (row == nullptr) return util::make_error(unsupported_code_text(thscode));
  // Tested before the timeframe, so a metal row with an unsupported timeframe gets this message
  // and not the one about periods.
  if (!row->has_minute_lines) return util::make_error("贵金属/国际期货免费接口暂仅支持日线及以上周期");
  auto scale = minute_kline_scale(timeframe);
  if (!scale) return util::make_error("外汇免费分钟源暂不支持周期: " + net::clip_remote_text(timeframe));
  // A limit of 0 or 10 asks for 50 bars and 5000 asks for 1000. Nothing trims the answer
  // afterwards, so a caller may receive more bars than its limit.
  const std::size_t count = std::clamp<std::size_t>(limit, 50, 1000);

  const auto start = health.clock().now_mono();
  // The minute endpoint takes the row's daily_symbol, not the hq_symbol used by the real-time
  // list.
  BodyOutcome outcome = get_body(http_,
                                 options_.forex_kline_base + "/forex/api/jsonp.php/var/NewForexService.getMinKLine",
                                 {{"symbol", std::string(row->daily_symbol)},
                                  {"scale", std::to_string(*scale)},
                                  {"datalen", std::to_string(count)}},
                                 options_.referer, kMinuteTexts);
  if (outcome.failed == FailedStep::kStatus) health.record_failure(kProvider, outcome.text);
  if (outcome.failed != FailedStep::kNone) return util::make_error(std::move(outcome.text));

  auto bars = parse_sina_minute_lines(outcome.text);
  if (!bars.ok()) return bars;
  if (bars->empty()) return util::make_error("新浪外汇分钟线返回空数据");
  health.record_success(kProvider, latency_since(health, start));
  return bars;
}

util::Result<std::vector<models::Candle>> SinaGlobalClient::fetch_daily_candles(std::string_view thscode,
                                                                                health::ProviderHealth& health) const {
  const GlobalInstrument* row = find_instrument(thscode);
  if (row == nullptr) return util::make_error(unsupported_code_text(thscode));

  const auto start = health.clock().now_mono();
  // This one flag picks the URL, the error texts and the parser. The three must stay in step,
  // since each endpoint's answer has its own parser.
  const bool forex = row->has_minute_lines;
  const std::string url =
      forex ? options_.forex_kline_base + "/forex/api/jsonp.php/var/NewForexService.getDayKLine"
            : options_.futures_kline_base + "/futures/api/jsonp.php/var/GlobalFuturesService.getGlobalFuturesDailyKLine";
  BodyOutcome outcome = get_body(http_, url, {{"symbol", std::string(row->daily_symbol)}}, options_.referer,
                                 forex ? kForexDailyTexts : kFuturesDailyTexts);
  if (outcome.failed != FailedStep::kNone) {
    health.record_failure(kProvider, outcome.text);
    return util::make_error(std::move(outcome.text));
  }
  auto bars = forex ? parse_sina_forex_daily(outcome.text) : parse_sina_futures_daily(outcome.text);
  if (!bars.ok()) {
    health.record_failure(kProvider, bars.error());
    return bars;
  }
  // Returns before record_success, so an empty answer leaves the provider's health exactly as it
  // was.
  if (bars->empty()) return util::make_error("新浪未返回 " + net::clip_remote_text(thscode) + " 历史日线数据");
  health.record_success(kProvider, latency_since(health, start));
  return bars;
}

}  // namespace providers::sina_global

/*
 * Fetches quotes, daily bars and A-share minute bars over HTTP, and leaves the reading of the
 * answers to the two parsers. Each call first converts the caller's code with to_tencent_code, and
 * the resulting lower-case prefix then decides whether A-share rules apply. Every request is
 * checked for a transport error, then the status, then a body error, before its body is parsed.
 * The first failure ends the call with an error text.
 */
#include "providers/tencent/tencent_client.hpp"

#include <algorithm>
#include <unordered_set>

#include "providers/tencent/daily_parser.hpp"
#include "providers/tencent/quote_parser.hpp"
#include "providers/tencent/wire_text.hpp"
#include "providers/timeframe.hpp"
#include "util/text.hpp"

namespace providers::tencent {
namespace {

// Upper bound of codes in one quote URL: 130 codes go out as requests of 60, 60 and 10.
constexpr std::size_t kQuoteChunk = 60;
constexpr char kKlinePath[] = "/appstock/app/fqkline/get";
constexpr char kSinaMinutePath[] = "/cn/api/json_v2.php/CN_MarketDataService.getKLineData";

net::HttpOptions http_options(const TencentOptions& options) {
  net::HttpOptions http;
  http.user_agent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";
  http.request_timeout = options.request_timeout;
  http.connect_timeout = options.connect_timeout;
  return http;
}

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects a code already converted by to_tencent_code. The prefixes are lower case, so a raw
// "000001.SZ" would not match.
bool is_a_share_code(std::string_view tencent_code) {
  return tencent_code.rfind("sh", 0) == 0 || tencent_code.rfind("sz", 0) == 0 ||
         tencent_code.rfind("bj", 0) == 0;
}

}  // namespace

// The parameter has been moved from by the time http_ is built, so http_ reads the member. That
// requires options_ to be declared before http_ in the class.
TencentQuoteClient::TencentQuoteClient(TencentOptions options)
    : options_(std::move(options)), http_(http_options(options_)) {}

// Trims and upper-cases, then splits at the first dot: " 000001.sz " gives "sz000001". A second
// dot makes the suffix longer than two characters, so such a code is refused, as is one with
// nothing before the dot.
std::optional<std::string> TencentQuoteClient::to_tencent_code(std::string_view thscode) {
  const std::string normalized = util::ascii_upper(util::trim(thscode));
  const std::size_t dot = normalized.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string code = normalized.substr(0, dot);
  const std::string_view suffix = std::string_view(normalized).substr(dot + 1);
  if (code.empty() || suffix.size() != 2) return std::nullopt;
  if (suffix == "SH") return "sh" + code;
  if (suffix == "SZ") return "sz" + code;
  if (suffix == "BJ") return "bj" + code;
  if (suffix == "HK") {
    // Short numeric codes are padded to five digits, so "700.HK" gives "hk00700". Codes containing
    // letters and codes of five or more characters are left alone.
    if (code.size() < 5 && all_ascii_digits(code)) code.insert(0, 5 - code.size(), '0');
    return "hk" + code;
  }
  return std::nullopt;
}

util::Result<std::vector<models::Snapshot>> TencentQuoteClient::fetch_snapshots(
    const std::vector<std::string>& thscodes) const {
  std::vector<models::Snapshot> snapshots;
  if (thscodes.empty()) return snapshots;
  CodeMap codes;
  std::vector<std::string> requested;
  for (const auto& thscode : thscodes) {
    auto code = to_tencent_code(thscode);
    // Duplicates are judged after conversion. "700.HK" and "00700.HK" both become hk00700, so one
    // request entry is made and its snapshot carries the spelling that came first.
    if (!code || codes.count(*code) != 0) continue;
    codes.emplace(*code, util::ascii_upper(util::trim(thscode)));
    requested.push_back(std::move(*code));
  }
  // Having nothing to ask for is a success with an empty list, unlike a request that brings back
  // no usable quote, which is an error below.
  if (requested.empty()) return snapshots;

  // Chunks run one after another, and a failure in any of them returns at once, discarding the
  // quotes already collected.
  for (std::size_t begin = 0; begin < requested.size(); begin += kQuoteChunk) {
    const std::size_t end = std::min(requested.size(), begin + kQuoteChunk);
    std::string url = options_.quote_base_url + "/q=";
    for (std::size_t i = begin; i < end; ++i) {
      if (i != begin) url.push_back(',');
      url += net::encode_path_segment(requested[i]);
    }
    const auto response = http_.get(url, {}, {{"Referer", options_.referer}});
    if (!response) return util::make_error("腾讯实时行情请求失败: " + response.error());
    if (!response->is_success()) {
      return util::make_error("腾讯实时行情 HTTP " + std::to_string(response->status));
    }
    if (response->body_error) {
      return util::make_error("读取腾讯实时行情响应失败: " + *response->body_error);
    }
    // The full code map is passed for every chunk, since the parser looks up by key and ignores
    // entries that have no line. The clock is read anew for each chunk.
    auto chunk = parse_tencent_response(response->body, codes, options_.clock->now_ms());
    snapshots.insert(snapshots.end(), std::make_move_iterator(chunk.begin()),
                     std::make_move_iterator(chunk.end()));
  }
  // Checked over all chunks together, so one chunk without usable lines does no harm if another
  // delivered quotes.
  if (snapshots.empty()) return util::make_error("腾讯实时行情未返回有效数据");
  return snapshots;
}

util::Result<std::vector<models::Candle>> TencentQuoteClient::fetch_daily_candles(
    std::string_view thscode, std::string_view adjust, std::optional<std::int64_t> end_ms,
    int bar_count) const {
  const auto code = to_tencent_code(thscode);
  if (!code) return util::make_error("腾讯日K不支持该标的: " + std::string(thscode));
  // Any other value of `adjust` leaves the word empty, which makes the parser read the plain "day"
  // rows.
  const std::string adjust_word = adjust == "forward" ? "qfq" : adjust == "backward" ? "hfq" : "";
  const int count = std::clamp(bar_count, 60, 1000);
  // A missing end time, or one that china_date_text cannot turn into a date, leaves this slot
  // blank.
  const std::string end_date = end_ms ? china_date_text(*end_ms).value_or("") : "";
  // Slots are positional, so blank ones keep their commas: sz000001 with no end date, 320 bars and
  // forward adjustment gives "sz000001,day,,,320,qfq".
  const std::string param =
      *code + ",day,," + end_date + "," + std::to_string(count) + "," + adjust_word;

  const auto response = http_.get(options_.kline_base_url + kKlinePath, {{"param", param}},
                                  {{"Referer", options_.referer}});
  if (!response) return util::make_error("腾讯日K请求失败: " + response.error());
  if (!response->is_success()) {
    return util::make_error("腾讯日K HTTP " + std::to_string(response->status));
  }
  if (response->body_error) return util::make_error("解析腾讯日K JSON 失败: " + *response->body_error);
  // Only sh, sz and bj codes have their volume scaled, so Hong Kong bars keep the figure received,
  // as the real-time quotes do.
  return parse_tencent_daily_text(response->body, *code, adjust_word, is_a_share_code(*code));
}

util::Result<std::vector<models::Candle>> TencentQuoteClient::fetch_cn_minute_candles(
    std::string_view thscode, std::string_view timeframe, int bar_count) const {
  const auto code = to_tencent_code(thscode);
  if (!code) return util::make_error("不支持分钟 K 线的标的: " + std::string(thscode));
  if (!is_a_share_code(*code)) return util::make_error("仅支持 A 股分钟 K 线: " + std::string(thscode));
  const auto scale = minute_kline_scale(timeframe);
  if (!scale) return util::make_error("A 股免费分钟源暂不支持周期: " + std::string(timeframe));
  // The floor is 50 here but 60 for daily bars; a zero or negative count is raised to it.
  const int datalen = std::clamp(bar_count, 50, 1000);

  const auto response = http_.get(options_.sina_base_url + kSinaMinutePath,
                                  {{"symbol", *code},
                                   {"scale", std::to_string(*scale)},
                                   {"ma", "no"},
                                   {"datalen", std::to_string(datalen)}},
                                  {{"Referer", options_.sina_referer}});
  if (!response) return util::make_error("A 股分钟 K 线请求失败: " + response.error());
  if (!response->is_success()) {
    return util::make_error("A 股分钟 K 线 HTTP " + std::to_string(response->status));
  }
  if (response->body_error) return util::make_error("解析 A 股分钟 K 线失败: " + *response->body_error);
  // The parser must get the same scale that was requested, because it moves each bar's stamp back
  // by that many minutes.
  return parse_sina_minute_text(response->body, *scale);
}

}  // namespace providers::tencent

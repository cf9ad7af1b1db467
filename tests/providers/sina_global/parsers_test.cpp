/*
 * Feeds response bodies straight to the parsers, without a client or network, and checks the
 * snapshots, bars or error texts that come out. The quote parser skips lines it can't use and
 * returns what is left, while the history parsers return a result that fails when the wrapper or
 * the JSON is broken. Blank price fields are a main concern: they must be filled from other prices
 * of the same entry and never become a false 0. Times are China midnights or minutes in epoch
 * milliseconds, built from the constants below.
 */
#include "providers/sina_global/parsers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fakes/fake_service.hpp"

namespace providers::sina_global {
namespace {

// Handed to the quote parser as the current time, and expected unchanged in the snapshots. It is
// 09:46:40 on the China day that starts at kJan2China.
constexpr std::int64_t kNow = 1'704'160'000'000;
constexpr std::int64_t kJan2China = 1'704'124'800'000;  // 2024-01-02 00:00 UTC+8
constexpr std::int64_t kDayMs = 86'400'000;

// Builds the lookup the quote parser needs, keyed by quote symbol such as "hf_GC" with pointers
// into the built-in table. The codes must exist in that table, because the row is dereferenced
// without a check.
HqSymbolMap rows_for(std::initializer_list<const char*> thscodes) {
  HqSymbolMap rows;
  for (const char* code : thscodes) {
    const GlobalInstrument* row = find_instrument(code);
    rows.emplace(std::string(row->hq_symbol), row);
  }
  return rows;
}

struct Ohlc {
  std::int64_t date_ms;
  double open, high, low, close, volume;
};

// A size mismatch leaves this helper before any index is used, but a fatal failure here does not
// stop the calling test by itself.
void expect_bars(const std::vector<models::Candle>& bars, const std::vector<Ohlc>& expected) {
  ASSERT_EQ(bars.size(), expected.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bars[i].date_ms, expected[i].date_ms);
    // Each bar carries its time twice, in milliseconds and in whole seconds, and the two must
    // agree.
    EXPECT_EQ(bars[i].time, expected[i].date_ms / 1000);
    EXPECT_DOUBLE_EQ(bars[i].open, expected[i].open);
    EXPECT_DOUBLE_EQ(bars[i].high, expected[i].high);
    EXPECT_DOUBLE_EQ(bars[i].low, expected[i].low);
    EXPECT_DOUBLE_EQ(bars[i].close, expected[i].close);
    EXPECT_DOUBLE_EQ(bars[i].volume, expected[i].volume);
    EXPECT_EQ(bars[i].turnover, 0);
  }
}

TEST(ParseSinaHq, ReadsFuturesAndForexLayoutsInLineOrder) {
  auto snapshots = parse_sina_hq_response(fakes::fixture("sina_global/hq_list.txt"),
                                          rows_for({"GC.METAL", "USDCNY.FX", "XAUUSD.METAL"}), kNow);
  // Three symbols are in the map but only two come back: XAUUSD.METAL yields no snapshot from this
  // fixture, and that is not an error.
  ASSERT_EQ(snapshots.size(), 2u);
  const auto& gc = snapshots[0];
  EXPECT_EQ(gc.thscode, "GC.METAL");
  EXPECT_EQ(gc.ticker, "GC");
  EXPECT_DOUBLE_EQ(gc.last_price, 2034.10);
  EXPECT_DOUBLE_EQ(gc.prev_price, 2030.20);
  EXPECT_DOUBLE_EQ(gc.open_price, 2031.00);
  EXPECT_DOUBLE_EQ(gc.high_price, 2040.00);
  EXPECT_DOUBLE_EQ(gc.low_price, 2025.30);
  EXPECT_DOUBLE_EQ(gc.price_change, 2034.10 - 2030.20);
  // The ratio is a percentage of the previous price: 3.90 / 2030.20 * 100 is about 0.192.
  EXPECT_DOUBLE_EQ(gc.price_change_ratio_pct, (2034.10 - 2030.20) / 2030.20 * 100);
  EXPECT_EQ(gc.volume, 0);
  EXPECT_EQ(gc.timestamp, kNow);
  const auto& cny = snapshots[1];
  EXPECT_EQ(cny.thscode, "USDCNY.FX");
  EXPECT_EQ(cny.ticker, "USDCNY");
  EXPECT_DOUBLE_EQ(cny.last_price, 7.1102);
  EXPECT_DOUBLE_EQ(cny.prev_price, 7.1000);
  EXPECT_DOUBLE_EQ(cny.open_price, 7.1050);
  EXPECT_DOUBLE_EQ(cny.high_price, 7.1200);
  EXPECT_DOUBLE_EQ(cny.low_price, 7.0990);
  EXPECT_EQ(cny.timestamp, kNow);
}

TEST(ParseSinaHq, FallbacksAndSkippedLines) {
  struct Case {
    const char* line;
    bool present;
    double last, prev, open, high, low;
  };
  // Positions count from 0. Futures lines hold last at 0, high at 4, low at 5, previous at 7 and
  // open at 8; forex lines hold last at 1 or else 8, previous at 3, open at 5, high at 6 and low
  // at 7. In the line starting with 10, high is the larger of last 10 and open 11, and low the
  // smaller; the previous price 9 takes no part, so low stays 10. A last price that is not a
  // positive number drops the line.
  const std::vector<Case> cases = {
      // Futures: empty prev and open fall back to the last price (change 0).
      {R"(var hq_str_hf_GC="2034.1,,2033.9,2034.3,2040.0,2025.3,15:42:00,,,0,2,3,2024-01-02,x";)", true, 2034.1,
       2034.1, 2034.1, 2040.0, 2025.3},
      // Futures: missing high and low come from last and open.
      {R"(var hq_str_hf_GC="10,,,,,,,9,11")", true, 10, 9, 11, 11, 10},
      // Forex: position 1 reads 0, last from position 8.
      {R"(var hq_str_fx_susdcny="t,0,0,7.0,0,7.05,7.2,6.9,7.1";)", true, 7.1, 7.0, 7.05, 7.2, 6.9},
      // Forex: position 1 reads 0 and only 8 positions: no last price.
      {R"(var hq_str_fx_susdcny="t,0,0,7.0,0,7.05,7.2,6.9";)", false, 0, 0, 0, 0, 0},
      // Blanks, repeated semicolons and no quotes are tolerated; non-finite texts are unusable.
      {"  var hq_str_ fx_susdcny = t,7.1,0,inf,0,nan,,, ;;  ", true, 7.1, 7.1, 7.1, 7.1, 7.1},
      {R"(var hq_str_hf_GC="abc,1,2,3,4,5,6,7,8";)", false, 0, 0, 0, 0, 0},
      {R"(var hq_str_hf_GC="-5,1,2,3,4,5,6,7,8";)", false, 0, 0, 0, 0, 0},
      {R"(var hq_str_hf_GC="";)", false, 0, 0, 0, 0, 0},
      {R"(var hq_str_hf_GCX="1,1,1,1,1,1,1,1,1";)", false, 0, 0, 0, 0, 0},
      {R"(hq_str_hf_GC="1,1,1,1,1,1,1,1,1";)", false, 0, 0, 0, 0, 0},
      {"var hq_str_hf_GC", false, 0, 0, 0, 0, 0},
  };
  // One map serves all cases, so the hf_GCX line shows that a symbol must match a key in full and
  // not just begin with one.
  const HqSymbolMap rows = rows_for({"GC.METAL", "USDCNY.FX"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto snapshots = parse_sina_hq_response(c.line, rows, kNow);
    if (!c.present) {
      EXPECT_TRUE(snapshots.empty());
      continue;
    }
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_DOUBLE_EQ(snapshots[0].last_price, c.last);
    EXPECT_DOUBLE_EQ(snapshots[0].prev_price, c.prev);
    EXPECT_DOUBLE_EQ(snapshots[0].open_price, c.open);
    EXPECT_DOUBLE_EQ(snapshots[0].high_price, c.high);
    EXPECT_DOUBLE_EQ(snapshots[0].low_price, c.low);
    EXPECT_DOUBLE_EQ(snapshots[0].price_change, c.last - c.prev);
  }
}

TEST(ParseSinaDate, CalendarDatesAtChinaMidnight) {
  // Blanks around the date are accepted, but anything else after the day is refused, even a
  // midnight time. February 29 lies 58 days after January 2: 29 days to January 31 and 29 more.
  // The dates must also exist, so the same day in 2023 gives nothing.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
      {"2024-01-02", kJan2China},
      {" 2024-01-02 ", kJan2China},
      {"2024-02-29", kJan2China + 58 * kDayMs},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01-00", std::nullopt},
      {"2024-01-02 00:00:00", std::nullopt},
      {"2024-01-02x", std::nullopt},
      {"20240102", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_sina_date_ms(text), expected) << text;
}

TEST(ParseSinaForexDaily, ReadsPiecesWithPositiveExtremesOnly) {
  auto bars = parse_sina_forex_daily(fakes::fixture("sina_global/forex_daily.jsonp"));
  ASSERT_TRUE(bars.ok()) << bars.error();
  // Volume is expected as 0 because forex bars carry none. In the third bar the close 7.14 stands
  // in for the open, while the low 7.10 is kept.
  expect_bars(*bars, {
                         {kJan2China, 7.10, 7.12, 7.05, 7.11, 0},
                         {kJan2China + kDayMs, 7.11, 7.13, 7.09, 7.12, 0},
                         // Blank open: open is the close and the low is the real low, never 0.
                         {kJan2China + 2 * kDayMs, 7.14, 7.15, 7.10, 7.14, 0},
                     });
}

TEST(ParseSinaFuturesDaily, ReadsNumbersAndTextsAndSkipsBadElements) {
  auto bars = parse_sina_futures_daily(fakes::fixture("sina_global/futures_daily.jsonp"));
  ASSERT_TRUE(bars.ok()) << bars.error();
  expect_bars(*bars, {
                         {kJan2China, 2063.0, 2075.4, 2056.1, 2073.4, 201000},
                         {kJan2China + kDayMs, 2045.1, 2050.0, 2030.5, 2041.2, 182345},
                         // Blank open and low: the low comes from the close, not a false 0.
                         {kJan2China + 2 * kDayMs, 2046.8, 2049.9, 2046.8, 2046.8, 100},
                     });
}

TEST(ParseSinaMinuteLines, ReadsChinaTimesSortsAndKeepsFirstOfEqualStamps) {
  // The wall time is read as UTC+8, so 09:30 is kJan2China plus 34,200 seconds.
  constexpr std::int64_t k0930 = 1'704'159'000'000;  // 2024-01-02 09:30 UTC+8
  auto bars = parse_sina_minute_lines(fakes::fixture("sina_global/forex_minute.jsonp"));
  ASSERT_TRUE(bars.ok()) << bars.error();
  // Index order is asserted here, so both the sorting and the removal of equal stamps must have
  // happened. The bars lie 300,000 ms apart, which is five minutes.
  expect_bars(*bars, {
                         {k0930, 7.1000, 7.1060, 7.0990, 7.1050, 0},
                         {k0930 + 300'000, 7.1050, 7.1080, 7.1040, 7.1070, 0},
                         {k0930 + 600'000, 7.1085, 7.1090, 7.1085, 7.1085, 0},
                     });
}

// An empty list is a valid answer at this level; it is the client that turns it into an error for
// the caller.
TEST(SinaJsonpBodies, EmptyAnswersAreEmptyLists) {
  auto minute = parse_sina_minute_lines(fakes::fixture("sina_global/minute_empty.jsonp"));
  ASSERT_TRUE(minute.ok());
  EXPECT_TRUE(minute->empty());
  auto daily = parse_sina_forex_daily(fakes::fixture("sina_global/forex_daily_empty.jsonp"));
  ASSERT_TRUE(daily.ok());
  EXPECT_TRUE(daily->empty());
  EXPECT_TRUE(parse_sina_hq_response(fakes::fixture("sina_global/hq_empty.txt"), rows_for({"USDCNY.FX"}), kNow).empty());
}

TEST(SinaJsonpBodies, MalformedBodiesFailWithTheirTexts) {
  struct Case {
    std::string body;
    bool futures;
    std::string expected_prefix;
  };
  // The cases follow the stages of reading: no opening bracket, no closing bracket after it, then
  // bad JSON between the two. "] junk [" has both brackets, but the closing one comes first and so
  // counts as missing.
  const std::vector<Case> cases = {
      {"var(())", false, "新浪外汇分钟线格式异常"},
      {"var(([{", false, "新浪外汇分钟线缺少结束符"},
      {"] junk [", false, "新浪外汇分钟线缺少结束符"},
      {fakes::fixture("sina_global/minute_malformed.jsonp"), false, "解析新浪外汇分钟线 JSON 失败: "},
      {"nothing", true, "新浪国际期货日线格式异常"},
      {"var(([{\"date\":1}", true, "新浪国际期货日线缺少结束符"},
      {"]x[", true, "新浪国际期货日线缺少结束符"},
      {"var(([{\"date\":}]))", true, "解析新浪国际期货日线 JSON 失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto result = c.futures ? parse_sina_futures_daily(c.body) : parse_sina_minute_lines(c.body);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(c.expected_prefix, 0), 0u) << result.error();
  }
  // Forex daily bodies are delimited by double quotes instead of brackets. The first text has no
  // quote at all, the second opens one and never closes it.
  auto no_start = parse_sina_forex_daily("2024-01-02,1,1,1,1");
  ASSERT_FALSE(no_start.ok());
  EXPECT_EQ(no_start.error(), "新浪外汇日线格式异常");
  auto no_end = parse_sina_forex_daily("var(\"2024-01-02,1,1,1,1");
  ASSERT_FALSE(no_end.ok());
  EXPECT_EQ(no_end.error(), "新浪外汇日线未找到结束符");
}

TEST(SinaJsonpBodies, ReaderMessagesAreCutAndFreeOfControlCharacters) {
  // Raw control characters inside a JSON string are invalid, so the reader fails on a body of over
  // 10,000 bytes. The message must neither carry that body along nor pass the control bytes on.
  std::string body = "var(([\"" + std::string(5000, 'x') + "\x01\n\x7f" + std::string(5000, 'y') + "]))";
  auto result = parse_sina_futures_daily(body);
  ASSERT_FALSE(result.ok());
  EXPECT_LT(result.error().size(), 1000u);
  // The unsigned type matters: the Chinese text is UTF-8 with bytes from 0x80 up, which would be
  // negative in a signed char and wrongly fall below 0x20.
  for (unsigned char c : result.error()) EXPECT_FALSE(c < 0x20 || c == 0x7f);
}

}  // namespace
}  // namespace providers::sina_global

/*
 * Runs the Yahoo parsers and the symbol mapping of the client on stored JSON and checks exact
 * values, with no network call in the tests themselves. Most tests feed a fixture to a text
 * parser; small inline documents cover shapes such as a wrong root type. The snapshot and chart
 * parsers return a result that holds either data or an error text, so the tests check ok() before
 * reading it, while the search parser returns a plain list that is empty for unusable input. The
 * error texts are compared as Chinese strings, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "providers/yahoo/chart_parser.hpp"
#include "providers/yahoo/search_parser.hpp"
#include "providers/yahoo/yahoo_client.hpp"

namespace {

namespace yh = providers::yahoo;
// The current time is passed to the snapshot parser as an argument, so the fallback to "now" can
// be compared exactly.
constexpr std::int64_t kNow = 1'715'324'400'000;

TEST(YahooSymbol, Table) {
  // An empty optional means the code has no Yahoo symbol: no suffix, nothing before the suffix, or
  // a market such as CRYPTO. A five-digit Hong Kong code loses one leading zero (00700 becomes
  // 0700), but 0A700 stays as it is because it is not a number. Only the last dot of a US code
  // starts the suffix, and dots before it become dashes, so BRK.B.US gives BRK-B. Spaces and lower
  // case are normalised first.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"600519.sh", "600519.SS"}, {"300750.SZ", "300750.SZ"}, {"430047.BJ", "430047.BJ"},
      {"00700.HK", "0700.HK"},    {"09988.HK", "9988.HK"},    {"0700.HK", "0700.HK"},
      {"12345.HK", "12345.HK"},   {"0A700.HK", "0A700.HK"},   {"BRK.B.US", "BRK-B"},
      {"1.2.US", "1-2"},          {"600519", std::nullopt},   {".US", std::nullopt},
      {"BTCUSDT.CRYPTO", std::nullopt}, {" aapl.us ", "AAPL"},
  };
  for (const auto& [code, symbol] : cases) {
    EXPECT_EQ(yh::YahooFinanceClient::to_yahoo_symbol(code), symbol) << code;
  }
}

TEST(YahooSnapshotParser, ReadsMetaWithFallbacks) {
  const auto quote = yh::parse_yahoo_snapshot_text(fakes::fixture("yahoo/snapshot_ok.json"), "00700.HK", kNow);
  // Stops the test here on an error, since the lines below read through the result.
  ASSERT_TRUE(quote.ok()) << quote.error();
  EXPECT_EQ(quote->ticker, "00700");
  EXPECT_DOUBLE_EQ(quote->last_price, 380.2);
  EXPECT_DOUBLE_EQ(quote->prev_price, 375.0);  // chartPreviousClose wins over previousClose
  EXPECT_DOUBLE_EQ(quote->open_price, 376.0);
  EXPECT_DOUBLE_EQ(quote->high_price, 382.0);
  EXPECT_DOUBLE_EQ(quote->low_price, 374.6);
  EXPECT_DOUBLE_EQ(quote->volume, 21345678.0);
  EXPECT_DOUBLE_EQ(quote->price_change, 380.2 - 375.0);
  // The ratio is in percent, not a fraction: 5.2 / 375 * 100 is about 1.39.
  EXPECT_DOUBLE_EQ(quote->price_change_ratio_pct, (380.2 - 375.0) / 375.0 * 100.0);
  // Milliseconds, and different from kNow, so this value cannot have come from the fallback.
  EXPECT_EQ(quote->timestamp, 1'700'000'000'000);
  EXPECT_DOUBLE_EQ(quote->turnover, 0.0);

  // A null chartPreviousClose gives the price, previousClose is not consulted; time 999 → now.
  const auto prev_null =
      yh::parse_yahoo_snapshot_text(fakes::fixture("yahoo/snapshot_prev_null.json"), "AAPL.US", kNow);
  ASSERT_TRUE(prev_null.ok());
  EXPECT_DOUBLE_EQ(prev_null->prev_price, 10.0);
  EXPECT_DOUBLE_EQ(prev_null->price_change, 0.0);
  EXPECT_DOUBLE_EQ(prev_null->price_change_ratio_pct, 0.0);
  EXPECT_EQ(prev_null->timestamp, kNow);

  const auto fallbacks =
      yh::parse_yahoo_snapshot_text(fakes::fixture("yahoo/snapshot_fallbacks.json"), "AAPL.US", kNow);
  ASSERT_TRUE(fallbacks.ok());
  // The previous close keeps a value of its own, 8.0, while open, high and low all end up at 10.0.
  EXPECT_DOUBLE_EQ(fallbacks->prev_price, 8.0);
  EXPECT_DOUBLE_EQ(fallbacks->open_price, 10.0);
  EXPECT_DOUBLE_EQ(fallbacks->high_price, 10.0);
  EXPECT_DOUBLE_EQ(fallbacks->low_price, 10.0);
  EXPECT_DOUBLE_EQ(fallbacks->volume, 0.0);
  EXPECT_EQ(fallbacks->timestamp, kNow);  // a float time is not used
}

TEST(YahooSnapshotParser, FailureTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"yahoo/snapshot_zero_price.json", "Yahoo 快照 AAPL.US 缺少有效价格"},
      {"yahoo/chart_no_result.json", "Yahoo 快照未返回 AAPL.US meta"},
  };
  for (const auto& [name, expected] : cases) {
    // The requested code is part of the message, so these texts also prove that the argument
    // reaches the error.
    EXPECT_EQ(yh::parse_yahoo_snapshot_text(fakes::fixture(name), "AAPL.US", kNow).error(), expected);
  }
  // rfind with position 0 tests for a prefix. Only the fixed start is compared, because the rest
  // of the message depends on the parse failure.
  EXPECT_EQ(yh::parse_yahoo_snapshot_text("<html>", "AAPL.US", kNow).error().rfind("解析 Yahoo 快照 JSON 失败: ", 0), 0u);
  // A meta that is present but is an array counts as a missing price, not as a missing meta, so
  // the other message applies.
  const auto meta_not_object =
      yh::parse_yahoo_snapshot(nlohmann::json::parse(R"({"chart":{"result":[{"meta":[1]}]}})"), "X.US", kNow);
  EXPECT_EQ(meta_not_object.error(), "Yahoo 快照 X.US 缺少有效价格");
}

TEST(YahooChartParser, DailyBarsAdjustedAndDatedByExchangeOffset) {
  const auto bars = yh::parse_yahoo_chart_candles_text(fakes::fixture("yahoo/daily_forward.json"), "forward");
  ASSERT_TRUE(bars.ok()) << bars.error();
  // The indexed reads below need exactly four bars, so a different count ends the test.
  ASSERT_EQ(bars->size(), 4u);
  // The stamp is midnight at UTC+8, not at UTC: 1'714'838'400 seconds is 2024-05-04 16:00 UTC,
  // which is 2024-05-05 00:00 at UTC+8.
  EXPECT_EQ((*bars)[0].date_ms, 1'714'838'400'000);  // 2024-05-05
  EXPECT_DOUBLE_EQ((*bars)[0].close, 10.0);          // adjclose "x" is not a number: factor 1
  EXPECT_DOUBLE_EQ((*bars)[1].high, 10.5);           // high 0 → larger of open and close
  EXPECT_DOUBLE_EQ((*bars)[1].volume, 0.0);
  EXPECT_DOUBLE_EQ((*bars)[2].open, 11.0);           // open null → close
  // Fields in order: time in seconds, the same moment in milliseconds, open, high, low, close,
  // volume, turnover. The factor is 5 / 10 = 0.5, so an open of 4.5 stands for 9 before
  // adjustment.
  const models::Candle may10{1'715'270'400, 1'715'270'400'000, 4.5, 5.5, 4.0, 5.0, 1000.0, 0.0};
  EXPECT_EQ((*bars)[3], may10);  // adjclose 5 for close 10 halves the prices

  // The same fixture read with "backward" keeps the raw close of 10.0, so the adjclose factor is
  // not applied in this mode.
  const auto unadjusted = yh::parse_yahoo_chart_candles_text(fakes::fixture("yahoo/daily_forward.json"), "backward");
  ASSERT_TRUE(unadjusted.ok());
  EXPECT_DOUBLE_EQ(unadjusted->back().close, 10.0);

  const auto east = yh::parse_yahoo_chart_candles_text(fakes::fixture("yahoo/daily_offset_east.json"), "none");
  ASSERT_TRUE(east.ok());
  // Exactly one day (86'400'000 ms) after the May 10 bar above, again midnight at UTC+8.
  EXPECT_EQ(east->back().date_ms, 1'715'356'800'000);  // falls on 2024-05-11
}

TEST(YahooChartParser, IntradayBarsKeepServiceTimes) {
  const auto bars = yh::parse_yahoo_intraday_candles_text(fakes::fixture("yahoo/intraday_5m.json"));
  ASSERT_TRUE(bars.ok()) << bars.error();
  ASSERT_EQ(bars->size(), 3u);
  EXPECT_EQ((*bars)[0].time, 1'715'347'500);
  // Unlike a daily bar, date_ms is not moved to the start of a day: it is the bar's own time, 300
  // seconds after the first bar, in milliseconds.
  EXPECT_EQ((*bars)[1].date_ms, 1'715'347'800'000);
  EXPECT_DOUBLE_EQ((*bars)[1].close, 10.1);  // the first of two bars with the same stamp
  EXPECT_DOUBLE_EQ((*bars)[2].low, 10.2);
}

TEST(YahooChartParser, FailureTexts) {
  // Each fixture goes through both chart parsers. They must fail for the same reason, and only the
  // label differs between the daily and the minute text.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"yahoo/chart_no_result.json", "Yahoo 日K未返回 chart.result", "Yahoo 分钟K未返回 chart.result"},
      {"yahoo/chart_no_timestamp.json", "Yahoo 日K缺少 timestamp 数组", "Yahoo 分钟K缺少 timestamp 数组"},
      {"yahoo/chart_no_quote.json", "Yahoo 日K缺少 indicators.quote", "Yahoo 分钟K缺少 indicators.quote"},
      {"yahoo/chart_no_valid_bar.json", "Yahoo 日K未返回有效数据", "Yahoo 分钟K未返回有效数据"},
  };
  for (const auto& [name, daily, intraday] : cases) {
    EXPECT_EQ(yh::parse_yahoo_chart_candles_text(fakes::fixture(name), "forward").error(), daily);
    EXPECT_EQ(yh::parse_yahoo_intraday_candles_text(fakes::fixture(name)).error(), intraday);
  }
  EXPECT_EQ(yh::parse_yahoo_chart_candles_text("{", "forward").error().rfind("解析 Yahoo 日K JSON 失败: ", 0), 0u);
  EXPECT_EQ(yh::parse_yahoo_intraday_candles_text("{").error().rfind("解析 Yahoo 分钟K JSON 失败: ", 0), 0u);
}

TEST(YahooSearchParser, MapsListingsBackToThscodes) {
  const auto entries = yh::parse_yahoo_search_results(
      nlohmann::json::parse(fakes::fixture("yahoo/search_mixed.json")));
  struct Expected {
    std::string thscode, ticker, name, exchange, asset_type, currency;
  };
  // The order matters, since entries are compared by position. Yahoo's forms are undone here: the
  // dash of BRK-B becomes a dot, Hong Kong numbers are padded to five digits, and SS becomes SH.
  const Expected expected[] = {
      {"BRK.B.US", "BRK.B", "Berkshire Hathaway Inc.", "US", "STOCK", "USD"},
      {"00700.HK", "00700", "TENCENT", "HK", "STOCK", "HKD"},
      {"09988.HK", "09988", "Alibaba Group Holding Limited", "HK", "STOCK", "HKD"},
      {"12345.HK", "12345", "12345.HK", "HK", "STOCK", "HKD"},
      {"600519.SH", "600519", "KWEICHOW MOUTAI", "SH", "STOCK", "CNY"},
      {"300750.SZ", "300750", "CATL", "SZ", "STOCK", "CNY"},
      {"SPY.US", "SPY", "SPDR S&P 500", "US", "ETF", "USD"},
      {"000001.SH", "000001", "SSE Composite", "SH", "INDEX", "CNY"},
      {"BAC.US", "BAC", "BAC", "US", "STOCK", "USD"},
  };
  // Must stop on a mismatch: the loop indexes expected by the size of entries, and a longer result
  // would read past the array.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = expected[i];
    const auto& got = entries[i];
    // Compares six fields as one tuple, and the streamed index tells which row failed.
    EXPECT_EQ(std::tie(got.thscode, got.ticker, got.name, got.exchange, got.asset_type, got.currency),
              std::tie(e.thscode, e.ticker, e.name, e.exchange, e.asset_type, e.currency))
        << i;
  }
  // No quotes key, a root that is an array, and quotes that is an object: each gives an empty list
  // instead of an exception.
  EXPECT_TRUE(yh::parse_yahoo_search_results(nlohmann::json::parse(R"({"count":0})")).empty());
  EXPECT_TRUE(yh::parse_yahoo_search_results(nlohmann::json::parse(R"([1,2])")).empty());
  EXPECT_TRUE(yh::parse_yahoo_search_results(nlohmann::json::parse(R"({"quotes":{}})")).empty());
  // Every trailing .SS is removed before .SH is added. Removing just one would give 600519.SS.SH.
  const auto repeated = yh::parse_yahoo_search_results(nlohmann::json::parse(
      R"({"quotes":[{"exchange":"SHH","quoteType":"EQUITY","symbol":"600519.SS.SS"}]})"));
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].thscode, "600519.SH");
}

}  // namespace

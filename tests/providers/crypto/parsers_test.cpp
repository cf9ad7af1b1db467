/*
 * Feeds stored and inline reply bodies to the candle and ticker parsers of two exchanges and
 * checks what comes out. Three outcomes are kept apart: rows read with the bad ones dropped, an
 * empty success, and a failure with a known text. Candle tests hand their result to one helper
 * that compares it bar by bar, while ticker tests check single fields. The parsers are called
 * directly on text, so the tests share no state.
 */
#include "providers/crypto/parsers.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"

namespace providers::crypto {
namespace {

// Holds no seconds stamp, since expect_bars derives it from date_ms. The field order matters
// because the tables below fill it by position.
struct Bar {
  std::int64_t date_ms;
  double open, high, low, close, volume, turnover;
};

// Compares by position, so the order of the bars is checked as well. A failed size check leaves
// only this helper, not the calling test, and keeps the indexing below in range.
void expect_bars(const std::vector<models::Candle>& bars, const std::vector<Bar>& expected) {
  ASSERT_EQ(bars.size(), expected.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Adds the row index to failure messages, which would otherwise look alike for every bar.
    SCOPED_TRACE(i);
    EXPECT_EQ(bars[i].date_ms, expected[i].date_ms);
    // The time field is the same moment in whole seconds: 1704067200000 / 1000 = 1704067200.
    EXPECT_EQ(bars[i].time, expected[i].date_ms / 1000);
    EXPECT_DOUBLE_EQ(bars[i].open, expected[i].open);
    EXPECT_DOUBLE_EQ(bars[i].high, expected[i].high);
    EXPECT_DOUBLE_EQ(bars[i].low, expected[i].low);
    EXPECT_DOUBLE_EQ(bars[i].close, expected[i].close);
    EXPECT_DOUBLE_EQ(bars[i].volume, expected[i].volume);
    EXPECT_DOUBLE_EQ(bars[i].turnover, expected[i].turnover);
  }
}

TEST(ParseBinanceKlines, ReadsRowsSortsAndDropsBadOnes) {
  auto bars = parse_binance_klines(fakes::fixture("crypto/binance_klines.json"));
  // Ends the test before a failed result is dereferenced, and prints the parser's own error.
  ASSERT_TRUE(bars.ok()) << bars.error();
  // Dropped: the second row of an equal open time, a close of 0, an open time written as text,
  // a row of 7 elements. Unreadable and non-finite values read 0.
  expect_bars(*bars, {
                         {1704067200000, 42000.00, 42600.00, 41800.00, 42500.10, 1200.0, 51000000.00},
                         {1704153600000, 42500.10, 43100.00, 42300.50, 42800.00, 1500.5, 64000000.25},
                         {1704412800000, 0, 43200.5, 0, 43100.0, 0, 12.5},
                     });
}

TEST(ParseOkxKlines, ReadsTextStampsAndOptionalTurnover) {
  // The stamp rule is the reverse of the Binance one: here the open time must be text, and a
  // numeric stamp drops the row.
  auto bars = parse_okx_klines(fakes::fixture("crypto/okx_candles.json"));
  ASSERT_TRUE(bars.ok()) << bars.error();
  // Dropped: close 0, a numeric stamp, an overflowing stamp, a row of 6, a non-array row.
  expect_bars(*bars, {
                         {1704067200000, 42000, 42600, 41800, 42500.1, 1200, 51000000},
                         {1704153600000, 42500.1, 43100, 42300.5, 42800, 1500.5, 64000000.25},
                         {1704240000000, 42800, 43000, 42700, 42900, 10, 0},
                     });
}

TEST(CryptoKlines, EmptyAnswersAreEmptySuccesses) {
  // No candles is a success with an empty list, so a caller can tell it from a body that could not
  // be read.
  auto binance = parse_binance_klines(fakes::fixture("crypto/binance_klines_empty.json"));
  ASSERT_TRUE(binance.ok());
  EXPECT_TRUE(binance->empty());
  auto okx = parse_okx_klines(fakes::fixture("crypto/okx_candles_empty.json"));
  ASSERT_TRUE(okx.ok());
  EXPECT_TRUE(okx->empty());
}

TEST(CryptoKlines, MalformedBodiesFail) {
  struct Case {
    const char* body;
    bool okx;
    const char* expected_prefix;
  };
  // Binance is stricter about row types: the lone 5 fails the whole body although the row before
  // it is well formed, whereas the OKX parser just drops a non-array row. For OKX, text that is
  // not JSON gets the parse prefix, while valid JSON without a data array gets the empty-data
  // text.
  const std::vector<Case> cases = {
      {"[[1,2", false, "解析 Binance K 线失败: "},
      {"{\"code\":-1121}", false, "解析 Binance K 线失败: "},
      {"[[1704067200000,\"1\",\"1\",\"1\",\"1\",\"1\",1,\"1\"], 5]", false, "解析 Binance K 线失败: "},
      {"", false, "解析 Binance K 线失败: "},
      {"<html>", true, "解析 OKX K 线失败: "},
      {"{\"code\":\"50011\",\"msg\":\"Too Many Requests\"}", true, "OKX 返回空数据"},
      {"{\"data\":{}}", true, "OKX 返回空数据"},
      {"[]", true, "OKX 返回空数据"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto result = c.okx ? parse_okx_klines(c.body) : parse_binance_klines(c.body);
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // the prefix may vary with the JSON library.
    EXPECT_EQ(result.error().rfind(c.expected_prefix, 0), 0u) << result.error();
  }
}

TEST(ParseBinanceTickers, EntriesWithFallbacks) {
  auto snapshots = parse_binance_tickers(fakes::fixture("crypto/binance_24hr.json"));
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 3u);
  const auto& btc = (*snapshots)[0];
  EXPECT_EQ(btc.thscode, "BTCUSDT.CRYPTO");
  EXPECT_EQ(btc.ticker, "BTCUSDT");
  EXPECT_DOUBLE_EQ(btc.last_price, 42800);
  EXPECT_DOUBLE_EQ(btc.price_change, 800);
  // 800 / 42000 * 100 would be about 1.905, so the expected 1.9 shows that the ratio is not
  // recomputed from the prices here, unlike in the OKX ticker test.
  EXPECT_DOUBLE_EQ(btc.price_change_ratio_pct, 1.9);
  EXPECT_DOUBLE_EQ(btc.open_price, 42000);
  EXPECT_DOUBLE_EQ(btc.high_price, 43100);
  EXPECT_DOUBLE_EQ(btc.low_price, 41800);
  EXPECT_DOUBLE_EQ(btc.prev_price, 42000);
  EXPECT_DOUBLE_EQ(btc.volume, 1500.5);
  EXPECT_DOUBLE_EQ(btc.turnover, 64000000.25);
  // The timestamp is optional; comparing it with a number also fails when it holds no value.
  EXPECT_EQ(btc.timestamp, 1704153599999);
  // openPrice "0": open, high and low fall back to the last price; prev is the open as read (0).
  const auto& eth = (*snapshots)[1];
  EXPECT_EQ(eth.thscode, "ETHUSDT.CRYPTO");
  EXPECT_DOUBLE_EQ(eth.open_price, 2300.5);
  EXPECT_DOUBLE_EQ(eth.high_price, 2300.5);
  EXPECT_DOUBLE_EQ(eth.low_price, 2300.5);
  EXPECT_DOUBLE_EQ(eth.prev_price, 0);
  EXPECT_EQ(eth.timestamp, std::nullopt);  // closeTime given as text
  const auto& doge = (*snapshots)[2];
  EXPECT_EQ(doge.ticker, "DOGEUSDT");
  EXPECT_DOUBLE_EQ(doge.prev_price, 0.07);
  EXPECT_EQ(doge.timestamp, std::nullopt);  // closeTime beyond a signed 64-bit value
}

TEST(ParseBinanceTickers, NonArrayBodiesFail) {
  // An error object and null are valid JSON, yet they fail with the same prefix as the cut-off
  // text, because only an array is accepted.
  for (const char* body : {"{\"code\":-1100,\"msg\":\"Illegal characters\"}", "[{", "null"}) {
    auto result = parse_binance_tickers(body);
    ASSERT_FALSE(result.ok()) << body;
    EXPECT_EQ(result.error().rfind("解析 Binance 快照失败: ", 0), 0u) << result.error();
  }
}

TEST(ParseOkxTicker, ReadsTheFirstEntry) {
  // The ticker equals the pair passed as the second argument, and thscode is that pair with
  // .CRYPTO added.
  auto snapshot = parse_okx_ticker(fakes::fixture("crypto/okx_ticker.json"), "BTCUSDT");
  ASSERT_TRUE(snapshot.ok()) << snapshot.error();
  EXPECT_EQ(snapshot->thscode, "BTCUSDT.CRYPTO");
  EXPECT_EQ(snapshot->ticker, "BTCUSDT");
  EXPECT_DOUBLE_EQ(snapshot->last_price, 43000.5);
  // The change is last minus open, 43000.5 - 42000 = 1000.5, and the ratio is that change over the
  // open, about 2.38 percent.
  EXPECT_DOUBLE_EQ(snapshot->price_change, 1000.5);
  EXPECT_DOUBLE_EQ(snapshot->price_change_ratio_pct, 1000.5 / 42000 * 100);
  EXPECT_DOUBLE_EQ(snapshot->open_price, 42000);
  EXPECT_DOUBLE_EQ(snapshot->prev_price, 42000);
  EXPECT_DOUBLE_EQ(snapshot->high_price, 43500);
  EXPECT_DOUBLE_EQ(snapshot->low_price, 41800);
  EXPECT_DOUBLE_EQ(snapshot->volume, 1234.5);
  EXPECT_DOUBLE_EQ(snapshot->turnover, 52000000);
  EXPECT_EQ(snapshot->timestamp, 1704160000000);

  auto no_open = parse_okx_ticker(fakes::fixture("crypto/okx_ticker_zero_open.json"), "ABCUSDT");
  ASSERT_TRUE(no_open.ok()) << no_open.error();
  // With an open of 0 the ratio is set to 0, which avoids a division by zero.
  EXPECT_DOUBLE_EQ(no_open->price_change_ratio_pct, 0);
  EXPECT_DOUBLE_EQ(no_open->prev_price, 0);
  EXPECT_EQ(no_open->timestamp, std::nullopt);  // ts given as a number
}

TEST(ParseOkxTicker, NoUsablePriceIsAnEmptyAnswer) {
  // These bodies are all valid JSON but give no finite price above 0, whether through the value,
  // the entry type or the data field. They share one exact text, so a caller sees a single "no
  // snapshot" case.
  const std::vector<std::string> bodies = {
      fakes::fixture("crypto/okx_ticker_zero_last.json"),
      fakes::fixture("crypto/okx_ticker_empty.json"),
      R"({"data":[{"last":"-1"}]})",
      R"({"data":[{"last":"inf"}]})",
      R"({"data":[{"last":"abc"}]})",
      R"({"data":["junk"]})",
      R"({"data":{}})",
      R"({"msg":"x"})",
  };
  for (const auto& body : bodies) {
    auto result = parse_okx_ticker(body, "BTCUSDT");
    ASSERT_FALSE(result.ok()) << body;
    EXPECT_EQ(result.error(), "OKX 返回空快照");
  }
  // Cut-off JSON is a parse failure with its own prefix, not an empty snapshot.
  auto broken = parse_okx_ticker("{\"data\":", "BTCUSDT");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("解析 OKX 快照失败: ", 0), 0u) << broken.error();
}

}  // namespace
}  // namespace providers::crypto

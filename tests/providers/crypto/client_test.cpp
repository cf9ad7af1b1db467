/*
 * Runs the crypto client against a local fake HTTP service and checks how it moves between two
 * exchanges. Binance is asked first unless the health tracker has it cooling down; an error or an
 * empty answer leads on to OKX. Candle requests record their outcome for each exchange, while the
 * per-code OKX quotes used as a backup record nothing. The tests read three things afterwards: the
 * requests the service received, the health rows and the text on stderr. The clock is a fake one,
 * so cool-downs do not depend on real time.
 */
#include "providers/crypto/crypto_client.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "runtime/testing/fake_clock.hpp"

namespace providers::crypto {
namespace {

// Both exchanges share one fake server in the fixture, so the path alone tells which of them was
// asked. OKX has separate paths for recent and for older candles.
constexpr const char* kBinanceKlines = "/api/v3/klines";
constexpr const char* kBinanceTickers = "/api/v3/ticker/24hr";
constexpr const char* kOkxCandles = "/api/v5/market/candles";
constexpr const char* kOkxHistory = "/api/v5/market/history-candles";
constexpr const char* kOkxTicker = "/api/v5/market/ticker";

class CryptoClientTest : public ::testing::Test {
 protected:
  // Gives an empty optional for an unknown provider. The two helpers below dereference the result
  // directly, so they may be used only for providers that the tracker lists.
  std::optional<models::ProviderHealthStatus> health_row(std::string_view provider) const {
    for (auto& row : health_.snapshot()) {
      if (row.provider == provider) return row;
    }
    return std::nullopt;
  }
  std::uint32_t failures(std::string_view provider) const { return health_row(provider)->consecutive_failures; }
  // A latency is what a recorded success leaves behind, so its presence serves as the sign of
  // success. Zero failures alone would not do, since that is also the state of a provider that was
  // never recorded.
  bool recorded_success(std::string_view provider) const { return health_row(provider)->last_latency_ms.has_value(); }

  // Two failures put "binance" in its cool-down.
  void cool_down_binance() {
    health_.record_failure("binance", "x");
    health_.record_failure("binance", "x");
    // Confirms the precondition of the tests that call this. Without it, a higher failure
    // threshold would let Binance be asked, and those tests would fail for a confusing reason.
    ASSERT_FALSE(health_.is_available("binance"));
  }

  std::string query_of(const char* path, std::size_t index = 0) const { return service_.requests_to(path).at(index).query; }

  // Declaration order matters here, because members are initialised from top to bottom: the
  // tracker takes the clock, and the client takes its two base addresses from the already running
  // service.
  std::shared_ptr<runtime::testing::FakeClock> clock_ = std::make_shared<runtime::testing::FakeClock>();
  health::ProviderHealth health_{clock_};
  fakes::FakeService service_;
  CryptoClient client_{CryptoOptions{.binance_base = service_.base_url(), .okx_base = service_.base_url()}};
};

TEST_F(CryptoClientTest, CandlesFromBinanceWhenItAnswers) {
  service_.route(kBinanceKlines, fakes::Reply::json(fakes::fixture("crypto/binance_klines.json")));
  auto bars = client_.fetch_candles(" btcusdt.crypto ", "60m", 600, std::nullopt, health_);
  ASSERT_TRUE(bars.ok()) << bars.error();
  EXPECT_EQ(bars->size(), 3u);
  // The code is trimmed, upper-cased and stripped of its ".CRYPTO" ending, and "60m" becomes
  // Binance's "1h".
  EXPECT_EQ(query_of(kBinanceKlines), "symbol=BTCUSDT&interval=1h&limit=600");
  EXPECT_TRUE(service_.requests_to(kOkxCandles).empty());
  EXPECT_TRUE(recorded_success("binance"));
  EXPECT_FALSE(recorded_success("okx"));
}

TEST_F(CryptoClientTest, CountsAreClampedPerExchange) {
  // Binance has to fail so that a single call shows the query sent to each exchange.
  service_.route(kBinanceKlines, fakes::Reply::status_only(500));
  service_.route(kOkxCandles, fakes::Reply::json(fakes::fixture("crypto/okx_candles.json")));
  ASSERT_TRUE(client_.fetch_candles("ETHUSDT.CRYPTO", "1d", 5, std::nullopt, health_).ok());
  ASSERT_TRUE(client_.fetch_candles("ETHUSDT.CRYPTO", "1w", 5000, std::nullopt, health_).ok());
  EXPECT_EQ(query_of(kBinanceKlines, 0), "symbol=ETHUSDT&interval=1d&limit=10");
  EXPECT_EQ(query_of(kOkxCandles, 0), "instId=ETH-USDT&bar=1D&limit=10");
  // The lower limit is 10 for both, but the upper one differs: 5000 becomes 1000 for Binance and
  // 300 for OKX. The clamp is applied to the original count each time. A weekly request asks for
  // daily bars.
  EXPECT_EQ(query_of(kBinanceKlines, 1), "symbol=ETHUSDT&interval=1d&limit=1000");
  EXPECT_EQ(query_of(kOkxCandles, 1), "instId=ETH-USDT&bar=1D&limit=300");
}

TEST_F(CryptoClientTest, EndTimeGoesToBothExchanges) {
  // An empty list makes the client go on to OKX without an error, so one call shows both queries.
  service_.route(kBinanceKlines, fakes::Reply::json("[]"));
  service_.route(kOkxHistory, fakes::Reply::json(fakes::fixture("crypto/okx_candles.json")));
  auto bars = client_.fetch_candles("BTCUSDT.CRYPTO", "15m", 300, 1704067200000, health_);
  ASSERT_TRUE(bars.ok()) << bars.error();
  EXPECT_EQ(query_of(kBinanceKlines), "symbol=BTCUSDT&interval=15m&limit=300&endTime=1704067200000");
  // With an end time OKX is asked on its history path, and the bound is named "after" where
  // Binance says "endTime". The recent-candles path must stay unused.
  EXPECT_EQ(query_of(kOkxHistory), "instId=BTC-USDT&bar=15m&limit=300&after=1704067200000");
  EXPECT_TRUE(service_.requests_to(kOkxCandles).empty());
}

TEST_F(CryptoClientTest, BinanceFailureFailsOverToOkxWithOneLine) {
  service_.route(kBinanceKlines, fakes::Reply::status_only(503));
  service_.route(kOkxCandles, fakes::Reply::json(fakes::fixture("crypto/okx_candles.json")));
  testing::internal::CaptureStderr();
  auto bars = client_.fetch_candles("BTCUSDT.CRYPTO", "5m", 200, std::nullopt, health_);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bars.ok()) << bars.error();
  EXPECT_EQ(bars->size(), 3u);
  EXPECT_DOUBLE_EQ(bars->front().close, 42500.1);
  // The whole stderr text is compared, so exactly one line may appear. It names the exchange, the
  // timeframe, the code as given and the cause, and the same cause is stored in the health row.
  EXPECT_EQ(err, "binance 5m klines failed for BTCUSDT.CRYPTO, trying OKX: Binance K 线 HTTP 503\n");
  EXPECT_EQ(failures("binance"), 1u);
  EXPECT_EQ(health_row("binance")->last_error, "Binance K 线 HTTP 503");
  EXPECT_TRUE(recorded_success("okx"));
}

TEST_F(CryptoClientTest, EmptyBinanceAnswerMovesOnSilently) {
  service_.route(kBinanceKlines, fakes::Reply::json(fakes::fixture("crypto/binance_klines_empty.json")));
  service_.route(kOkxCandles, fakes::Reply::json(fakes::fixture("crypto/okx_candles_empty.json")));
  testing::internal::CaptureStderr();
  auto bars = client_.fetch_candles("BTCUSDT.CRYPTO", "1d", 300, std::nullopt, health_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(bars.ok()) << bars.error();
  EXPECT_TRUE(bars->empty());  // an empty OKX list is a success
  EXPECT_EQ(service_.requests_to(kOkxCandles).size(), 1u);
  // An empty answer counts neither as a failure nor as a success for Binance. The symbol may
  // simply not be listed there, so the exchange should not drift towards a cool-down.
  EXPECT_EQ(failures("binance"), 0u);
  EXPECT_FALSE(recorded_success("binance"));
  EXPECT_TRUE(recorded_success("okx"));
}

TEST_F(CryptoClientTest, CoolingBinanceIsSkippedAndOkxErrorReturned) {
  cool_down_binance();
  // The reply arrives but is not JSON, so the failure comes from parsing, not from the transport.
  service_.route(kOkxCandles, fakes::Reply::text("<html>maintenance</html>"));
  testing::internal::CaptureStderr();
  auto bars = client_.fetch_candles("BTCUSDT.CRYPTO", "1d", 300, std::nullopt, health_);
  // Skipping a cooling exchange prints nothing, because no request has failed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(bars.ok());
  EXPECT_EQ(bars.error().rfind("解析 OKX K 线失败: ", 0), 0u) << bars.error();
  EXPECT_EQ(service_.requests_to(kBinanceKlines).size(), 0u);
  EXPECT_EQ(failures("okx"), 1u);
}

TEST_F(CryptoClientTest, BothExchangesDownReturnsTheOkxText) {
  // A separate client is needed because the fixture's client points at a running service. It
  // shares the fixture's tracker, so the failures can still be counted.
  CryptoClient closed(CryptoOptions{.binance_base = fakes::closed_port_url(), .okx_base = fakes::closed_port_url()});
  testing::internal::CaptureStderr();
  auto bars = closed.fetch_candles("BTCUSDT.CRYPTO", "1m", 100, std::nullopt, health_);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(bars.ok());
  EXPECT_EQ(bars.error().rfind("OKX K 线请求失败: ", 0), 0u) << bars.error();
  // The caller sees only the error of the last exchange tried. The Binance cause goes to stderr
  // and the health row.
  EXPECT_EQ(bars.error().find("Binance"), std::string::npos);
  EXPECT_EQ(err.rfind("binance 1m klines failed for BTCUSDT.CRYPTO, trying OKX: Binance K 线请求失败: ", 0), 0u) << err;
  EXPECT_EQ(failures("binance"), 1u);
  EXPECT_EQ(failures("okx"), 1u);
}

TEST_F(CryptoClientTest, OutsideValuesAreEncodedIntoTheQuery) {
  service_.route(kBinanceKlines, fakes::Reply::json(fakes::fixture("crypto/binance_klines.json")));
  ASSERT_TRUE(client_.fetch_candles("BTC&limit=1#x y.CRYPTO", "1d", 100, std::nullopt, health_).ok());
  auto request = service_.requests_to(kBinanceKlines).at(0);
  // Unescaped, the "&" would begin a second "limit" parameter and the "#" would cut the query
  // short. A space is sent as "+", and decoding the first pair must give back the whole symbol.
  EXPECT_EQ(request.query, "symbol=BTC%26LIMIT%3D1%23X+Y&interval=1d&limit=100");
  EXPECT_EQ(request.query_pairs().at(0).second, "BTC&LIMIT=1#X Y");
}

TEST_F(CryptoClientTest, SnapshotsFromOneBinanceRequest) {
  service_.route(kBinanceTickers, fakes::Reply::json(fakes::fixture("crypto/binance_24hr.json")));
  const std::vector<std::string> codes = {"BTCUSDT.CRYPTO", "eth-usdt.crypto", "XYZUSDT.CRYPTO"};
  auto snapshots = client_.fetch_snapshots(codes, health_);
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  EXPECT_EQ(snapshots->size(), 3u);  // whatever Binance lists; the missing pair stays missing
  ASSERT_EQ(service_.requests_to(kBinanceTickers).size(), 1u);
  auto pairs = service_.requests_to(kBinanceTickers)[0].query_pairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "symbols");
  // All codes travel in one parameter holding a JSON array, in the order given. The dash in
  // "eth-usdt" is dropped because Binance writes pairs without one.
  EXPECT_EQ(pairs[0].second, R"(["BTCUSDT","ETHUSDT","XYZUSDT"])");
  EXPECT_EQ(service_.requests_to(kOkxTicker).size(), 0u);
  EXPECT_TRUE(recorded_success("binance"));
}

TEST_F(CryptoClientTest, SnapshotsFallBackToOkxPerCode) {
  service_.route(kBinanceTickers, fakes::Reply::status_only(451));
  // The reply depends on the instrument, so a single call meets a good quote, a zero price and an
  // HTTP error.
  service_.route(kOkxTicker, [](const fakes::RecordedRequest& request) {
    std::string inst = request.query_pairs().at(0).second;
    if (inst == "BTC-USDT") return fakes::Reply::json(fakes::fixture("crypto/okx_ticker.json"));
    if (inst == "ETH-USDT") return fakes::Reply::json(fakes::fixture("crypto/okx_ticker_zero_last.json"));
    return fakes::Reply::status_only(500);
  });
  const std::vector<std::string> codes = {"ETHUSDT.CRYPTO", "BTCUSDT.CRYPTO", "SOLUSDT.CRYPTO"};
  auto snapshots = client_.fetch_snapshots(codes, health_);
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  // ETH answers a last price of 0: an empty answer, not a quote. SOL fails. BTC is kept.
  ASSERT_EQ(snapshots->size(), 1u);
  EXPECT_EQ((*snapshots)[0].thscode, "BTCUSDT.CRYPTO");
  auto asked = service_.requests_to(kOkxTicker);
  // One request is sent per code, in input order. The unusable first answer does not stop the
  // loop, and the failing last one does not discard the quote already found.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].query, "instId=ETH-USDT");
  EXPECT_EQ(asked[1].query, "instId=BTC-USDT");
  EXPECT_EQ(asked[2].query, "instId=SOL-USDT");
  EXPECT_EQ(failures("binance"), 1u);
  EXPECT_EQ(health_row("binance")->last_error, "Binance 快照 HTTP 451");
  EXPECT_FALSE(recorded_success("okx"));  // the per-code backup records nothing
}

TEST_F(CryptoClientTest, SnapshotsFailWhenNoExchangeAnswers) {
  cool_down_binance();
  service_.route(kOkxTicker, fakes::Reply::json(fakes::fixture("crypto/okx_ticker_empty.json")));
  const std::vector<std::string> codes = {"BTCUSDT.CRYPTO", "ETHUSDT.CRYPTO"};
  auto snapshots = client_.fetch_snapshots(codes, health_);
  ASSERT_FALSE(snapshots.ok());
  // When no code yields a quote the call fails with one general message, not with the error of a
  // particular code. Two requests show that each code was still tried.
  EXPECT_EQ(snapshots.error(), "加密货币实时快照拉取失败");
  EXPECT_EQ(service_.requests_to(kBinanceTickers).size(), 0u);
  EXPECT_EQ(service_.requests_to(kOkxTicker).size(), 2u);
}

TEST_F(CryptoClientTest, EmptyBinanceQuotesAskOkxWithoutRecording) {
  service_.route(kBinanceTickers, fakes::Reply::json("[]"));
  service_.route(kOkxTicker, fakes::Reply::json(fakes::fixture("crypto/okx_ticker.json")));
  const std::vector<std::string> codes = {"BTCUSDT.CRYPTO"};
  auto snapshots = client_.fetch_snapshots(codes, health_);
  ASSERT_TRUE(snapshots.ok()) << snapshots.error();
  EXPECT_EQ(snapshots->size(), 1u);
  // As with candles, an empty list leaves the Binance row untouched while the client turns to OKX.
  EXPECT_EQ(failures("binance"), 0u);
  EXPECT_FALSE(recorded_success("binance"));

  // No codes is a success with an empty list, unlike codes for which no quote was found.
  EXPECT_TRUE(client_.fetch_snapshots({}, health_)->empty());
}

TEST_F(CryptoClientTest, SingleExchangeQuoteErrors) {
  service_.route(kOkxTicker, fakes::Reply::status_only(429));
  auto okx = client_.fetch_okx_snapshot("BTCUSDT.CRYPTO");
  ASSERT_FALSE(okx.ok());
  EXPECT_EQ(okx.error(), "OKX 快照 HTTP 429");
  // The body is valid JSON but an error object instead of a list, so it must be reported as a
  // parse failure and not as an empty answer.
  service_.route(kBinanceTickers, fakes::Reply::json("{\"code\":-1121,\"msg\":\"Invalid symbol.\"}"));
  const std::vector<std::string> codes = {"BTCUSDT.CRYPTO"};
  auto binance = client_.fetch_binance_snapshots(codes);
  ASSERT_FALSE(binance.ok());
  EXPECT_EQ(binance.error().rfind("解析 Binance 快照失败: ", 0), 0u) << binance.error();
  EXPECT_EQ(health_row("binance")->consecutive_failures, 0u);  // the halves record nothing
}

}  // namespace
}  // namespace providers::crypto

// Snapshot routing across markets: block order, live codes, the live-snapshot cache,
// allow_fallback, and the live quote lookup of the last bar.

#include <gtest/gtest.h>

#include <algorithm>

#include "providers/health/provider_health.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_fixture.hpp"

namespace router_test {
namespace {

using providers::router::MarketDataRouter;

// Gives the first value under the key, or an empty string when it is absent, so a request without
// the parameter simply matches no code.
std::string query_value(const fakes::RecordedRequest& r, std::string_view key) {
  for (const auto& [k, v] : r.query_pairs()) {
    if (k == key) return v;
  }
  return {};
}

std::vector<std::string> codes_of(const std::vector<models::Snapshot>& quotes) {
  std::vector<std::string> out;
  for (const auto& q : quotes) out.push_back(q.thscode);
  return out;
}

// The codes stand in the order in which the router returns its blocks, so tests can compare an
// answer with this list directly. Keep that order when adding a code.
const std::vector<std::string> kMix = {"BTCUSDT.CRYPTO", "USDCNY.FX", "XAUUSD.METAL", "600519.SH",
                                       "000001.SZ",      "00700.HK",  "AAPL.US",      "MSFT.US"};

class SnapshotRoutingTest : public RouterTest {
 protected:
  void SetUp() override {
    RouterTest::SetUp();
    service_.route(kBinanceTicker, fakes::Reply::json(fakes::fixture("router/binance_24hr.json")));
    service_.route_prefix(kSinaHqPrefix, [](const auto&) { return fakes::Reply::text(fakes::fixture("router/sina_hq.txt")); });
    // Tencent knows 600519.SH and 00700.HK, but not 000001.SZ.
    service_.route_prefix(kTencentQuotePrefix,
                          [](const auto&) { return fakes::Reply::text(fakes::fixture("router/tencent_quotes.txt")); });
    // Chooses the answer from the symbols asked for, since the A-share and the US leftovers use
    // the same path. Other symbols get null data, which leaves MSFT.US without a TickFlow quote.
    service_.route(kTickflowBatch, [](const fakes::RecordedRequest& r) {
      if (query_value(r, "symbols").find("000001.SZ") != std::string::npos) {
        return fakes::Reply::json(fakes::fixture("router/tickflow_batch_000001.json"));
      }
      return fakes::Reply::json(R"({"data":null})");
    });
    service_.route("/yahoo/v8/finance/chart/AAPL", fakes::Reply::json(fakes::fixture("router/yahoo_quote_aapl.json")));
    service_.route("/yahoo/v8/finance/chart/MSFT", fakes::Reply::status_only(500));
    // This is Yahoo's path for 00700.HK. It fails on purpose, so a Hong Kong quote in an answer
    // cannot have come from Yahoo.
    service_.route("/yahoo/v8/finance/chart/0700.HK", fakes::Reply::status_only(500));
  }
};

// With fallback allowed all eight codes come back, but only six count as live. 000001.SZ is an
// end-of-day price and MSFT.US a demo one, so neither may appear in live_codes or in the live
// cache.
TEST_F(SnapshotRoutingTest, MixedMarketsComeBackInBlockOrder) {
  auto batch = MarketDataRouter::get_snapshots(state(), kMix, true);
  ASSERT_TRUE(batch.ok()) << batch.error();
  EXPECT_EQ(codes_of(batch->snapshots),
            (std::vector<std::string>{"BTCUSDT.CRYPTO", "USDCNY.FX", "XAUUSD.METAL", "600519.SH", "000001.SZ",
                                      "00700.HK", "AAPL.US", "MSFT.US"}));
  EXPECT_EQ(batch->live_codes, (std::unordered_set<std::string>{"BTCUSDT.CRYPTO", "USDCNY.FX", "XAUUSD.METAL",
                                                                 "600519.SH", "00700.HK", "AAPL.US"}));
  // Only real-time quotes enter the live cache.
  for (const std::string& code : kMix) {
    const bool live = batch->live_codes.contains(code);
    EXPECT_EQ(state().get_fresh_live_snapshot(code, std::chrono::seconds(30)).has_value(), live) << code;
  }
  EXPECT_DOUBLE_EQ(batch->snapshots[3].last_price, 1700.5);
  EXPECT_DOUBLE_EQ(batch->snapshots[4].last_price, 10.4);  // TickFlow's end-of-day close
  // The Hong Kong code was answered by Tencent, so Yahoo was asked only for the US list, and
  // TickFlow under "us" only for the leftover.
  EXPECT_EQ(service_.requests_to("/yahoo/v8/finance/chart/0700.HK").size(), 0u);
  const auto batches = service_.requests_to(kTickflowBatch);
  // Stops the test here unless there are exactly two requests, as both are indexed below. The
  // A-share leftover is asked for first and the US leftover second.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(query_value(batches[0], "symbols"), "000001.SZ");
  EXPECT_EQ(query_value(batches[1], "symbols"), "MSFT.US");
  const auto rows = state().health->snapshot();
  auto row = [&](std::string_view key) {
    return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.provider == key; });
  };
  EXPECT_NE(row("tencent:cn"), rows.end());
  EXPECT_NE(row("tencent:hk"), rows.end());
  EXPECT_NE(row("tickflow:us"), rows.end());
  EXPECT_EQ(row("yahoo:us")->consecutive_failures, 0u);  // one code answered: a success
}

TEST_F(SnapshotRoutingTest, ShuffledCodesComeBackInTheSameBlockOrder) {
  // Blocks: crypto, Sina global, Tencent A-share, TickFlow A-share end of day, Tencent Hong Kong,
  // Yahoo US, then the leftovers (TickFlow, else demo), whatever order the codes were asked in.
  const std::vector<std::string> shuffled = {"MSFT.US",        "00700.HK",  "000001.SZ", "XAUUSD.METAL",
                                             "BTCUSDT.CRYPTO", "600519.SH", "AAPL.US",   "USDCNY.FX"};
  auto batch = MarketDataRouter::get_snapshots(state(), shuffled, true);
  ASSERT_TRUE(batch.ok()) << batch.error();
  // The position in the request has no effect across blocks. MSFT.US is asked for first and comes
  // last; 000001.SZ is asked for before 600519.SH but follows it, because the end-of-day block
  // comes after Tencent's.
  EXPECT_EQ(codes_of(batch->snapshots), kMix);
}

TEST_F(SnapshotRoutingTest, WithoutFallbackOverseasLeftoversAreDroppedButAShareCodesAreNot) {
  auto batch = MarketDataRouter::get_snapshots(state(), kMix, false);
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(codes_of(batch->snapshots),
            (std::vector<std::string>{"BTCUSDT.CRYPTO", "USDCNY.FX", "XAUUSD.METAL", "600519.SH", "000001.SZ",
                                      "00700.HK", "AAPL.US"}));
  EXPECT_EQ(service_.requests_to(kTickflowBatch).size(), 1u);  // A-share leftovers only
}

TEST_F(SnapshotRoutingTest, FailingServicesEndInDemoForAShareAndNothingForCryptoOrForex) {
  // These routes replace the working answers from SetUp. MSFT and 0700.HK already answer 500
  // there, so after this block no source gives a quote.
  service_.route(kBinanceTicker, fakes::Reply::status_only(500));
  service_.route_prefix("/okx/", [](const auto&) { return fakes::Reply::status_only(500); });
  service_.route_prefix(kSinaHqPrefix, [](const auto&) { return fakes::Reply::status_only(500); });
  service_.route_prefix(kTencentQuotePrefix, [](const auto&) { return fakes::Reply::status_only(500); });
  service_.route(kTickflowBatch, fakes::Reply::status_only(500));
  service_.route("/yahoo/v8/finance/chart/AAPL", fakes::Reply::status_only(500));
  ::testing::internal::CaptureStderr();
  auto batch = MarketDataRouter::get_snapshots(state(), kMix, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(batch.ok());
  // Five of the eight codes remain, filled with demo data. The crypto, currency and metal codes
  // are left out even though fallback is allowed.
  EXPECT_EQ(codes_of(batch->snapshots),
            (std::vector<std::string>{"600519.SH", "000001.SZ", "00700.HK", "AAPL.US", "MSFT.US"}));
  EXPECT_TRUE(batch->live_codes.empty());
  // A demo price must not enter the live cache, or later lookups would take it for a real-time
  // quote.
  EXPECT_FALSE(state().get_fresh_live_snapshot("600519.SH", std::chrono::seconds(30)).has_value());
  // Each failing block writes its own line and the walk goes on to the next, so one run shows all
  // of these messages.
  EXPECT_NE(err.find("crypto snapshots failed: 加密货币实时快照拉取失败"), std::string::npos) << err;
  EXPECT_NE(err.find("sina global snapshots failed: "), std::string::npos);
  EXPECT_NE(err.find("tencent CN snapshots failed, falling back to tickflow EOD: "), std::string::npos);
  EXPECT_NE(err.find("tickflow CN EOD snapshots failed: "), std::string::npos);
}

TEST_F(SnapshotRoutingTest, BinanceFailingFallsBackToOkxPerCode) {
  service_.route(kBinanceTicker, fakes::Reply::status_only(500));
  service_.route(kOkxTicker, [](const fakes::RecordedRequest& r) {
    // OKX names the pair with a dash, so ETHUSDT.CRYPTO arrives as ETH-USDT. BTC gets a 500 here,
    // which shows that one failing code does not take the other with it.
    return query_value(r, "instId") == "ETH-USDT" ? fakes::Reply::json(fakes::fixture("router/okx_ticker.json"))
                                                  : fakes::Reply::status_only(500);
  });
  auto batch = MarketDataRouter::get_snapshots(state(), {"BTCUSDT.CRYPTO", "ETHUSDT.CRYPTO"}, true);
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(codes_of(batch->snapshots), std::vector<std::string>{"ETHUSDT.CRYPTO"});
  EXPECT_TRUE(batch->live_codes.contains("ETHUSDT.CRYPTO"));
  // One request per code: OKX is asked for both, and only the failing one is dropped.
  EXPECT_EQ(service_.requests_to(kOkxTicker).size(), 2u);
}

TEST_F(SnapshotRoutingTest, CoolingTencentHkSendsHongKongToYahoo) {
  state().health->record_failure_scoped("tencent", "hk", "x");
  // Two failures in a row put Tencent into cooldown for the "hk" scope, so it is passed over
  // without a request.
  state().health->record_failure_scoped("tencent", "hk", "x");
  auto batch = MarketDataRouter::get_snapshots(state(), {"00700.HK"}, false);
  ASSERT_TRUE(batch.ok());
  EXPECT_TRUE(batch->snapshots.empty());
  EXPECT_EQ(service_.requests_to("/yahoo/v8/finance/chart/0700.HK").size(), 1u);
  // The single request is the one to Yahoo, which fails. Tencent was skipped and, without
  // fallback, TickFlow is not asked, so the answer is an empty list and not an error.
  EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(SnapshotRoutingTest, EmptyListAndSettingsErrors) {
  auto empty = MarketDataRouter::get_snapshots(state(), {}, true);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->snapshots.empty());
  EXPECT_EQ(service_.request_count(), 0u);
  // Without its table every settings read fails. An empty list still succeeds because it returns
  // before reading them, while a real code gives an error before a request goes out.
  ASSERT_TRUE(store().connection().with([](auto& db) { return db.exec("DROP TABLE app_kv"); }).ok());
  EXPECT_TRUE(MarketDataRouter::get_snapshots(state(), {}, true).ok());  // nothing read
  EXPECT_FALSE(MarketDataRouter::get_snapshots(state(), {"600519.SH"}, true).ok());
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(SnapshotRoutingTest, LiveOverlayUsesOnlyRealTimeQuotes) {
  auto live = MarketDataRouter::overlay_live_snapshot(state(), "600519.SH");
  ASSERT_TRUE(live.has_value());
  EXPECT_DOUBLE_EQ(live->last_price, 1700.5);
  // The cached quote (at most 30 s old) answers without a request.
  const std::size_t before = service_.request_count();
  // Tests both sides of the limit: at exactly 30 s the cached quote still serves, and one second
  // later, at 31 s, the service is asked again.
  clock_->advance(std::chrono::seconds(30));
  EXPECT_TRUE(MarketDataRouter::overlay_live_snapshot(state(), "600519.SH").has_value());
  EXPECT_EQ(service_.request_count(), before);
  clock_->advance(std::chrono::seconds(1));
  EXPECT_TRUE(MarketDataRouter::overlay_live_snapshot(state(), "600519.SH").has_value());
  EXPECT_GT(service_.request_count(), before);
  // An end-of-day quote is not a live quote.
  EXPECT_FALSE(MarketDataRouter::overlay_live_snapshot(state(), "000001.SZ").has_value());
}

}  // namespace
}  // namespace router_test

namespace router_test {
namespace {

// Today's quote is added to a forward-adjusted answer but not to a backward-adjusted one. The
// stored closes run from 1681 to 1690 and end on 5 March, so the forward answer grows from 10 to
// 11 bars with 1700.5 as its last close.
TEST_F(SnapshotRoutingTest, DailyAnswerCarriesTheLiveBarUnlessBackward) {
  // The last close equals the quote's previous close (1690): no ex-dividend suspicion.
  const auto stored = weekday_bars(2024, 3, 5, 10, 1681);
  for (const char* adjust : {"forward", "backward"}) {
    // Each adjustment has its own key in the store, so the series is written twice to let both
    // requests below be answered from the cache.
    ASSERT_TRUE(store().upsert_candles("600519.SH", adjust, "unified", stored).ok());
  }
  auto forward = MarketDataRouter::get_candles(state(), nullptr, {"600519.SH", "1d", "forward", false, false, {}});
  ASSERT_TRUE(forward.ok());
  EXPECT_EQ(forward->source, "cache");
  EXPECT_EQ(forward->note, std::nullopt);
  EXPECT_TRUE(forward->live_merged);
  ASSERT_EQ(forward->candles.size(), stored.size() + 1);  // today's bar from the Tencent quote
  EXPECT_DOUBLE_EQ(forward->candles.back().close, 1700.5);
  EXPECT_EQ(forward->candles.back().date_ms, china_day_ms(kYear, kMonth, kDay));

  auto backward = MarketDataRouter::get_candles(state(), nullptr, {"600519.SH", "1d", "backward", false, false, {}});
  ASSERT_TRUE(backward.ok());
  EXPECT_EQ(backward->source, "cache");
  EXPECT_FALSE(backward->live_merged);
  // Equality with the stored bars shows that the backward answer is passed on untouched.
  EXPECT_EQ(backward->candles, stored);
}

}  // namespace
}  // namespace router_test

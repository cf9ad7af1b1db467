// The intraday and non-stock branches of candle routing: which minute series a timeframe is built
// from, what is stored and what never is, and the failovers between branches.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "providers/health/provider_health.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_fixture.hpp"

namespace router_test {
namespace {

using providers::router::CandleRequest;
using providers::router::MarketDataRouter;

// This helper takes intraday before force, while the aggregate takes force before intraday; both
// are bools, so a swap would still compile. The note is fixed to "caller" so that a test can tell
// an answer that passes the caller's note on from one that drops it or sets its own.
CandleRequest request(std::string code, std::string timeframe, bool intraday, bool force = false) {
  return CandleRequest{std::move(code), std::move(timeframe), "forward", force, intraday, std::string("caller")};
}

// Returns the first match. An absent key gives an empty string, the same as a key sent with no
// value, so a comparison with a non-empty text fails in both cases.
std::string query_value(const fakes::RecordedRequest& r, std::string_view key) {
  for (const auto& [k, v] : r.query_pairs()) {
    if (k == key) return v;
  }
  return {};
}

// Minute bars every `step_s` seconds from 09:30 China time on 6 March 2024.
std::vector<models::Candle> minute_bars(std::size_t count, std::int64_t step_s) {
  std::vector<models::Candle> bars;
  // The day start is in milliseconds, hence the division; 9 * 3600 + 30 * 60 = 34200 seconds then
  // moves it to 09:30.
  const std::int64_t start = china_day_ms(kYear, kMonth, kDay) / 1000 + 9 * 3600 + 30 * 60;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t t = start + static_cast<std::int64_t>(i) * step_s;
    // The price rises by one per bar, so the bars can be told apart: bar 0 opens at 10 with high
    // 10.5, low 9.5 and close 10.2.
    const double p = 10 + static_cast<double>(i);
    bars.push_back({t, t * 1000, p, p + 0.5, p - 0.5, p + 0.2, 100, 1000});
  }
  return bars;
}

// Shifts the epoch second by a fixed eight hours and splits it into day and second of day. For
// 01:30 UTC the shifted second of day is 34200, and 34200 / 3600 = 9 with 34200 % 3600 / 60 = 30
// gives "09:30:00". The seconds are printed as a literal "00", so times must fall on whole
// minutes.
std::string china_clock_text(std::int64_t t) {
  const std::int64_t local = t + 8 * 3600;
  const cal::CivilDate d = cal::civil_from_days(cal::floor_div(local, 86400));
  const std::int64_t sec = local - cal::floor_div(local, 86400) * 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", static_cast<int>(d.year), d.month, d.day,
                static_cast<int>(sec / 3600), static_cast<int>(sec % 3600 / 60));
  return text;
}

// Sina stamps a minute bar with its end time.
std::string sina_minute_body(const std::vector<models::Candle>& bars, std::int64_t scale_s) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& b : bars) {
    // The scale is added to the start time: with 300 the 09:30 bar is sent as "09:35:00". Pass the
    // step the bars were made with, or the client recovers wrong start times.
    rows.push_back({{"day", china_clock_text(b.time + scale_s)}, {"open", b.open}, {"high", b.high}, {"low", b.low},
                    {"close", b.close}, {"volume", b.volume}, {"amount", b.turnover}});
  }
  return rows.dump();
}

std::string yahoo_chart_body(const std::vector<models::Candle>& bars) {
  // The body holds one array per field instead of one object per bar. Values at the same index
  // belong to the same bar, so a single loop has to push to each array once per bar.
  nlohmann::json ts = nlohmann::json::array(), o = ts, h = ts, l = ts, c = ts, v = ts;
  for (const auto& b : bars) {
    ts.push_back(b.time);
    o.push_back(b.open);
    h.push_back(b.high);
    l.push_back(b.low);
    c.push_back(b.close);
    v.push_back(b.volume);
  }
  // The offset of 28800 seconds is eight hours, matching the China-time bars from minute_bars.
  nlohmann::json result = {{"meta", {{"gmtoffset", 28800}}},
                           {"timestamp", ts},
                           {"indicators", {{"quote", {{{"open", o}, {"high", h}, {"low", l}, {"close", c}, {"volume", v}}}}}}};
  // The extra braces around result make it a one-element array, so the text has the shape
  // {"chart":{"result":[...],"error":null}}.
  return nlohmann::json({{"chart", {{"result", {result}}, {"error", nullptr}}}}).dump();
}

std::string binance_klines_body(const std::vector<models::Candle>& bars) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& b : bars) {
    // Rows are plain arrays, so position alone gives a value its meaning. Times are numbers while
    // prices are strings; std::to_string writes six decimals, so 40001 becomes "40001.000000".
    rows.push_back({b.date_ms, std::to_string(b.open), std::to_string(b.high), std::to_string(b.low),
                    std::to_string(b.close), std::to_string(b.volume), b.date_ms + 1, std::to_string(b.turnover), 1,
                    "0", "0", "0"});
  }
  return rows.dump();
}

std::string okx_candles_body(const std::vector<models::Candle>& bars) {
  nlohmann::json rows = nlohmann::json::array();
  for (auto it = bars.rbegin(); it != bars.rend(); ++it) {  // newest first
    // Here the time is a string as well, unlike in the Binance rows.
    rows.push_back({std::to_string(it->date_ms), std::to_string(it->open), std::to_string(it->high),
                    std::to_string(it->low), std::to_string(it->close), std::to_string(it->volume),
                    std::to_string(it->turnover), std::to_string(it->turnover), "1"});
  }
  return nlohmann::json({{"code", "0"}, {"msg", ""}, {"data", rows}}).dump();
}

// UTC-midnight daily bars, as the crypto exchanges stamp them.
std::vector<models::Candle> utc_daily_bars(std::size_t count) {
  std::vector<models::Candle> bars;
  const std::int64_t last = cal::days_from_civil(kYear, kMonth, kDay);
  // The unsigned index is tested before it is decremented, so it runs from count - 1 down to 0 and
  // a count of zero gives no bars. The oldest day comes first: with 20 bars the first is 16
  // February, at 40001, and the last is 6 March, at 40020.
  for (std::size_t i = count; i-- > 0;) {
    const std::int64_t s = (last - static_cast<std::int64_t>(i)) * 86400;
    const double p = 40000 + static_cast<double>(count - i);
    bars.push_back({s, s * 1000, p, p + 10, p - 10, p + 5, 2, 80000});
  }
  return bars;
}

std::string sina_forex_daily_body(const std::vector<models::Candle>& bars) {
  std::string rows;
  for (const auto& b : bars) {
    const cal::CivilDate d = cal::civil_from_days(*cal::china_day_of_ms(b.date_ms));
    char row[96];
    // Low comes before high in this format, unlike in the other bodies. Each row ends with its own
    // "|", the last one too. With one-digit prices a row is 40 characters, well inside the buffer.
    std::snprintf(row, sizeof row, "%04d-%02d-%02d,%.4f,%.4f,%.4f,%.4f,|", static_cast<int>(d.year), d.month, d.day,
                  b.open, b.low, b.high, b.close);
    rows += row;
  }
  return "var(\"" + rows + "\")";
}

std::string sina_futures_daily_body(const std::vector<models::Candle>& bars) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& b : bars) {
    const cal::CivilDate d = cal::civil_from_days(*cal::china_day_of_ms(b.date_ms));
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", static_cast<int>(d.year), d.month, d.day);
    // These fields are keyed, so their order carries no meaning. The date buffer is copied into
    // the JSON string at once and can be filled again for the next bar.
    rows.push_back({{"date", date}, {"open", b.open}, {"high", b.high}, {"low", b.low}, {"close", b.close},
                    {"volume", b.volume}});
  }
  return "var((" + rows.dump() + "));";
}

// Gives the tests a daily path that works: TickFlow answers daily_ by default, so source
// "tickflow" shows that a request left its own branch. Tests compare bar counts with daily_ for
// the same reason.
class BranchRoutingTest : public RouterTest {
 protected:
  void SetUp() override {
    RouterTest::SetUp();
    // With this quote source answering 404, a true live_merged in these tests does not come from a
    // Tencent quote.
    service_.route_prefix(kTencentQuotePrefix, [](const auto&) { return fakes::Reply::status_only(404); });
    // Twelve weekdays ending on 5 March, the day before the fixture's date. Twelve differs from
    // the minute-bar counts used below, so the size alone tells daily bars from minute bars.
    daily_ = weekday_bars(2024, 3, 5, 12, 30);
    service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(daily_)));
  }
  std::vector<models::Candle> daily_;
};

TEST_F(BranchRoutingTest, CnMinuteLinesAndTheirBaseTimeframes) {
  const auto five = minute_bars(6, 300);
  service_.route(kSinaMinute, fakes::Reply::json(sina_minute_body(five, 300)));
  auto m5 = MarketDataRouter::get_candles(state(), handle_, request("600519.SH", "5m", true));
  ASSERT_TRUE(m5.ok());
  EXPECT_EQ(m5->source, "sina");
  EXPECT_TRUE(m5->live_merged);
  // The request carried the note "caller"; the minute branch answers what was asked for and drops
  // it.
  EXPECT_EQ(m5->note, std::nullopt);
  EXPECT_EQ(m5->candles.size(), 6u);
  auto asked = service_.requests_to(kSinaMinute);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(query_value(asked[0], "scale"), "5");
  EXPECT_EQ(query_value(asked[0], "datalen"), "900");

  // "10m" is built from "5m" bars: 09:30..09:55 in three 10-minute buckets.
  auto m10 = MarketDataRouter::get_candles(state(), handle_, request("600519.SH", "10m", true));
  ASSERT_TRUE(m10.ok());
  EXPECT_EQ(m10->source, "sina");
  // Three buckets also show that end stamps were turned back into start times. Floored to ten
  // minutes as sent, 09:35 to 10:00 would fall into four buckets: 09:30, 09:40, 09:50 and 10:00.
  EXPECT_EQ(m10->candles.size(), 3u);
  // back() is the latest request to this path, so a "10m" asked of Sina directly would show up
  // here as another scale.
  EXPECT_EQ(query_value(service_.requests_to(kSinaMinute).back(), "scale"), "5");
  // Intraday bars are never stored.
  EXPECT_TRUE(store().get_unified_candles("600519.SH", "forward")->empty());
  EXPECT_TRUE(state().health->is_available("sina_cn_minute"));
}

TEST_F(BranchRoutingTest, CnMinuteFailureFallsToYahooThenDaily) {
  service_.route(kSinaMinute, fakes::Reply::status_only(500));
  const auto one = minute_bars(5, 60);
  // Only "1m" gets bars. That one rule makes the "5m" request fail at Yahoo and the "3m" request
  // succeed there.
  service_.route_prefix("/yahoo/v8/finance/chart/", [&](const fakes::RecordedRequest& r) {
    return query_value(r, "interval") == "1m" ? fakes::Reply::json(yahoo_chart_body(one))
                                                : fakes::Reply::status_only(500);
  });
  // "5m": the minute source fails and records it; Yahoo is asked with "5m" and fails; the daily path
  // answers daily bars with the caller's note.
  ::testing::internal::CaptureStderr();
  auto m5 = MarketDataRouter::get_candles(state(), handle_, request("600519.SH", "5m", true));
  // GoogleTest allows one stderr capture at a time, so each CaptureStderr has to be closed by this
  // call before the next one starts.
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(m5.ok());
  EXPECT_EQ(m5->source, "tickflow");
  EXPECT_EQ(m5->note, "caller");
  EXPECT_EQ(m5->candles.size(), daily_.size());
  // The row is picked by position, so a change in the order of the snapshot breaks this check even
  // when the count is right.
  EXPECT_EQ(state().health->snapshot()[4].consecutive_failures, 1u);  // the "sina_cn_minute" row
  EXPECT_NE(err.find("yahoo intraday failover (600519.SH 5m): "), std::string::npos) << err;
  // Yahoo's symbol for Shanghai ends in ".SS", so the path also checks the translation from ".SH".
  EXPECT_EQ(query_value(service_.requests_to("/yahoo/v8/finance/chart/600519.SS").at(0), "interval"), "5m");

  // "3m": the minute source is skipped (base "1m"); Yahoo's one-minute bars are folded.
  const std::size_t minute_hits = hits(kSinaMinute);
  auto m3 = MarketDataRouter::get_candles(state(), handle_, request("600519.SH", "3m", true));
  ASSERT_TRUE(m3.ok());
  EXPECT_EQ(m3->source, "yahoo");
  // The bars at 09:30, 09:31 and 09:32 form the first bucket, those at 09:33 and 09:34 the second,
  // which stays short by one bar.
  EXPECT_EQ(m3->candles.size(), 2u);
  EXPECT_EQ(hits(kSinaMinute), minute_hits);
}

TEST_F(BranchRoutingTest, HongKongAndUsIntradayLinesComeFromYahooUnderTheirScopesAndAreNeverStored) {
  const auto hourly = minute_bars(5, 3600);  // 09:30 .. 13:30 China time
  const auto five = minute_bars(4, 300);
  service_.route_prefix("/yahoo/v8/finance/chart/", [&](const fakes::RecordedRequest& r) {
    // The set of bars depends on the interval asked for, so a wrong base timeframe changes the bar
    // count as well as the query.
    return fakes::Reply::json(yahoo_chart_body(query_value(r, "interval") == "60m" ? hourly : five));
  });
  struct Case {
    const char* code;
    const char* timeframe;
    const char* path;
    const char* interval;
    std::size_t bars;
    const char* scope;
  };
  // For "2h" the 09:30 bar is alone in the 08:00 bucket, 10:30 and 11:30 share the next, and 12:30
  // and 13:30 the last. The paths show the symbol mapping: Hong Kong codes lose one leading zero,
  // US codes lose their suffix.
  const Case cases[] = {
      // "2h" is built from "60m": buckets from 08:00, 10:00 and 12:00 China time.
      {"00700.HK", "2h", "/yahoo/v8/finance/chart/0700.HK", "60m", 3, "hk"},
      {"AAPL.US", "5m", "/yahoo/v8/finance/chart/AAPL", "5m", 4, "us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto answer = MarketDataRouter::get_candles(state(), handle_, request(c.code, c.timeframe, true));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->source, "yahoo");
    EXPECT_EQ(answer->note, std::nullopt);
    EXPECT_TRUE(answer->live_merged);
    EXPECT_EQ(answer->candles.size(), c.bars);
    const auto asked = service_.requests_to(c.path);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(query_value(asked[0], "interval"), c.interval);
    // The snapshot is kept in a variable because begin, end and the iterator found must all belong
    // to the same vector.
    const auto rows = state().health->snapshot();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const auto& r) { return r.provider == std::string("yahoo:") + c.scope; });
    ASSERT_NE(row, rows.end());
    EXPECT_TRUE(row->last_latency_ms.has_value());
    EXPECT_TRUE(store().get_unified_candles(c.code, "forward")->empty());  // unified nor any provider key
  }
  // The counts cannot be negative, so a sum of zero means that neither service was asked.
  EXPECT_EQ(hits(kSinaMinute) + hits(kTickflowKlines), 0u);
}

TEST_F(BranchRoutingTest, UsIntradayFailureWritesLineAndAnswersDaily) {
  // The prefix covers Yahoo's daily requests as well as its intraday ones, so the daily path has
  // to go past Yahoo to TickFlow.
  service_.route_prefix("/yahoo/", [](const auto&) { return fakes::Reply::status_only(503); });
  ::testing::internal::CaptureStderr();
  auto answer = MarketDataRouter::get_candles(state(), handle_, request("AAPL.US", "60m", true));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->source, "tickflow");  // after Yahoo's daily lines fail too
  // The answer repeats the timeframe asked for even though its bars are daily, so this field does
  // not describe the bars.
  EXPECT_EQ(answer->timeframe, "60m");
  EXPECT_EQ(answer->note, "caller");
  // Unlike the daily failover lines, this one has no "upstream error: " before the message. The
  // reply has no body, so the newline follows the status directly.
  EXPECT_NE(err.find("yahoo intraday failover (AAPL.US 60m): Yahoo 分钟K HTTP 503\n"), std::string::npos) << err;
  EXPECT_EQ(hits(kSinaMinute), 0u);
  // A second failure under "us" puts Yahoo in cool-down: the next intraday request goes straight
  // to the daily path, while a forced one still asks.
  (void)MarketDataRouter::get_candles(state(), handle_, request("AAPL.US", "60m", true, true));
  // Despite its name this counts requests to all services. The last check of the test relies on
  // that to see the daily path send something.
  const std::size_t yahoo_hits = service_.requests().size();
  EXPECT_FALSE(state().health->is_available_scoped("yahoo", "us"));
  // Another code is used because cool-down belongs to the market scope, not to the symbol:
  // failures on AAPL keep MSFT from asking Yahoo.
  auto cooled = MarketDataRouter::get_candles(state(), handle_, request("MSFT.US", "60m", true));
  ASSERT_TRUE(cooled.ok());
  EXPECT_EQ(service_.requests_to("/yahoo/v8/finance/chart/MSFT").size(), 0u);
  EXPECT_GT(service_.requests().size(), yahoo_hits);  // TickFlow was asked
}

TEST_F(BranchRoutingTest, CryptoDailyIsStoredIntradayIsNot) {
  const auto daily = utc_daily_bars(20);
  service_.route(kBinanceKlines, [&](const fakes::RecordedRequest& r) {
    if (query_value(r, "interval") == "1d") return fakes::Reply::json(binance_klines_body(daily));
    std::vector<models::Candle> quarter;
    // The last daily bar starts at 00:00 UTC on 6 March, so the 15-minute bars run from 00:00 to
    // 01:15.
    const std::int64_t start = daily.back().time;
    for (int i = 0; i < 6; ++i) quarter.push_back({start + i * 900, (start + i * 900) * 1000, 1, 2, 0.5, 1.5, 1, 1});
    return fakes::Reply::json(binance_klines_body(quarter));
  });
  auto weekly = MarketDataRouter::get_candles(state(), handle_, request("BTCUSDT.CRYPTO", "1w", false));
  ASSERT_TRUE(weekly.ok());
  EXPECT_EQ(weekly->source, "binance");
  EXPECT_TRUE(weekly->live_merged);
  EXPECT_EQ(weekly->note, std::nullopt);
  // The 20 days from Friday 16 February to Wednesday 6 March touch four Monday-based weeks; the
  // check only needs the fold to have happened.
  EXPECT_LT(weekly->candles.size(), daily.size());
  auto asked = service_.requests_to(kBinanceKlines);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(query_value(asked[0], "interval"), "1d");
  EXPECT_EQ(query_value(asked[0], "limit"), "1000");
  // The store holds all 20 daily bars although "1w" was asked for: they are saved before folding,
  // under the key "crypto".
  EXPECT_EQ(store().get_cached_candles("BTCUSDT.CRYPTO", "forward", "crypto")->size(), daily.size());

  // A second pair is needed because the weekly request has already stored bars for BTCUSDT, which
  // would defeat the check for an empty store below.
  auto m45 = MarketDataRouter::get_candles(state(), handle_, request("ETHUSDT.CRYPTO", "45m", true));
  ASSERT_TRUE(m45.ok());
  EXPECT_EQ(m45->source, "binance");
  EXPECT_EQ(query_value(service_.requests_to(kBinanceKlines).back(), "interval"), "15m");
  // The bars at 00:00, 00:15 and 00:30 make the first 45-minute bucket, those at 00:45, 01:00 and
  // 01:15 the second.
  EXPECT_EQ(m45->candles.size(), 2u);  // six 15-minute bars from 00:00 UTC
  EXPECT_TRUE(store().get_cached_candles("ETHUSDT.CRYPTO", "forward", "crypto")->empty());
}

TEST_F(BranchRoutingTest, BinanceFailsOverToOkxAndStoredCryptoBarsBackBoth) {
  const auto daily = utc_daily_bars(10);
  service_.route(kBinanceKlines, fakes::Reply::status_only(500));
  service_.route(kOkxCandles, fakes::Reply::json(okx_candles_body(daily)));
  // This success also fills the store, which the fallback further down depends on, so the two
  // parts cannot be swapped.
  auto answer = MarketDataRouter::get_candles(state(), handle_, request("BTCUSDT.CRYPTO", "1d", false));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->source, "binance");  // whichever exchange served it
  EXPECT_EQ(answer->candles.size(), daily.size());
  EXPECT_EQ(hits(kBinanceKlines), 1u);
  EXPECT_EQ(hits(kOkxCandles), 1u);

  // Both failing: the stored "crypto" bars come back with the crypto note.
  service_.route(kOkxCandles, fakes::Reply::status_only(500));
  auto cached = MarketDataRouter::get_candles(state(), handle_, request("BTCUSDT.CRYPTO", "1d", false));
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(cached->source, "cache");
  // The router's own note replaces "caller" here, telling the user that the bars are stored ones.
  EXPECT_EQ(cached->note, std::string(providers::router::kCryptoCacheNote));
  EXPECT_FALSE(cached->live_merged);
  // Nothing stored for another pair: on to the daily path ("tickflow" under "crypto").
  auto other = MarketDataRouter::get_candles(state(), handle_, request("SOLUSDT.CRYPTO", "1d", false));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->source, "tickflow");
  EXPECT_EQ(query_value(service_.requests_to(kTickflowKlines).back(), "symbol"), "SOLUSDT.CRYPTO");
}

TEST_F(BranchRoutingTest, ForexMinuteAndDailyLinesAndMetalDailyOnly) {
  const auto daily = weekday_bars(2024, 3, 5, 8, 7.1, 0.01);
  service_.route(kSinaForexDaily, fakes::Reply::text(sina_forex_daily_body(daily)));
  // One bar is returned whatever the query says, so a minute answer has size 1 and cannot be
  // confused with the eight daily bars.
  service_.route(kSinaForexMinute, [](const fakes::RecordedRequest& r) {
    return fakes::Reply::text(R"(var(([{"d":"2024-03-06 09:30:00","o":"7.1","h":"7.2","l":"7.0","c":"7.15","q":"0"}]));)");
  });
  auto m15 = MarketDataRouter::get_candles(state(), handle_, request("USDCNY.FX", "15m", true));
  ASSERT_TRUE(m15.ok());
  EXPECT_EQ(m15->source, "sina_global");
  EXPECT_EQ(m15->note, std::nullopt);
  EXPECT_EQ(m15->candles.size(), 1u);
  // This has to be checked before the "1m" request below, which stores daily bars under the same
  // key.
  EXPECT_TRUE(store().get_cached_candles("USDCNY.FX", "forward", "sina_global")->empty());

  auto m1 = MarketDataRouter::get_candles(state(), handle_, request("USDCNY.FX", "1m", true));
  ASSERT_TRUE(m1.ok());
  EXPECT_EQ(m1->source, "sina_global");
  // A "1m" request gets daily bars, and the note says so in place of the caller's.
  EXPECT_EQ(m1->note, std::string(providers::router::kForexDailyOnlyNote));
  EXPECT_EQ(m1->candles.size(), daily.size());
  EXPECT_EQ(hits(kSinaForexMinute), 1u);  // "1m" never asks the minute lines
  EXPECT_EQ(store().get_cached_candles("USDCNY.FX", "forward", "sina_global")->size(), daily.size());

  auto d1 = MarketDataRouter::get_candles(state(), handle_, request("USDCNY.FX", "1d", false));
  ASSERT_TRUE(d1.ok());
  // The same daily series carries no note when daily bars were what the caller asked for; the note
  // depends on the request, not on the source.
  EXPECT_EQ(d1->note, std::nullopt);

  // The metal code is served from the futures route, so forex and metal can be made to fail
  // separately.
  service_.route(kSinaFuturesDaily, fakes::Reply::text(sina_futures_daily_body(daily)));
  auto metal = MarketDataRouter::get_candles(state(), handle_, request("XAUUSD.METAL", "5m", true));
  ASSERT_TRUE(metal.ok());
  EXPECT_EQ(metal->source, "sina_global");
  EXPECT_EQ(metal->note, std::string(providers::router::kMetalDailyOnlyNote));
  EXPECT_EQ(hits(kSinaForexMinute), 1u);

  // The Sina lines failing: stored "sina_global" bars with the forex/metal note.
  service_.route(kSinaForexDaily, fakes::Reply::status_only(500));
  // The bars stored by the earlier USDCNY requests are what this falls back on.
  auto cached = MarketDataRouter::get_candles(state(), handle_, request("USDCNY.FX", "1d", false));
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(cached->source, "cache");
  EXPECT_EQ(cached->note, std::string(providers::router::kSinaCacheNote));
}

}  // namespace
}  // namespace router_test

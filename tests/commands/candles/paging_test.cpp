// load_more_candles: the bounds that fetch nothing, crypto intraday and daily pages, and the daily
// service chain with its failover lines, health records and `has_more`.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_state.hpp"
#include "commands/paging_commands.hpp"
#include "commands/candles/candle_fixture.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/resample.hpp"

namespace candles_test {
namespace {

std::string paging(const std::string& code, const std::string& timeframe, std::int64_t before_ms) {
  return nlohmann::json({{"thscode", code}, {"timeframe", timeframe}, {"adjust", "forward"}, {"beforeMs", before_ms}})
      .dump();
}

std::string query_value(const fakes::RecordedRequest& request, const std::string& key) {
  for (const auto& [k, v] : request.query_pairs()) {
    if (k == key) return v;
  }
  return "<absent>";
}

// The pointer leads into rows, so the vector must outlive it. Null means that the provider has no
// record, which one test below expects after a "not found".
const models::ProviderHealthStatus* health_row(const std::vector<models::ProviderHealthStatus>& rows,
                                               std::string_view name) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.provider == name; });
  return it == rows.end() ? nullptr : &*it;
}

// A list of no bar or one bar passes, so the callers check the size as well.
bool spaced_by(const std::vector<models::Candle>& bars, std::int64_t seconds) {
  for (std::size_t i = 1; i < bars.size(); ++i) {
    if (bars[i].time - bars[i - 1].time != seconds) return false;
  }
  return true;
}

// 2024-03-06 02:00:00 UTC: a ten-minute boundary.
constexpr std::int64_t kT0 = 1'709'690'400;

class PagingTest : public CandleCommandTest {
 protected:
  providers::health::ProviderHealth& health() { return *state_->health; }
};

TEST_F(PagingTest, BoundsAndMarketsWithoutPagingAnswerTheHeldSeriesAndFetchNothing) {
  const auto daily = weekday_bars(2024, 3, 5, 5, 100);
  const auto minutes = spaced_bars(kT0, 300, 5, 100);
  struct Row {
    std::string code, timeframe;
    std::int64_t before_ms;
  };
  const std::vector<Row> rows = {
      {"600519.SH", "1d", commands::kEarliestCnPagingMs},  // at the A-share bound
      {"600519.SH", "1w", 1000},
      {"AAPL.US", "1d", 0},  // the bound of other markets is 0
      {"AAPL.US", "1d", -5},
      {"XAUUSD.METAL", "1d", test_now_ms()},
      {"EURUSD.FX", "5m", test_now_ms()},
      {"600519.SH", "5m", test_now_ms()},  // the daily chain has no intraday pages
      {"BTCUSDT.CRYPTO", "5m", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code + " " + row.timeframe + " " + std::to_string(row.before_ms));
    const auto& held = row.timeframe == "5m" ? minutes : daily;
    state_->cache_candles(row.code, row.timeframe, "forward", held);
    const auto answer = json_of("load_more_candles", paging(row.code, row.timeframe, row.before_ms));
    EXPECT_EQ(candles_of(answer["candles"]), held);
    EXPECT_EQ(answer["added_count"], 0);
    EXPECT_EQ(answer["has_more"], false);
  }
  EXPECT_EQ(service_.request_count(), 0u);
  // Compared as raw text because parsing into nlohmann::json sorts the keys, which would hide that
  // candles comes first.
  EXPECT_EQ(value_of("load_more_candles", paging("AAPL.US", "1d", 0)).rfind(R"({"candles":[{"time":)", 0), 0u);
}

// The fake service ignores endTime and also returns two bars from beforeMs on, which makes the
// page overlap the held series. has_more does not follow added_count: the page that folds to 100
// bars adds 99 and reports more, the one that folds to 99 adds 98 and does not.
TEST_F(PagingTest, CryptoIntradayPagesAreFoldedToTheTimeframeAndWinOverHeldBarsOfTheSameTime) {
  const auto held = spaced_bars(kT0, 600, 3, 5000);
  struct Row {
    std::size_t page_bars;  // five-minute bars, the last two inside the first held bar's bucket
    std::size_t folded;     // ten-minute bars they make
    bool has_more;
  };
  for (const Row row : {Row{200, 100, true}, Row{198, 99, false}}) {
    SCOPED_TRACE(row.page_bars);
    service_.clear_requests();
    state_->cache_candles("BTCUSDT.CRYPTO", "10m", "forward", held);
    // The start is counted back from the last bar at kT0 + 300. For 200 bars it is kT0 - 59400, 99
    // buckets of 600 s before kT0, so the page folds to 100 full bars. An odd count would leave
    // the first bucket half filled.
    const auto page = spaced_bars(kT0 + 300 - static_cast<std::int64_t>(row.page_bars - 1) * 300, 300, row.page_bars, 10);
    service_.route(kBinanceKlines, fakes::Reply::json(binance_klines_body(page)));

    const auto answer = json_of("load_more_candles", paging("BTCUSDT.CRYPTO", "10m", kT0 * 1000));
    const auto sent = service_.requests_to(kBinanceKlines);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(query_value(sent[0], "interval"), "5m");
    EXPECT_EQ(query_value(sent[0], "limit"), "1000");
    // The request ends one millisecond before beforeMs, 1709690399999 for a bound of
    // 1709690400000, so the first held bar is not asked for again.
    EXPECT_EQ(query_value(sent[0], "endTime"), std::to_string(kT0 * 1000 - 1));

    const auto candles = candles_of(answer["candles"]);
    ASSERT_EQ(candles.size(), row.folded + 2);  // the held bar at kT0 is replaced by the page's
    EXPECT_TRUE(spaced_by(candles, 600));
    EXPECT_EQ(candles.front().time, kT0 - static_cast<std::int64_t>(row.folded - 1) * 600);
    const models::Candle& at_t0 = candles[row.folded - 1];
    EXPECT_EQ(at_t0.time, kT0);
    EXPECT_EQ(at_t0.close, page.back().close);  // the page's bucket, not the held bar
    EXPECT_EQ(at_t0.volume, 20);                // two five-minute bars of 10
    EXPECT_EQ(candles.back(), held.back());
    EXPECT_EQ(answer["added_count"], row.folded - 1);
    EXPECT_EQ(answer["has_more"], row.has_more);
    // The merged list replaces the held one in memory, while the storage check after the loop
    // shows that intraday pages are not stored.
    EXPECT_EQ(*state_->get_cached_candles_mem("BTCUSDT.CRYPTO", "10m", "forward"), candles);
  }
  EXPECT_TRUE(storage_->get_cached_candles("BTCUSDT.CRYPTO", "forward", "crypto")->empty());
}

// Held bars of another spacing must count as nothing held: the answer is the page alone, and
// added_count is its full length.
TEST_F(PagingTest, CryptoIntradayPagesNeverMergeWithDailyOrDemoStandIns) {
  const auto page = spaced_bars(kT0 - 120 * 300, 300, 120, 10);
  service_.route(kBinanceKlines, fakes::Reply::json(binance_klines_body(page)));
  // A daily list held under the intraday key (a demo answer of the router) ...
  state_->cache_candles("BTCUSDT.CRYPTO", "5m", "forward", weekday_bars(2024, 3, 5, 30, 100));
  // ... and stored daily bars of the pair, which the compute lookup would stand in for "10m".
  ASSERT_TRUE(storage_->upsert_candles("BTCUSDT.CRYPTO", "forward", "crypto", weekday_bars(2024, 3, 5, 30, 100)).ok());
  for (const std::string timeframe : {"5m", "10m"}) {
    SCOPED_TRACE(timeframe);
    const auto answer = json_of("load_more_candles", paging("BTCUSDT.CRYPTO", timeframe, kT0 * 1000));
    const auto candles = candles_of(answer["candles"]);
    const std::int64_t length = timeframe == "5m" ? 300 : 600;
    // The page covers 120 * 300 = 36000 s, which makes 120 bars of 300 s or 60 of 600 s; a daily
    // bar let in would change the size.
    EXPECT_EQ(candles.size(), static_cast<std::size_t>(120 * 300 / length));
    EXPECT_TRUE(spaced_by(candles, length));
    EXPECT_EQ(answer["added_count"], candles.size());
  }
}

// The answer is read from storage, so the five bars held only in memory are not merged in: 100
// stored less 5 held gives the added 95. The held list is put back for the second round, while
// storage keeps the first page.
TEST_F(PagingTest, CryptoDailyPagesAreStoredAndTheStoredSeriesIsAnswered) {
  const std::int64_t before = china_day_ms(2024, 1, 2);
  const auto held = weekday_bars(2024, 3, 5, 5, 500);
  for (const auto& [count, has_more] : {std::pair{100u, true}, std::pair{99u, false}}) {
    SCOPED_TRACE(count);
    service_.clear_requests();
    state_->cache_candles("ETHUSDT.CRYPTO", "1d", "forward", held);
    // The page ends one day before the bound whatever its length, so the 99 bars fall on days
    // already stored. Both rounds add 95, so has_more must come from the page's own length.
    const auto page = spaced_bars(before / 1000 - static_cast<std::int64_t>(count) * 86400, 86400, count, 20);
    service_.route(kBinanceKlines, fakes::Reply::json(binance_klines_body(page)));

    const auto answer = json_of("load_more_candles", paging("ETHUSDT.CRYPTO", "1d", before));
    EXPECT_EQ(query_value(service_.requests_to(kBinanceKlines).at(0), "interval"), "1d");
    const auto stored = storage_->get_cached_candles("ETHUSDT.CRYPTO", "forward", "crypto");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(candles_of(answer["candles"]), *stored);
    EXPECT_EQ(stored->size(), 100u);  // the 99 bars of the second page are already stored
    EXPECT_EQ(answer["added_count"], 95);
    EXPECT_EQ(answer["has_more"], has_more);
  }
}

// Holds nine daily bars in memory, the first of them dated exactly at the paging bound, so bars
// before the bound do not overlap them.
class DailyChainPagingTest : public PagingTest {
 protected:
  void SetUp() override {
    PagingTest::SetUp();
    held_ = weekday_bars(2024, 1, 12, 9, 200);  // 2 to 12 January
    state_->cache_candles("600519.SH", "1d", "forward", held_);
  }
  const std::int64_t before_ = china_day_ms(2024, 1, 2);
  std::vector<models::Candle> held_;
};

TEST_F(DailyChainPagingTest, AFailingServiceIsLoggedAndRecordedAndTheNextOneGivesThePage) {
  service_.route(kTickflowKlines, fakes::Reply::text("gateway timeout", 504));
  // Forty weekdays ending on Wednesday 3 January. The bound drops those of the 2nd and 3rd, which
  // leaves 38, the last on Monday the 1st.
  service_.route(kTencentKline, tencent_daily_for(weekday_bars(2024, 1, 3, 40, 50)));

  ::testing::internal::CaptureStderr();
  const auto answer = json_of("load_more_candles", paging("600519.SH", "1d", before_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tickflow load_more_candles failover (600519.SH): timeout: TickFlow K线 HTTP 504: gateway timeout\n");
  EXPECT_EQ(query_value(service_.requests_to(kTickflowKlines).at(0), "end_time"), std::to_string(before_ - 1));

  // The two bars at or after beforeMs are left out; the page is the whole unified series.
  const auto candles = candles_of(answer["candles"]);
  EXPECT_EQ(candles.size(), 38u);
  EXPECT_EQ(dates_of(candles), dates_of(*storage_->get_unified_candles("600519.SH", "forward")));
  EXPECT_EQ(candles.back().date_ms, china_day_ms(2024, 1, 1));
  // The 38 bars answered less the 9 held. The held bars were put into memory only, so they are not
  // part of the unified series and the answer ends before them.
  EXPECT_EQ(answer["added_count"], 29);
  EXPECT_EQ(answer["has_more"], true);
  EXPECT_EQ(dates_of(*state_->get_cached_candles_mem("600519.SH", "1d", "forward")), dates_of(candles));

  const auto rows = health().snapshot();
  ASSERT_NE(health_row(rows, "tickflow:cn"), nullptr);
  EXPECT_EQ(health_row(rows, "tickflow:cn")->consecutive_failures, 1u);
  EXPECT_EQ(health_row(rows, "tickflow:cn")->last_error,
            "timeout: TickFlow K线 HTTP 504: gateway timeout");
  ASSERT_NE(health_row(rows, "tencent:cn"), nullptr);
  EXPECT_EQ(health_row(rows, "tencent:cn")->consecutive_failures, 0u);
  EXPECT_TRUE(health_row(rows, "tencent:cn")->last_latency_ms.has_value());
  EXPECT_EQ(service_.requests_to("/yahoo/v8/finance/chart/600519.SS").size(), 0u);
}

// The three services each end without a page in a different way, so the chain runs out. TickFlow's
// bar of 2 January equals beforeMs and is left out too: the bound is exclusive.
TEST_F(DailyChainPagingTest, NoPageFromAnyServiceAnswersTheHeldSeries) {
  // TickFlow answers only bars at or after beforeMs: a success, but no page and no line.
  service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(weekday_bars(2024, 1, 5, 4, 60))));
  service_.route(kTencentKline, fakes::Reply::status_only(404));        // not found: a line, no failure
  service_.route_prefix("/yahoo/", fakes::Reply::status_only(500));      // upstream: a line and a failure

  ::testing::internal::CaptureStderr();
  const auto answer = json_of("load_more_candles", paging("600519.SH", "1d", before_));
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines.find("tickflow"), std::string::npos) << lines;
  // Only the start is compared, since the wording after Yahoo's "upstream error: " is not fixed
  // here; the count of line ends makes sure that no third line follows.
  EXPECT_EQ(lines.rfind("tencent load_more_candles failover (600519.SH): not found: 腾讯日K HTTP 404\n"
                        "yahoo load_more_candles failover (600519.SH): upstream error: ",
                        0),
            0u)
      << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);

  EXPECT_EQ(candles_of(answer["candles"]), held_);
  EXPECT_EQ(answer["added_count"], 0);
  EXPECT_EQ(answer["has_more"], false);
  EXPECT_TRUE(storage_->get_unified_candles("600519.SH", "forward")->empty());

  const auto rows = health().snapshot();
  // An answer without usable bars still counts as a success for the health record: its latency is
  // kept.
  EXPECT_TRUE(health_row(rows, "tickflow:cn")->last_latency_ms.has_value());
  EXPECT_EQ(health_row(rows, "tencent:cn"), nullptr);  // "not found" is not recorded
  EXPECT_EQ(health_row(rows, "yahoo:cn")->consecutive_failures, 1u);
}

TEST_F(DailyChainPagingTest, AServiceCoolingDownUnderTheScopeIsSkippedWithoutATrace) {
  // Two failures in a row are enough to put the service into cooldown for this scope. The request
  // count below shows that the chain passes over it.
  health().record_failure_scoped("tickflow", "cn", "timeout: x");
  health().record_failure_scoped("tickflow", "cn", "timeout: x");
  service_.route(kTencentKline, tencent_daily_for(weekday_bars(2023, 12, 29, 20, 50)));

  ::testing::internal::CaptureStderr();
  const auto answer = json_of("load_more_candles", paging("600519.SH", "1d", before_));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(service_.requests_to(kTickflowKlines).size(), 0u);
  // The 20 bars end on 29 December, before the bound, so none is dropped. More is offered even
  // after so short a page, so the 100 bars that decide it for crypto do not apply here.
  EXPECT_EQ(candles_of(answer["candles"]).size(), 20u);
  EXPECT_EQ(answer["has_more"], true);
}

// Weekly pages are fetched and stored as days, then folded anew from the whole history. Folding
// the page and the held bars apart would split a week: the page ends on Thursday 1 February 2024,
// and the stored bars begin on Friday the 2nd.
TEST_F(DailyChainPagingTest, AWeeklySeriesIsTheWholeUnifiedHistoryFoldedToWeeks) {
  const auto stored = weekday_bars(2024, 2, 29, 20, 100);  // 2 to 29 February
  ASSERT_TRUE(storage_->merge_or_replace_unified_candles("600519.SH", "forward", stored, true).ok());
  const std::int64_t before = stored.front().date_ms;
  service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(weekday_bars(2024, 2, 1, 30, 70))));

  // Held: the stored series folded to weeks (nothing is held in memory for "1w").
  const std::size_t held_weeks = providers::resample_candles(stored, "1w").size();
  const auto answer = json_of("load_more_candles", paging("600519.SH", "1w", before));
  const auto unified = storage_->get_unified_candles("600519.SH", "forward");
  ASSERT_EQ(unified->size(), 50u);
  const auto weeks = providers::resample_candles(*unified, "1w");
  EXPECT_EQ(dates_of(candles_of(answer["candles"])), dates_of(weeks));
  // Counted in weeks, the unit of the answer, not in the 30 daily bars fetched.
  EXPECT_EQ(answer["added_count"], weeks.size() - held_weeks);
  EXPECT_EQ(answer["has_more"], true);

  // A second page of bars already stored adds nothing: no more to ask for.
  const auto again = json_of("load_more_candles", paging("600519.SH", "1w", before));
  EXPECT_EQ(dates_of(candles_of(again["candles"])), dates_of(weeks));
  EXPECT_EQ(again["added_count"], 0);
  EXPECT_EQ(again["has_more"], false);
}

// A failing service only moves the chain on, as the tests above show; what reaches the caller as
// an error here is a refused argument or a failing database.
TEST_F(DailyChainPagingTest, StorageFailuresAndBadArgumentsAreTheOnlyErrors) {
  EXPECT_EQ(invoke("load_more_candles", R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward","beforeMs":1.5})"),
            commands::testing::error("invalid args `beforeMs` for command `load_more_candles`: invalid type: floating "
                                     "point `1.5`, expected i64"));
  EXPECT_EQ(invoke("load_more_candles", R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward"})"),
            commands::testing::error("command load_more_candles missing required key beforeMs"));
  EXPECT_EQ(service_.request_count(), 0u);

  // The merge into the stored daily history fails: its text is the answer.
  service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(weekday_bars(2023, 12, 29, 20, 50))));
  // Removes a table under the running state, so that the next statement on it fails. The name is
  // joined into the SQL because a table name cannot be a bound parameter.
  auto drop = [this](const std::string& table) {
    ASSERT_TRUE(storage_->connection().with([&](storage::sqlite::Connection& db) {
      return db.exec(("DROP TABLE " + table).c_str());
    }).ok());
  };
  // The order matters: candles_cache goes first, while the settings can still be read, so the page
  // is fetched and the error comes from the merge. With app_kv gone as well, the settings error
  // comes earlier and the merge is not reached.
  drop("candles_cache");
  EXPECT_EQ(invoke("load_more_candles", paging("600519.SH", "1d", before_)),
            commands::testing::error("no such table: candles_cache"));
  // The settings cannot be read: the chain is not walked.
  drop("app_kv");
  // The call before did reach TickFlow, so the log is emptied for the count of zero below.
  service_.clear_requests();
  EXPECT_EQ(invoke("load_more_candles", paging("600519.SH", "1d", before_)),
            commands::testing::error("no such table: app_kv"));
  EXPECT_EQ(service_.request_count(), 0u);
}

}  // namespace
}  // namespace candles_test

// Background revalidation of stale daily answers: what it stores, when it sends
// "candles-updated", and that it never mixes two adjustment bases.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "providers/health/provider_health.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_fixture.hpp"

namespace router_test {
namespace {

using providers::router::MarketDataRouter;
using providers::router::RevalidationRequest;
using providers::router::SeriesFingerprint;

// Gives each test a Tencent quote service that answers 404, a TickFlow answer it can swap, and a
// request built from the series the caller was shown. The 404 keeps a live quote from adding a bar
// of its own, so what is stored and sent can be compared with the TickFlow bars exactly.
class RevalidationTest : public RouterTest {
 protected:
  void SetUp() override {
    RouterTest::SetUp();
    service_.route_prefix(kTencentQuotePrefix, [](const auto&) { return fakes::Reply::status_only(404); });
  }
  // TickFlow answers `bars` (volume as sent; A-share volumes come back ×100).
  void tickflow_answers(const std::vector<models::Candle>& bars) {
    service_.route(kTickflowKlines, fakes::Reply::json(tickflow_klines_body(bars)));
  }
  // The request carries only a fingerprint of `shown`, not its bars. Pass the series as the caller
  // saw it, with volume already ×100, or the volumes alone would count as a change.
  RevalidationRequest job(const std::vector<models::Candle>& shown) {
    return {"600519.SH", "1d", "forward", std::string("caller"), SeriesFingerprint::of(shown)};
  }
  // Reads the fields with at(), so a missing key throws and fails the test instead of giving a
  // zero. The initializer is positional and must follow the field order of Candle.
  std::vector<models::Candle> payload_candles(const RecordedEvent& event) {
    std::vector<models::Candle> out;
    const nlohmann::json body = nlohmann::json::parse(event.payload);
    for (const auto& c : body.at("candles")) {
      out.push_back({c.at("time").get<std::int64_t>(), c.at("date_ms").get<std::int64_t>(), c.at("open").get<double>(),
                     c.at("high").get<double>(), c.at("low").get<double>(), c.at("close").get<double>(),
                     c.at("volume").get<double>(), c.at("turnover").get<double>()});
    }
    return out;
  }
};

TEST_F(RevalidationTest, SendsCandlesUpdatedOnlyWhenTheSeriesChanged) {
  const auto sent = weekday_bars(2024, 3, 5, 10, 100);
  const auto shown = as_cn_volume(sent);
  tickflow_answers(sent);
  providers::router::revalidate_daily_candles(handle_, job(shown));
  // An unchanged series sends nothing, but the lines below show it is still written to the store
  // and to memory.
  EXPECT_TRUE(handle_->events().empty());
  EXPECT_EQ(*store().get_cached_candles("600519.SH", "forward", "tickflow"), shown);  // stored under its key
  EXPECT_TRUE(store().get_cached_candles("600519.SH", "forward", "unified")->empty());
  ASSERT_NE(state().get_cached_candles_mem("600519.SH", "1d", "forward"), nullptr);

  // Each row changes one field of the last bar and says whether that must reach the caller. Open
  // and turnover alone do not count; volume, close and high do, even a close moved by 0.01.
  struct Row {
    const char* name;
    void (*change)(models::Candle&);
    bool event;
  };
  const Row rows[] = {
      {"open only", [](models::Candle& c) { c.open += 3; }, false},
      {"turnover only", [](models::Candle& c) { c.turnover += 3; }, false},
      {"volume", [](models::Candle& c) { c.volume += 3; }, true},
      {"close", [](models::Candle& c) { c.close += 0.01; }, true},
      {"high", [](models::Candle& c) { c.high += 3; }, true},
  };
  std::size_t expected_events = 0;
  for (const Row& row : rows) {
    // Starts again from `sent`, so the changes do not add up across rows. The request also keeps
    // the fingerprint of `shown`, which makes each row a comparison with the first series.
    auto changed = sent;
    row.change(changed.back());
    tickflow_answers(changed);
    providers::router::revalidate_daily_candles(handle_, job(shown));
    if (row.event) ++expected_events;
    // The handle keeps the events of earlier rows, so the check uses a running total: 0, 0, 1, 2,
    // 3.
    EXPECT_EQ(handle_->events().size(), expected_events) << row.name;
  }
  const auto events = handle_->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].name, "candles-updated");
  const auto body = nlohmann::json::parse(events[0].payload);
  EXPECT_EQ(body.at("source"), "tickflow");
  EXPECT_EQ(body.at("note"), "caller");
  EXPECT_EQ(body.at("thscode"), "600519.SH");
}

// A bar for a new day counts as a change even when the older ones agree: 10 bars were shown and 11
// come back, the last for 6 March. The payload holds the whole series, not just the added bar.
TEST_F(RevalidationTest, TodaysNewBarIsSentWithTheProviderAsSource) {
  const auto shown = as_cn_volume(weekday_bars(2024, 3, 5, 10, 100));
  auto sent = weekday_bars(2024, 3, 6, 11, 100);
  tickflow_answers(sent);
  providers::router::revalidate_daily_candles(handle_, job(shown));
  const auto events = handle_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(payload_candles(events[0]), as_cn_volume(sent));
}

TEST_F(RevalidationTest, DisagreeingBarsReplaceTheHeldSeriesInsteadOfMixingBases) {
  // Held: 40 bars of an older adjustment basis, twice today's prices.
  auto old_basis = weekday_bars(2024, 3, 1, 40, 200, 2);
  // The old series is put under the "tickflow" key because the fresh answer is stored there too;
  // under another key the two would not meet.
  ASSERT_TRUE(store().upsert_candles("600519.SH", "forward", "tickflow", old_basis).ok());
  const auto fresh = weekday_bars(2024, 3, 5, 10, 100);
  tickflow_answers(fresh);
  providers::router::revalidate_daily_candles(handle_, job(old_basis));
  const auto expected = as_cn_volume(fresh);
  // Full equality shows that none of the 40 old bars survives, not even those dated before the
  // first fresh one.
  EXPECT_EQ(*store().get_cached_candles("600519.SH", "forward", "tickflow"), expected);
  auto held = state().get_cached_candles_mem("600519.SH", "1d", "forward");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, expected);
  ASSERT_EQ(handle_->events().size(), 1u);
  EXPECT_EQ(payload_candles(handle_->events()[0]), expected);

  // Agreeing bars merge with the held older ones.
  const auto more = weekday_bars(2024, 3, 6, 3, 108);  // 4, 5, 6 March: 4 and 5 agree with what is held
  tickflow_answers(more);
  providers::router::revalidate_daily_candles(handle_, job(expected));
  // The held closes run from 100 to 109 and the new ones are 108, 109 and 110. Two overlap and one
  // is added, so 10 bars become 11 and the eight earlier ones stay.
  EXPECT_EQ(store().get_cached_candles("600519.SH", "forward", "tickflow")->size(), expected.size() + 1);
}

// Gives each service a different failure to show how it is recorded: a 504 as a timeout, a 404 not
// at all, a 500 as one failure. No event is sent and nothing enters the memory cache.
TEST_F(RevalidationTest, FailuresEndQuietlyAndRecordHealth) {
  service_.route(kTickflowKlines, fakes::Reply::status_only(504, "gateway timeout"));
  service_.route(kTencentKline, fakes::Reply::status_only(404));
  service_.route_prefix("/yahoo/", [](const auto&) { return fakes::Reply::status_only(500); });
  const auto shown = weekday_bars(2024, 3, 5, 10, 100);
  ::testing::internal::CaptureStderr();
  providers::router::revalidate_daily_candles(handle_, job(shown));
  // Only the live quote lookup writes its lines; the walk writes none.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("failover"), std::string::npos);
  EXPECT_TRUE(handle_->events().empty());
  EXPECT_EQ(state().get_cached_candles_mem("600519.SH", "1d", "forward"), nullptr);
  const auto rows = state().health->snapshot();
  auto row = [&](std::string_view key) {
    for (const auto& r : rows) {
      if (r.provider == key) return r;
    }
    // An empty status stands for "no record", which is why the Tencent check below compares the
    // provider with an empty string.
    return models::ProviderHealthStatus{};
  };
  // rfind with position 0 tests for a prefix. A missing error becomes an empty text, which gives
  // npos and fails the check.
  EXPECT_EQ(row("tickflow:cn").last_error.value_or("").rfind("timeout: ", 0), 0u);
  EXPECT_EQ(row("tencent:cn").provider, "");  // not found: no record
  EXPECT_EQ(row("yahoo:cn").consecutive_failures, 1u);

  // With every service cooling down for the scope nothing is asked.
  for (const char* id : {"tickflow", "tencent", "yahoo"}) {
    state().health->record_failure_scoped(id, "cn", "x");
    // The second failure matters: two in a row start the cooldown, and Tencent has none on record
    // from the first run.
    state().health->record_failure_scoped(id, "cn", "x");
  }
  const std::size_t before = hits(kTickflowKlines) + hits(kTencentKline);
  providers::router::revalidate_daily_candles(handle_, job(shown));
  EXPECT_EQ(hits(kTickflowKlines) + hits(kTencentKline), before);
}

// The stored series ends on 28 February while the clock stands at 6 March. The caller gets it
// unchanged at once, and the fresh TickFlow series follows as an event.
TEST_F(RevalidationTest, StaleStoredAnswerIsSentAtOnceAndRevalidatedInTheBackground) {
  const auto stale = weekday_bars(2024, 2, 28, 10, 100);
  ASSERT_TRUE(store().upsert_candles("600519.SH", "forward", "unified", stale).ok());
  tickflow_answers(weekday_bars(2024, 3, 5, 10, 100));
  auto answer = MarketDataRouter::get_candles(state(), handle_, {"600519.SH", "1d", "forward", false, false, "caller"});
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->source, "cache");
  EXPECT_EQ(answer->note, "caller");
  EXPECT_EQ(answer->candles, stale);
  // The event comes from a background task, so events() could still be empty here; waiting removes
  // that race.
  const auto events = handle_->wait_for_events(1);
  EXPECT_EQ(nlohmann::json::parse(events[0].payload).at("source"), "tickflow");
}

}  // namespace
}  // namespace router_test

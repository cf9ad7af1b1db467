#include "monitor/market_poll.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/app_state.hpp"
#include "monitor/events.hpp"
#include "monitor_fixture.hpp"

namespace monitor_test {
namespace {

using providers::router::SnapshotBatch;

class MarketPollTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    clock_->set_wall_ms(china_ms(2024, 3, 6, 10, 0, 30));
    world_->answer = [this](const std::vector<std::string>&) { return util::Result<SnapshotBatch>(next_batch_); };
  }
  util::Result<std::vector<models::Snapshot>> poll(const std::vector<std::string>& extra = {}, bool loop = true) {
    return monitor::poll_market_once(*handle_, *state_, extra, loop, services_);
  }
  std::int64_t minute_s(int hh, int mm) const { return china_ms(2024, 3, 6, hh, mm) / 1000; }

  SnapshotBatch next_batch_;
};

TEST_F(MarketPollTest, NothingToWatchAsksNothingAndSendsNothing) {
  store_alert([] {
    auto a = alert("off", "600519.SH", "price_above", 1);
    a.enabled = false;
    return a;
  }());
  auto result = poll({});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(world_->snapshot_calls().empty());
  EXPECT_TRUE(handle_->events().empty());
}

TEST_F(MarketPollTest, CodeOrderTrimmingAndRepeats) {
  state_->active_symbol.set(" 300750.SZ ");
  watch({"600519.SH", "300750.SZ", "  ", "00700.HK"});
  store_alert(alert("old", "AAPL.US", "price_above", 1, /*created_at=*/1));
  store_alert(alert("new", "600519.sh", "price_above", 1, /*created_at=*/2));
  auto disabled = alert("off", "TSLA.US", "price_above", 1, 3);
  disabled.enabled = false;
  store_alert(disabled);
  ASSERT_TRUE(poll({" 600519.SH\u3000", "BTCUSDT.CRYPTO", "", "AAPL.US"}, false).ok());
  ASSERT_EQ(world_->snapshot_calls().size(), 1u);
  const SnapshotCall call = world_->snapshot_calls()[0];
  // Chart symbol, watchlist, enabled alerts newest first, extra codes; case is kept.
  EXPECT_EQ(call.codes, (std::vector<std::string>{"300750.SZ", "600519.SH", "00700.HK", "600519.sh", "AAPL.US",
                                                  "BTCUSDT.CRYPTO"}));
  EXPECT_TRUE(call.allow_fallback);  // a command poll
  ASSERT_TRUE(poll().ok());
  EXPECT_FALSE(world_->snapshot_calls()[1].allow_fallback);  // the loop's poll
}

TEST_F(MarketPollTest, RouterFailureAndEmptyAnswer) {
  watch({"600519.SH"});
  world_->answer = [](const std::vector<std::string>&) {
    return util::Result<SnapshotBatch>(util::make_error("storage failed: key"));
  };
  auto failed = poll();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "storage failed: key");
  world_->answer = [](const std::vector<std::string>&) { return util::Result<SnapshotBatch>(SnapshotBatch{}); };
  auto empty = poll();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(handle_->events().empty());
}

TEST_F(MarketPollTest, EventOrderMergesAndTriggersOfOnePoll) {
  watch({"600519.SH", "000001.SZ", "00700.HK"});
  const std::int64_t now = clock_->now_ms();
  // 600519.SH held at 1m (quote updates its last bar), 5m and "none" 1m; "backward" never merged.
  state_->cache_candles("600519.SH", "1m", "forward", bars(minute_s(9, 58), 3));
  state_->cache_candles("600519.SH", "5m", "forward", bars(minute_s(9, 55), 2, 300));
  state_->cache_candles("600519.SH", "1m", "none", bars(minute_s(9, 58), 3));
  state_->cache_candles("600519.SH", "1m", "backward", bars(minute_s(9, 58), 3));
  // The demo-quoted code's series stays as it is.
  state_->cache_candles("000001.SZ", "1m", "forward", bars(minute_s(9, 58), 3));
  store_alert(alert("p", "600519.SH", "price_above", 20, 1));
  store_alert(alert("demo", "000001.SZ", "price_above", 1, 2));
  store_alert(alert("miss", "600519.SH", "price_below", 1, 3));
  ASSERT_TRUE(state_->storage->set_kv("alert_webhook_url", "  https://hooks.example/abc  ").ok());
  next_batch_ = batch_of({quote("600519.SH", 21, 1.5, now), quote("000001.SZ", 99, 9, now), quote("00700.HK", 300, 0, now)},
                         /*not_live=*/{"000001.SZ", "00700.HK"});

  auto result = poll();
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 3u);  // every quote, in the router's order
  EXPECT_EQ((*result)[1].thscode, "000001.SZ");

  const std::vector<std::string> names = event_names();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "snapshots-updated");
  EXPECT_EQ(names[1], "live-bar-updated");
  EXPECT_EQ(names[2], "live-bar-updated");
  EXPECT_EQ(names[3], "live-bar-updated");
  EXPECT_EQ(names[4], "alerts-triggered");

  const nlohmann::json snaps = payloads("snapshots-updated")[0];
  EXPECT_EQ(snaps["snapshots"].size(), 3u);  // demo and end-of-day quotes are sent too
  EXPECT_EQ(snaps["timestamp"], now);
  EXPECT_EQ(handle_->events()[0].second.substr(0, 14), "{\"snapshots\":[");

  std::set<std::string> merged;
  for (const auto& bar : payloads("live-bar-updated")) {
    EXPECT_EQ(bar["thscode"], "600519.SH");
    merged.insert(bar["timeframe"].get<std::string>() + "|" + bar["adjust"].get<std::string>());
    EXPECT_EQ(bar["candle"]["close"], 21.0);
    EXPECT_FALSE(bar["is_new_bar"].get<bool>());
  }
  EXPECT_EQ(merged, (std::set<std::string>{"1m|forward", "5m|forward", "1m|none"}));
  EXPECT_EQ(state_->get_cached_candles_mem("600519.SH", "1m", "forward")->back().close, 21.0);
  EXPECT_EQ(state_->get_cached_candles_mem("600519.SH", "1m", "backward")->back().close, 12.0);
  EXPECT_EQ(state_->get_cached_candles_mem("000001.SZ", "1m", "forward")->back().close, 12.0);

  // Only the real-time quote is tested: the demo-quoted alert stays armed.
  const nlohmann::json fired = payloads("alerts-triggered")[0];
  ASSERT_EQ(fired["triggered"].size(), 1u);
  EXPECT_EQ(fired["triggered"][0].dump(),
            nlohmann::json::parse(R"({"id":"toast_p_)" + std::to_string(now) +
                                  R"(","alert_id":"p","symbol":"600519.SH","name":"名称p","message":"现价 21.00 突破 ≥ 20","timestamp":)" +
                                  std::to_string(now) + "}")
                .dump());
  EXPECT_NE(handle_->events()[4].second.find("{\"triggered\":[{\"id\":"), std::string::npos);
  ASSERT_EQ(fired["alerts"].size(), 3u);  // stored order: newest created_at first
  EXPECT_EQ(fired["alerts"][0]["id"], "miss");
  EXPECT_EQ(fired["alerts"][2]["id"], "p");
  EXPECT_EQ(fired["alerts"][2]["enabled"], false);
  EXPECT_EQ(fired["alerts"][2]["triggered_at"], now);
  EXPECT_EQ(fired["alerts"][1]["enabled"], true);

  const std::string title = "Solvane 警报 · 名称p (600519.SH)";
  ASSERT_EQ(world_->notifications().size(), 1u);
  EXPECT_EQ(world_->notifications()[0].first, title);
  EXPECT_EQ(world_->notifications()[0].second, "现价 21.00 突破 ≥ 20");
  ASSERT_EQ(world_->webhooks().size(), 1u);
  EXPECT_EQ(world_->webhooks()[0].first, "https://hooks.example/abc");
  EXPECT_EQ(world_->webhooks()[0].second, title);

  auto stored = stored_alerts();
  EXPECT_FALSE(stored[2].enabled);
  EXPECT_EQ(stored[2].triggered_at, now);
  EXPECT_TRUE(stored[1].enabled);

  // Fired once: the next poll finds it disabled and sends no triggers.
  ASSERT_TRUE(poll().ok());
  EXPECT_EQ(payloads("alerts-triggered").size(), 1u);
  EXPECT_EQ(world_->notifications().size(), 1u);
}

TEST_F(MarketPollTest, NoWebhookWithoutUrlAndNothingWhenNothingFires) {
  watch({"600519.SH"});
  store_alert(alert("p", "600519.SH", "price_above", 20));
  ASSERT_TRUE(state_->storage->set_kv("alert_webhook_url", " \t ").ok());
  next_batch_ = batch_of({quote("600519.SH", 19)});
  ASSERT_TRUE(poll().ok());
  EXPECT_EQ(event_names(), std::vector<std::string>{"snapshots-updated"});
  EXPECT_TRUE(world_->notifications().empty());
  EXPECT_TRUE(stored_alerts()[0].enabled);
  next_batch_ = batch_of({quote("600519.SH", 20)});
  ASSERT_TRUE(poll().ok());
  EXPECT_EQ(world_->notifications().size(), 1u);
  EXPECT_TRUE(world_->webhooks().empty());
}

TEST_F(MarketPollTest, OverlappingPollsFireAnAlertOnce) {
  watch({"600519.SH"});
  store_alert(alert("p", "600519.SH", "price_above", 20));
  next_batch_ = batch_of({quote("600519.SH", 25)});
  // While the loop's poll is on the network, a command poll runs whole and fires the alert.
  bool nested = false;
  world_->on_fetch = [&] {
    if (nested) return;
    nested = true;
    ASSERT_TRUE(poll({}, /*loop=*/false).ok());
  };
  ASSERT_TRUE(poll().ok());
  EXPECT_EQ(world_->snapshot_calls().size(), 2u);
  EXPECT_EQ(world_->notifications().size(), 1u);
  EXPECT_EQ(payloads("alerts-triggered").size(), 1u);
}

TEST_F(MarketPollTest, AnEditSavedDuringThePollIsKept) {
  watch({"600519.SH"});
  store_alert(alert("p", "600519.SH", "price_above", 20));
  next_batch_ = batch_of({quote("600519.SH", 25)});
  // The user renames the alert and adds a note while the poll fetches.
  world_->on_fetch = [&] {
    auto edited = alert("p", "600519.SH", "price_above", 20);
    edited.name = "改名";
    edited.note = "新备注";
    store_alert(edited);
  };
  ASSERT_TRUE(poll().ok());
  auto stored = stored_alerts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "改名");
  EXPECT_EQ(stored[0].note, "新备注");
  EXPECT_FALSE(stored[0].enabled);
  EXPECT_EQ(stored[0].triggered_at, clock_->now_ms());
  EXPECT_EQ(payloads("alerts-triggered")[0]["alerts"][0]["name"], "改名");
}

TEST_F(MarketPollTest, AnAlertTurnedOffDuringThePollDoesNotFire) {
  watch({"600519.SH"});
  store_alert(alert("p", "600519.SH", "price_above", 20));
  next_batch_ = batch_of({quote("600519.SH", 25)});
  world_->on_fetch = [&] {
    auto off = alert("p", "600519.SH", "price_above", 20);
    off.enabled = false;
    store_alert(off);
  };
  ASSERT_TRUE(poll().ok());
  EXPECT_TRUE(world_->notifications().empty());
  EXPECT_TRUE(payloads("alerts-triggered").empty());
  EXPECT_FALSE(stored_alerts()[0].triggered_at.has_value());
}

TEST_F(MarketPollTest, AFullCacheKeepsOnlyTheSeriesThisPollMerged) {
  const std::int64_t now = clock_->now_ms();
  for (int i = 0; i < 62; ++i) state_->cache_candles("X" + std::to_string(i) + ".SZ", "1d", "forward", bars(0, 2));
  state_->cache_candles("600519.SH", "1m", "forward", bars(minute_s(9, 58), 3));
  state_->cache_candles("600519.SH", "5m", "forward", bars(minute_s(9, 50), 2, 300));
  ASSERT_EQ(app_test::cache_size(*state_), 64u);
  watch({"600519.SH"});
  next_batch_ = batch_of({quote("600519.SH", 21, 0, now)});
  ASSERT_TRUE(poll().ok());
  EXPECT_EQ(payloads("live-bar-updated").size(), 2u);
  EXPECT_EQ(app_test::cache_size(*state_), 2u);
  EXPECT_EQ(state_->get_cached_candles_mem("600519.SH", "1m", "forward")->back().close, 21.0);
  EXPECT_EQ(state_->get_cached_candles_mem("600519.SH", "5m", "forward")->back().close, 21.0);
}

}  // namespace
}  // namespace monitor_test
